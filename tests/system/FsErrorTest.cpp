/*
 * Checks how error numbers are translated between Win32 errors, short codes such as -21 and long
 * codes such as -11013, with errno values as a further way in. Two tables of expected pairs drive
 * the loops, and the Win32 table is used twice: once for the direct translation and once for the
 * trip from short to long code and back. The tables hold the codes as plain numbers, so a change
 * to a code's value or to the edge of a range has to be made here too. The tests do not depend on
 * one another; the last-error value is set right before it is read.
 */
#include "system/files/FsError.h"

#include "platform/win/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One expected translation. Which numbering each field holds depends on the table: a Win32 error
// or a long code becomes a short code in the two boundary tables, while the rows inside
// ShortCodesToLongCodesAndBack go from short to long.
struct CodeRow {
    // Wide enough for both unsigned 32-bit Win32 errors and negative codes, so one row type serves
    // the tables; the loops cast it to the parameter type of the function under test.
    int64_t value;
    // Signed 32-bit, the type in which the translated codes are compared.
    int32_t code;
};

// The first and the last number of every run of each table.
const CodeRow kWin32Boundaries[] = {
    {0, 0},      {1, -11},    {2, -40},    {3, -40},    {4, -20},    {5, -21},    {6, -13},
    {8, -20},    {9, -10},    {12, -21},   {14, -20},   {15, -10},   {16, -21},   {17, -21},
    {18, -40},   {19, -22},   {20, -10},   {21, -31},   {22, -11},   {23, -32},   {24, -10},
    {25, -32},   {26, -33},   {27, -32},   {29, -30},   {31, -30},   {32, -21},   {33, -21},
    {34, -31},   {35, -20},   {36, -21},   {38, -42},   {39, -43},   {50, -11},   {51, -10},
    {52, -21},   {53, -12},   {54, -30},   {55, -10},   {56, -20},   {57, -30},   {58, -11},
    {59, -30},   {60, -30},   {61, -20},   {62, -20},   {63, -90},   {64, -10},   {65, -21},
    {66, -10},   {67, -12},   {68, -20},   {69, -20},   {70, -30},   {71, -20},   {72, -30},
    {80, -41},   {82, -21},   {83, -30},   {84, -20},   {85, -10},   {86, -21},   {87, -10},
    {88, -30},   {89, -20},   {100, -20},  {101, -11},  {102, -11},  {103, -20},  {104, -11},
    {105, -11},  {106, -20},  {107, -31},  {108, -21},  {110, -30},  {111, -20},  {112, -43},
    {113, -20},  {114, -13},  {117, -11},  {118, -10},  {119, -11},  {120, -11},  {121, -30},
    {122, -20},  {123, -12},  {124, -11},  {125, -40},  {130, -21},  {131, -10},  {132, -11},
    {143, -11},  {144, -21},  {145, -21},  {146, -11},  {147, -11},  {148, -21},  {149, -11},
    {154, -12},  {155, -20},  {157, -11},  {159, -11},  {160, -10},  {161, -12},  {164, -20},
    {167, -21},  {170, -21},  {173, -11},  {174, -11},  {180, -11},  {182, -11},  {183, -41},
    {186, -10},  {187, -10},  {188, -11},  {193, -11},  {194, -20},  {195, -11},  {197, -11},
    {198, -11},  {199, -20},  {206, -12},  {208, -12},  {212, -21},  {214, -20},  {240, -30},
    {254, -10},  {255, -10},  {259, -40},  {266, -11},  {267, -12},  {275, -20},  {276, -32},
    {277, -43},  {278, -13},  {282, -11},  {288, -21},  {298, -20},  {299, -30},  {487, -10},
    {534, -30},  {535, -11},  {536, -11},  {994, -21},  {995, -90},  {996, -30},  {997, -11},
    {998, -21},  {999, -30},  {1001, -20}, {1003, -30}, {1004, -10}, {1005, -33}, {1006, -13},
    {1022, -31}, {1100, -42}, {1104, -42}, {1105, -30}, {1106, -10}, {1107, -32}, {1108, -21},
    {1109, -21}, {1110, -31}, {1112, -31}, {1113, -11}, {1117, -30}, {1121, -30}, {1122, -32},
    {1123, -32}, {1125, -30}, {1128, -30}, {1129, -42}, {1130, -20}, {1131, -30}, {1132, -10},
    {1142, -20}, {1150, -11}, {1153, -11}, {1154, -10}, {1157, -10}, {1200, -10}, {1201, -30},
    {1202, -11}, {1203, -10}, {1204, -10}, {1209, -21}, {1210, -21}, {1212, -21}, {1213, -21},
    {1214, -12}, {1215, -21}, {1216, -21}, {1217, -10}, {1218, -10}, {1219, -21}, {1220, -20},
    {1221, -21}, {1222, -10}, {1223, -90}, {1226, -21}, {1229, -21}, {1230, -21}, {1235, -90},
    {1236, -30}, {1237, -30}, {1238, -20}, {1239, -21}, {1240, -21}, {1241, -10}, {1244, -21},
    {1245, -21}, {1300, -21}, {1304, -21}, {1306, -11}, {1307, -21}, {1308, -21}, {1310, -21},
    {1311, -30}, {1312, -30}, {1313, -10}, {1314, -21}, {1332, -21}, {1333, -20}, {1334, -20},
    {1335, -21}, {1336, -30}, {1337, -13}, {1338, -13}, {1340, -30}, {1341, -21}, {1343, -21},
    {1344, -20}, {1345, -10}, {1346, -21}, {1347, -21}, {1351, -21}, {1352, -30}, {1353, -30},
    {1354, -11}, {1355, -21}, {1356, -21}, {1357, -20}, {1358, -30}, {1359, -30}, {1360, -11},
    {1361, -10}, {1362, -21}, {1367, -21}, {1368, -11}, {1369, -11}, {1370, -30}, {1371, -21},
    {1374, -21}, {1376, -21}, {1380, -21}, {1381, -20}, {1382, -20}, {1383, -30}, {1384, -20},
    {1385, -21}, {1388, -21}, {1389, -20}, {1390, -21}, {1392, -30}, {1393, -32}, {1394, -21},
    {1395, -20}, {1450, -20}, {1458, -20}, {1459, -21}, {1460, -30}, {1500, -30}, {1503, -30},
    {1721, -20}, {1723, -20}, {1724, -10}, {1725, -11}, {1785, -31}, {1786, -21}, {1794, -21},
    {1807, -21}, {1811, -21}, {1816, -21}, {1898, -21}, {1907, -21}, {1909, -21}, {2202, -21},
    {2250, -10}, {2401, -21}, {2402, -21}, {2404, -21},
};
// Long codes in ascending order, ending with 0 for success. Many of them share one short code:
// -11014, -233, -232, -213, -178 and -173 all become -20, so this direction loses detail. A number
// inside a run is not tried by itself; -428, between the rows for -429 and -427, is an example.
const CodeRow kSysBoundaries[] = {
    {-11017, -30}, {-11016, -11}, {-11015, -10}, {-11014, -20}, {-11013, -21}, {-11002, -30},
    {-11001, -30}, {-431, -32},   {-430, -31},   {-429, -30},   {-427, -30},   {-426, -32},
    {-425, -31},   {-424, -32},   {-421, -32},   {-419, -22},   {-415, -30},   {-414, -10},
    {-411, -10},   {-401, -30},   {-360, -21},   {-352, -30},   {-351, -30},   {-344, -30},
    {-341, -30},   {-334, -10},   {-331, -10},   {-326, -32},   {-325, -22},   {-324, -31},
    {-323, -31},   {-322, -30},   {-321, -30},   {-315, -30},   {-308, -30},   {-307, -21},
    {-306, -30},   {-305, -10},   {-304, -32},   {-303, -32},   {-302, -31},   {-301, -32},
    {-261, -10},   {-260, -11},   {-244, -33},   {-243, -10},   {-241, -10},   {-233, -20},
    {-232, -20},   {-231, -90},   {-227, -80},   {-226, -80},   {-225, -10},   {-223, -10},
    {-222, -11},   {-221, -11},   {-218, -43},   {-217, -12},   {-216, -12},   {-215, -33},
    {-214, -11},   {-213, -20},   {-212, -33},   {-211, -11},   {-195, -10},   {-191, -10},
    {-186, -10},   {-183, -10},   {-181, -42},   {-178, -20},   {-177, -13},   {-176, -13},
    {-175, -21},   {-174, -21},   {-173, -20},   {-172, -13},   {-171, -13},   {-168, -41},
    {-167, -41},   {-166, -21},   {-164, -21},   {-163, -22},   {-162, -22},   {-161, -21},
    {-160, -41},   {-157, -41},   {-156, -21},   {-154, -21},   {-153, -22},   {-152, -22},
    {-151, -21},   {-144, -21},   {-143, -41},   {-142, -40},   {-140, -12},   {-139, -12},
    {-138, -21},   {-136, -12},   {-131, -12},   {-129, -32},   {-128, -10},   {-127, -32},
    {-126, -43},   {-125, -21},   {-123, -21},   {-122, -21},   {-121, -22},   {-119, -11},
    {-117, -11},   {-116, -10},   {-115, -11},   {-111, -11},   {-106, -21},   {-105, -33},
    {-103, -33},   {-102, -10},   {-101, -10},   {-99, -32},    {-24, -10},    {-22, -31},
    {-21, -32},    {-20, -31},    {-19, -22},    {-18, -32},    {-17, -32},    {-16, -30},
    {-2, -10},     {-1, -10},     {0, 0},
};

// Walks the edges of the Win32 ranges first and then tries numbers that belong to no range, so a
// range that is one too short or one too long shows up on one side or the other.
TEST(FsErrorTest, Win32ErrorsToShortCodes) {
    for (const CodeRow& row : kWin32Boundaries) {
        // The loop has a single check for the whole table, so the trace is what tells which number
        // failed.
        SCOPED_TRACE(row.value);
        // The cast is lossless here, as the table's largest value is 2404.
        EXPECT_EQ(Win32ErrorToFsError(static_cast<uint32_t>(row.value)), row.code);
    }
    // Numbers between and beyond the runs.
    for (const uint32_t other :
         {7u, 10u, 13u, 28u, 37u, 40u, 49u, 126u, 2251u, 2403u, 2405u, 0xFFFFFFFFu}) {
        // Two rows with the same code need not be one run: 2402 and 2404 both give -21, yet 2403
        // between them must give Other. In the same way 7 sits between 6 and 8, and 2405 follows
        // the last row. 0xFFFFFFFF covers the top of the unsigned range.
        SCOPED_TRACE(other);
        EXPECT_EQ(Win32ErrorToFsError(other), FsError::Other);
    }
}

// The same approach for the long codes, which are negative: the listed edges first, then the gaps
// around them.
TEST(FsErrorTest, LongCodesToShortCodes) {
    for (const CodeRow& row : kSysBoundaries) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(SysErrorToFsError(static_cast<int32_t>(row.value)), row.code);
    }
    // These sit directly beside listed numbers where possible: -3 and -15 are the two ends of the
    // gap between -2 and -16, -23 lies between -24 and -22, and -11018 is one below the lowest
    // row. 1 shows that a positive number is not taken for success, and INT32_MIN is the extreme
    // of the type.
    for (const int32_t other :
         {1, -3, -15, -23, -100, -104, -107, -11000, -11003, -11018, INT32_MIN}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(SysErrorToFsError(other), FsError::Other);
    }
}

// Going from short to long has to pick one long code out of many, so the table below fixes which
// one is picked. The loop after it proves that the choice leads back to the same short code.
TEST(FsErrorTest, ShortCodesToLongCodesAndBack) {
    // Here the value is the short code and the code is the long one. -12, for instance, becomes
    // -135, which lies in the run from -136 to -131 that leads back to -12. -1 and -99 both become
    // -11000, so those two cannot both survive a trip back; the other test expects Other for
    // -11000.
    const CodeRow rows[] = {
        {0, 0},        {-10, -11015}, {-11, -11016}, {-12, -135},   {-13, -172},
        {-20, -11014}, {-21, -11013}, {-22, -152},   {-30, -11017}, {-31, -302},
        {-32, -303},   {-33, -103},   {-40, -142},   {-41, -160},   {-42, -181},
        {-43, -126},   {-80, -226},   {-90, -231},   {-1, -11000},  {-99, -11000},
    };
    for (const CodeRow& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(FsErrorToSysError(static_cast<int32_t>(row.value)), row.code);
    }
    // Every code of the first table survives the round trip.
    for (const CodeRow& row : kWin32Boundaries) {
        // Traces the short code, not the Win32 number, since many rows repeat the same short code
        // and a broken one fails for all of them.
        SCOPED_TRACE(row.code);
        // Worked through for the Win32 error 2: its short code is -40, the long code for that is
        // -142, and -142 gives -40 again. A long code picked from another short code's run would
        // break this.
        EXPECT_EQ(SysErrorToFsError(FsErrorToSysError(row.code)), row.code);
        // The direct way from Win32 to long code must agree with the way over the short code. For
        // the error 2 both give -142, so the two paths cannot drift apart unnoticed.
        EXPECT_EQ(Win32ErrorToSysError(static_cast<uint32_t>(row.value)),
                  FsErrorToSysError(row.code));
    }
    // GetLastFsError takes no argument and works from the last-error value, so nothing that might
    // change that value may come between these two lines. Access denied is Win32 error 5, which
    // the first table turns into -21.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastFsError(), FsError::AccessDenied);
}

// Every errno value of the layer's table, through the Win32 number to the short code.
TEST(FsErrorTest, ErrnoValuesReachShortCodes) {
    // The middle column does double duty: it is the expected result of the errno step and the
    // input of the short-code step.
    struct Row {
        int error;
        DWORD win32;
        int32_t code;
    };
    // Several errno values share a Win32 error, as ENOENT and ENXIO do, so the errno cannot be
    // recovered afterwards. Some Win32 errors lie in a gap of the first table and end as Other:
    // EPIPE becomes ERROR_BROKEN_PIPE, which is 109, and the table has rows for 108 and 110 but
    // none for 109. EAGAIN reports a lack of memory, and therefore OutOfResources, not a busy
    // file.
    const Row rows[] = {
        {0, ERROR_SUCCESS, FsError::Ok},
        {EPERM, ERROR_ACCESS_DENIED, FsError::AccessDenied},
        {ENOENT, ERROR_FILE_NOT_FOUND, FsError::NotFound},
        {EIO, ERROR_GEN_FAILURE, FsError::DeviceFailure},
        {ENXIO, ERROR_FILE_NOT_FOUND, FsError::NotFound},
        {EBADF, ERROR_INVALID_HANDLE, FsError::InvalidHandle},
        {EAGAIN, ERROR_NOT_ENOUGH_MEMORY, FsError::OutOfResources},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, FsError::OutOfResources},
        {EACCES, ERROR_ACCESS_DENIED, FsError::AccessDenied},
        {EFAULT, ERROR_NOACCESS, FsError::AccessDenied},
        {EBUSY, ERROR_BUSY, FsError::AccessDenied},
        {EEXIST, ERROR_FILE_EXISTS, FsError::AlreadyExists},
        {EXDEV, ERROR_NOT_SAME_DEVICE, FsError::AccessDenied},
        {ENOTDIR, ERROR_PATH_NOT_FOUND, FsError::NotFound},
        {EISDIR, ERROR_ACCESS_DENIED, FsError::AccessDenied},
        {EINVAL, ERROR_INVALID_PARAMETER, FsError::InvalidArgument},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES, FsError::OutOfResources},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES, FsError::OutOfResources},
        {ETXTBSY, ERROR_SHARING_VIOLATION, FsError::AccessDenied},
        {EFBIG, ERROR_FILE_TOO_LARGE, FsError::Other},
        {ENOSPC, ERROR_DISK_FULL, FsError::DiskFull},
        {ESPIPE, ERROR_SEEK, FsError::DataError},
        {EROFS, ERROR_WRITE_PROTECT, FsError::WriteProtected},
        {EMLINK, ERROR_TOO_MANY_LINKS, FsError::OutOfResources},
        {EPIPE, ERROR_BROKEN_PIPE, FsError::Other},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, FsError::InvalidName},
        {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED, FsError::NotSupported},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, FsError::AccessDenied},
        {ELOOP, ERROR_CANT_RESOLVE_FILENAME, FsError::Other},
        {EILSEQ, ERROR_NO_UNICODE_TRANSLATION, FsError::NotSupported},
        {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW, FsError::DeviceFailure},
        {ENOTSUP, ERROR_NOT_SUPPORTED, FsError::NotSupported},
        {ETIMEDOUT, ERROR_TIMEOUT, FsError::DeviceFailure},
        {ESTALE, ERROR_UNEXP_NET_ERR, FsError::DeviceFailure},
        {EDQUOT, ERROR_DISK_FULL, FsError::DiskFull},
        // Not in the table: the generic failure.
        {EDOM, ERROR_GEN_FAILURE, FsError::DeviceFailure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        // Checked apart from the next step, so a failure shows which half of the path is wrong.
        EXPECT_EQ(Win32ErrorFromErrno(row.error), row.win32);
        // Starts from the table's Win32 error and not from the result above; a wrong errno
        // translation therefore does not cause a second failure here.
        EXPECT_EQ(Win32ErrorToFsError(row.win32), row.code);
    }
}

} // namespace
