/*
 * Checks the registry layer from two sides: through the Win32 calls, on the stores the fixture
 * supplies, and through RegistryBackend itself, where the file store's text and folder can be
 * inspected. Create, Set and Get carry the Win32 tests, and Value does Get's work for a backend.
 * The Win32 calls go to one current backend, which SetRegistryBackend swaps, so a test that
 * changes it has to put the old one back. The file tests give each store a folder instead, and
 * often open a second store on the same folder, so that what is read must have come from disk.
 */
#include "platform/win/Registry.h"

#include "platform/win/RegistryBackend.h"
#include "tests/support/RegistryStoreFixture.h"
#include "tests/support/SaveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Binary, so that CR LF and NUL bytes compare as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement and a store may read the file at once.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A failure is recorded but does not end the test, and the caller then gets whatever the call left
// in `key`, null at first. The caller closes the key with RegCloseKey.
HKEY Create(HKEY hive, const char* path, REGSAM access = KEY_ALL_ACCESS,
            DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(hive, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                              &key, disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

// The size is the string's own, so a terminator is stored only when the caller put it there:
// "abc\0"s stores four bytes, "abc" three. Literals with a NUL inside need the s suffix, or they
// end at the first one.
LSTATUS Set(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// The value's bytes, or "<error N>".
std::string Get(HKEY key, const char* name, DWORD* type = nullptr) {
    // Room for the short values of these tests; a value over 256 bytes would come back as "<error
    // 234>" (ERROR_MORE_DATA).
    char buffer[256];
    DWORD size = sizeof buffer;
    const LSTATUS status =
        RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
    // After the call `size` is the value's length and no longer the buffer's, so NUL bytes inside
    // and at the end are kept.
    return status == ERROR_SUCCESS ? std::string(buffer, size)
                                   : "<error " + std::to_string(status) + ">";
}

using RegistryTest = RegistryStoreFixture;

// The rows build on one another: a row expects REG_OPENED_EXISTING_KEY because an earlier one made
// the key, or a key below it. Moving or removing a row can change what later rows must expect.
TEST_P(RegistryTest, CreateKey) {
    struct Case {
        HKEY hive;
        const char* path;
        LSTATUS status;
        DWORD disposition;
    };
    // The limits are tested from both sides: a name of 255 characters is accepted and one of 256
    // refused, a path of 512 keys is accepted and one of 513 refused.
    const std::string longName(255, 'n');
    std::string deep;
    for (int i = 0; i < 512; ++i) {
        // The first key has no separator before it, since a leading backslash is refused as a bad
        // path. 512 one-letter names and 511 separators make 1023 characters.
        deep += i == 0 ? "d" : "\\d";
    }
    const std::string tooDeep = deep + "\\d";
    const std::string tooLong = longName + "n";
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Software\\A", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        // Names compare without regard to case, Windows code-page letters too.
        {HKEY_CURRENT_USER, "SOFTWARE\\a", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {HKEY_CURRENT_USER, "Software\\\xE9t\xE9", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_CURRENT_USER, "software\\\xC9T\xC9", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {HKEY_CURRENT_USER, "Software\\A\\", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {HKEY_CURRENT_USER, "Software", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {HKEY_CURRENT_USER, "", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        // A slash is part of a name; every hive is a tree of its own.
        {HKEY_CURRENT_USER, "Software/A", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_LOCAL_MACHINE, "Software\\A", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_CLASSES_ROOT, "Software\\A", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_CURRENT_USER, longName.c_str(), ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_CURRENT_USER, deep.c_str(), ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        // Names that are no key's.
        {HKEY_CURRENT_USER, "\\Software", ERROR_BAD_PATHNAME, 0},
        {HKEY_CURRENT_USER, "Software\\\\A", ERROR_BAD_PATHNAME, 0},
        {HKEY_CURRENT_USER, "Software\\A\\\\", ERROR_BAD_PATHNAME, 0},
        {HKEY_CURRENT_USER, tooLong.c_str(), ERROR_INVALID_PARAMETER, 0},
        {HKEY_CURRENT_USER, tooDeep.c_str(), ERROR_INVALID_PARAMETER, 0},
        {HKEY_CURRENT_USER, nullptr, ERROR_INVALID_PARAMETER, 0},
        {reinterpret_cast<HKEY>(uintptr_t{0x1234}), "Software", ERROR_INVALID_HANDLE, 0},
        {nullptr, "Software", ERROR_INVALID_HANDLE, 0},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, as the deepest paths run to over a thousand. The null row needs
        // its own text because a std::string cannot be made from null.
        SCOPED_TRACE(c.path != nullptr ? std::string(c.path).substr(0, 40) : "(null)");
        HKEY key = nullptr;
        // Zero is neither of the two dispositions, so the refused rows, which expect 0, show that
        // a failed call reports none.
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExA(c.hive, c.path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                                  nullptr, &key, &disposition),
                  c.status);
        EXPECT_EQ(disposition, c.disposition);
        EXPECT_EQ(key != nullptr, c.status == ERROR_SUCCESS);
        if (key != nullptr) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
        // The row's key is closed by now, so each later row has to find the keys of the earlier
        // ones in the store and not through an open handle.
        Reload();
    }
}

// Each row spoils one argument and leaves the others acceptable, so the status can be put down to
// that argument alone.
TEST_P(RegistryTest, CreateKeyArguments) {
    HKEY key = nullptr;
    HKEY open = Create(HKEY_CURRENT_USER, "Software");
    // Only the address matters: a non-null security pointer is to be refused, so an int can stand
    // where the structure would be.
    int security = 0;
    char className[] = "class";
    struct Case {
        const char* what;
        LSTATUS status;
        // A plain function pointer, which a lambda converts to only without captures; that is why
        // the test's locals are handed in as parameters.
        LSTATUS (*call)(HKEY open, HKEY* key, void* security, char* className);
    };
    const Case cases[] = {
        {"null result", ERROR_INVALID_PARAMETER,
         [](HKEY, HKEY*, void*, char*) {
             return RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_READ, nullptr,
                                    nullptr, nullptr);
         }},
        {"reserved", ERROR_INVALID_PARAMETER,
         [](HKEY, HKEY* k, void*, char*) {
             return RegCreateKeyExA(HKEY_CURRENT_USER, "x", 1, nullptr, 0, KEY_READ, nullptr, k,
                                    nullptr);
         }},
        {"volatile", ERROR_NOT_SUPPORTED,
         [](HKEY, HKEY* k, void*, char*) {
             return RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 1, KEY_READ, nullptr, k,
                                    nullptr);
         }},
        {"security", ERROR_NOT_SUPPORTED,
         [](HKEY, HKEY* k, void* s, char*) {
             return RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_READ,
                                    static_cast<LPSECURITY_ATTRIBUTES>(s), k, nullptr);
         }},
        {"class", ERROR_NOT_SUPPORTED,
         [](HKEY, HKEY* k, void*, char* c) {
             return RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, c, 0, KEY_READ, nullptr, k, nullptr);
         }},
        {"below an open key", ERROR_NOT_SUPPORTED,
         [](HKEY o, HKEY* k, void*, char*) {
             // The parent was opened with KEY_ALL_ACCESS, so the refusal is about creating below
             // an open key and not about missing rights.
             return RegCreateKeyExA(o, "x", 0, nullptr, 0, KEY_READ, nullptr, k, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(open, &key, &security, className), c.status);
        // One `key` serves all rows, so a refused call that wrote a handle would show here. The
        // first row passes no result pointer and cannot change it.
        EXPECT_EQ(key, nullptr);
    }
    EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(open), ERROR_INVALID_HANDLE) << "closed twice";
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "a hive closes without effect";
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

// Three handles to one key with different rights. The values belong to the key, so what one handle
// writes another reads, while the rights are checked per handle.
TEST_P(RegistryTest, Values) {
    HKEY writer = Create(HKEY_CURRENT_USER, "Software\\V");
    HKEY reader = Create(HKEY_CURRENT_USER, "Software\\V", KEY_READ);
    HKEY writeOnly = Create(HKEY_CURRENT_USER, "Software\\V", KEY_WRITE);
    ASSERT_EQ(Set(writer, "Number", REG_DWORD, "\x2A\0\0\0"s), ERROR_SUCCESS);
    ASSERT_EQ(Set(writer, "Text", REG_SZ, "abc\0"s), ERROR_SUCCESS);
    ASSERT_EQ(Set(writer, "", REG_SZ, "default\0"s), ERROR_SUCCESS);
    // A type number outside the usual ones, and bytes (NUL, line feed, percent sign, quote,
    // carriage return) that would break a line-based text if written raw. Both must come back
    // unchanged.
    ASSERT_EQ(Set(writer, "Odd", 0x12345678, "\0\xFF\n%\"\r"s), ERROR_SUCCESS);
    ASSERT_EQ(Set(writer, "Empty", REG_BINARY, ""), ERROR_SUCCESS);
    ASSERT_EQ(Set(writer, "text", REG_SZ, "ABC\0"s), ERROR_SUCCESS) << "replaces Text";
    // The three handles stay open across this call and are used after it, so they have to outlast
    // a reload.
    Reload();

    struct Case {
        HKEY key;
        const char* name;
        std::string expected;
        DWORD type;
    };
    // The errors are 2 (no such value) and 5 (the handle lacks the right to read). Null and ""
    // both name the key's default value. The last row asks the hive's root, which does not see the
    // values of keys below it.
    const Case cases[] = {
        {reader, "NUMBER", "\x2A\0\0\0"s, REG_DWORD},
        {reader, "Text", "ABC\0"s, REG_SZ},
        {reader, nullptr, "default\0"s, REG_SZ},
        {reader, "", "default\0"s, REG_SZ},
        {reader, "Odd", "\0\xFF\n%\"\r"s, 0x12345678},
        {reader, "Empty", "", REG_BINARY},
        {reader, "Missing", "<error 2>", 0xEEEE},
        {writer, "Number", "\x2A\0\0\0"s, REG_DWORD},
        {writeOnly, "Number", "<error 5>", 0xEEEE},
        {HKEY_CURRENT_USER, "Number", "<error 2>", 0xEEEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        // A marker no row stores, so that the failing rows prove the type is left untouched on an
        // error.
        DWORD type = 0xEEEE;
        EXPECT_EQ(Get(c.key, c.name, &type), c.expected);
        EXPECT_EQ(type, c.type);
    }

    // Asking for the size, and a buffer too small for the value.
    DWORD size = 0;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(reader, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The three letters of "ABC" and the terminator that was stored with them.
    EXPECT_EQ(size, 4u);
    char buffer[4] = {'#', '#', '#', '#'};
    // One byte short of the value. The call must report the four bytes needed and copy nothing,
    // not even the part that fits, so the buffer keeps its marks.
    size = 3;
    EXPECT_EQ(
        RegQueryValueExA(reader, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(buffer, 4), "####");
    EXPECT_EQ(RegQueryValueExA(reader, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                               nullptr),
              ERROR_INVALID_PARAMETER);
    // A zero behind the pointer does not help: the reserved argument itself has to be null.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(reader, "Text", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);

    // Writes need KEY_SET_VALUE, data for their size and a zero reserved word.
    EXPECT_EQ(Set(reader, "Number", REG_DWORD, "\x01\0\0\0"s), ERROR_ACCESS_DENIED);
    // Four bytes are announced but none given. The next call has size 0, where null data is no
    // obstacle, so that its reserved word of 1 is the only thing wrong.
    EXPECT_EQ(RegSetValueExA(writer, "Number", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    EXPECT_EQ(RegSetValueExA(writer, "Number", 1, REG_BINARY, nullptr, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Set(writeOnly, "Number", REG_DWORD, "\x07\0\0\0"s), ERROR_SUCCESS);
    // `reader` was opened before this write and still gets the new value, so a handle does not
    // hold a copy from the time it was opened.
    EXPECT_EQ(Get(reader, "Number"), "\x07\0\0\0"s);

    for (HKEY key : {writer, reader, writeOnly}) {
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // Error 6 is ERROR_INVALID_HANDLE: once closed, a handle is unknown to reads and writes alike.
    EXPECT_EQ(Get(reader, "Number"), "<error 6>") << "a closed key";
    EXPECT_EQ(Set(writer, "Number", REG_DWORD, "\x01\0\0\0"s), ERROR_INVALID_HANDLE);
}

// Parameterized tests run only when instantiated, so without this line the TEST_P cases above
// would not run at all.
INSTANTIATE_REGISTRY_STORES(RegistryTest);

// Threads that open, write and read keys at once each see their own values.
TEST(RegistryConcurrencyTest, ThreadsShareTheStore) {
    auto previous = SetRegistryBackend(MakeMemoryRegistryBackend());
    std::vector<std::thread> threads;
    // One counter per thread: the threads write to different elements of a vector that never
    // changes size, so no lock is needed here.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, since the loop changes it while the threads run. `failures`
        // may be a reference because the threads are joined before it goes.
        threads.emplace_back([t, &failures] {
            const std::string path = "Software\\T" + std::to_string(t);
            for (int i = 0; i < 50; ++i) {
                HKEY key = Create(HKEY_CURRENT_USER, path.c_str());
                const std::string name = "v" + std::to_string(i);
                const std::string value = path + name;
                // The steps run from left to right and stop at the first that fails, so a bad
                // round counts once. Path and name form the value, so bytes from another thread's
                // key would not match.
                if (Set(key, name.c_str(), REG_BINARY, value) != ERROR_SUCCESS ||
                    Get(key, name.c_str()) != value || RegCloseKey(key) != ERROR_SUCCESS) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // Put back only after the joins, since the threads use the current backend up to their last
    // call.
    static_cast<void>(SetRegistryBackend(std::move(previous)));
}

// The file store, by itself: its text form, other writers of the same files, damaged files.
class RegistryFileTest : public ::testing::Test {
protected:
    // Making the store does not need the folder to exist. Tests that place files in it before any
    // write create it themselves; the others leave that to the store.
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_store = MakeFileRegistryBackend(Folder());
    }

    // A folder below the temporary one, so that tests can keep files beside the store without
    // their showing up in Entries().
    [[nodiscard]] std::string Folder() const { return m_temp.PathOf("store"); }
    [[nodiscard]] std::filesystem::path File() const {
        return std::filesystem::path(Folder()) / "HKEY_CURRENT_USER.txt";
    }

    // The value's bytes through `store`, or "<error N>".
    static std::string Value(RegistryBackend& store, std::string_view path, std::string_view name) {
        // Asks the backend directly, without handles or access rights. The store is a parameter so
        // that a test can compare several stores on one folder.
        DWORD type = 0;
        std::string data;
        const DWORD error = store.QueryValue(RegistryHive::CurrentUser, path, name, type, data);
        return error == ERROR_SUCCESS ? data : "<error " + std::to_string(error) + ">";
    }

    // Everything in the folder but the lock file, by name.
    [[nodiscard]] std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            if (entry.path().filename() != "registry.lock") {
                names.push_back(entry.path().filename().string());
            }
        }
        // A directory is listed in no fixed order; sorting lets tests compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before m_store and so destroyed after it: the folder's object outlives the store
    // working in it.
    TempFolder m_temp;
    std::unique_ptr<RegistryBackend> m_store;
};

// Fixes the file's text byte for byte, so any change of the format fails here, including one that
// this program could still read back.
TEST_F(RegistryFileTest, TextForm) {
    RegistryBackend& store = *m_store;
    bool created = false;
    ASSERT_EQ(
        store.CreateKey(RegistryHive::CurrentUser, "Software\\Ostravel\\DizoDI\\Empty", created),
        ERROR_SUCCESS);
    EXPECT_TRUE(created);
    const std::string_view key = "Software\\Ostravel\\DizoDI";
    const auto set = [&store](std::string_view path, std::string_view name, DWORD type,
                              const std::string& data) {
        // ASSERT leaves only this lambda; the test goes on and the comparison of the text below
        // fails as well.
        ASSERT_EQ(store.SetValue(RegistryHive::CurrentUser, path, name, type, data), ERROR_SUCCESS);
    };
    set(key, "Fog3d", REG_DWORD, "\0\0\0\0"s);
    set(key, "FOG3D", REG_DWORD, "\x01\x02\0\x80"s); // the name keeps its first case
    set(key, "LaserDevice", REG_SZ, "Merovantis \"ZDV\" 100% \xE9\x01\0"s);
    set(key, "Short", REG_DWORD, "\x01\x02"s);
    set(key, "Key", REG_BINARY, "\0\x10\xAB"s);
    set(key, "NoNul", REG_SZ, "ab");
    set(key, "", 7, "a\0\0"s);
    set(key, "Path", REG_SZ, "C:\\vorPane\\Docs\0"s);
    set("", "AtRoot", REG_SZ, "\0"s);
    set("Wei\xDF\\[x]", "z", REG_BINARY, "");
    // Keys made on the way to a deeper one get sections too, and values stand in order of name,
    // not of writing. Fog3d holds the bytes 01 02 00 80, little-endian 0x80000201, so 2147484161.
    // The quoted form implies one NUL at the end, so "ab" without one falls back to <61 62>, as
    // does a dword of two bytes. Quotes, percent signs and bytes such as E9 and 01 are escaped;
    // backslashes and brackets are not.
    const std::string expected = "vorPane registry 1\n"
                                 "; HKEY_CURRENT_USER. One [key] per section, one value per line: "
                                 "\"name\" = type data.\n"
                                 "; Types: sz, binary, dword or a number. Data: \"text\" (its "
                                 "bytes and a NUL), a number\n"
                                 "; (4 bytes, little-endian) or <hexadecimal bytes>. %HH is the "
                                 "byte HH in names and texts.\n"
                                 "\n[]\n"
                                 "\"AtRoot\" = sz \"\"\n"
                                 "\n[Software]\n"
                                 "\n[Software\\Ostravel]\n"
                                 "\n[Software\\Ostravel\\DizoDI]\n"
                                 "\"\" = 7 <61 00 00>\n"
                                 "\"Fog3d\" = dword 2147484161\n"
                                 "\"Key\" = binary <00 10 AB>\n"
                                 "\"LaserDevice\" = sz \"Merovantis %22ZDV%22 100%25 %E9%01\"\n"
                                 "\"NoNul\" = sz <61 62>\n"
                                 "\"Path\" = sz \"C:\\vorPane\\Docs\"\n"
                                 "\"Short\" = dword <01 02>\n"
                                 "\n[Software\\Ostravel\\DizoDI\\Empty]\n"
                                 "\n[Wei%DF]\n"
                                 "\n[Wei%DF\\[x]]\n"
                                 "\"z\" = binary <>\n";
    EXPECT_EQ(ReadFile(File()), expected);

    // A second store reads every value back from the text.
    auto other = MakeFileRegistryBackend(Folder());
    EXPECT_EQ(Value(*other, key, "laserdevice"), "Merovantis \"ZDV\" 100% \xE9\x01\0"s);
    EXPECT_EQ(Value(*other, key, "FOG3D"), "\x01\x02\0\x80"s);
    EXPECT_EQ(Value(*other, key, "Short"), "\x01\x02"s);
    EXPECT_EQ(Value(*other, key, ""), "a\0\0"s);
    EXPECT_EQ(Value(*other, key, "NoNul"), "ab");
    EXPECT_EQ(Value(*other, "WEI\xDF\\[X]", "z"), "");
    EXPECT_EQ(Value(*other, "", "AtRoot"), "\0"s);
    EXPECT_EQ(ReadFile(File()), expected) << "reading changes nothing";
    EXPECT_EQ(Entries(), std::vector<std::string>{"HKEY_CURRENT_USER.txt"}) << "no leftovers";
}

// A text written by hand: comments, blanks, CR LF, either case in hexadecimal, a name given twice.
TEST_F(RegistryFileTest, HandWrittenText) {
    // The file is put there before the store has made its folder.
    std::filesystem::create_directories(Folder());
    // The parent [a] comes after its child and in the other case, and must still be the same key
    // A. `Y` is given first with type 11 and then as sz, so the later line replaces both type and
    // data.
    WriteFile(File(), "vorPane registry 1\r\n"
                      "; settings\r\n"
                      "\r\n"
                      "  [A\\B]  \r\n"
                      "\t\"x\"=dword 7\r\n"
                      "\"Y\" = 11 <0a0B 0c>\n"
                      "\"y\" = sz \"%e9t%C3%a9\"\n"
                      "[a]\n"
                      "\"z\" = binary 0\n");
    EXPECT_EQ(Value(*m_store, "a\\b", "X"), "\x07\0\0\0"s);
    // Five bytes: E9, 't', C3, A9 and the NUL that the quoted form implies. Hexadecimal digits of
    // either case are read.
    EXPECT_EQ(Value(*m_store, "A\\B", "Y"), "\xe9t\xc3\xa9\0"s) << "the last data wins";
    // A bare number gives four little-endian bytes whatever the type, so a binary 0 is four zero
    // bytes.
    EXPECT_EQ(Value(*m_store, "A", "z"), "\0\0\0\0"s);
}

// Another process (here another store on the same folder) changes the file: the store reads the
// change, and changes of both stores survive.
TEST_F(RegistryFileTest, SecondWriterIsSeen) {
    auto other = MakeFileRegistryBackend(Folder());
    // The rounds follow each other at once, so each store has to notice a change made just after
    // its own last access.
    for (int i = 0; i < 5; ++i) {
        const std::string mine = "mine" + std::to_string(i);
        const std::string theirs = "theirs" + std::to_string(i);
        ASSERT_EQ(m_store->SetValue(RegistryHive::CurrentUser, "K", mine, REG_BINARY, mine),
                  ERROR_SUCCESS);
        EXPECT_EQ(Value(*other, "K", mine), mine);
        ASSERT_EQ(other->SetValue(RegistryHive::CurrentUser, "K", theirs, REG_BINARY, theirs),
                  ERROR_SUCCESS);
        EXPECT_EQ(Value(*m_store, "K", theirs), theirs);
        // `other` wrote after this value was stored; had it saved from an older picture of the
        // file, the value would be lost.
        EXPECT_EQ(Value(*m_store, "K", mine), mine) << "the other store kept this store's change";
    }
    // A file removed from under the store: its values are gone.
    std::filesystem::remove(File());
    EXPECT_EQ(Value(*m_store, "K", "mine0"), "<error 2>");
}

// Two processes write at once; every value of both arrives.
TEST_F(RegistryFileTest, TwoProcessesWriting) {
    constexpr int kValues = 40;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const std::string prefix = child == 0 ? "child" : "parent";
    // Made after the fork, so each process opens its own lock descriptor. A flock belongs to the
    // open file, and one shared across a fork would not keep the two processes apart.
    auto store = MakeFileRegistryBackend(Folder());
    bool ok = true;
    for (int i = 0; i < kValues; ++i) {
        const std::string name = prefix + std::to_string(i);
        // After the first failure no further value is written. The child reports through its exit
        // status, because a gtest failure recorded there would not reach the parent.
        ok = ok && store->SetValue(RegistryHive::CurrentUser, "K", name, REG_BINARY, name) ==
                       ERROR_SUCCESS;
    }
    if (child == 0) {
        // Leaves at once, without destructors: the child must neither clean up the folder the
        // parent still uses nor run the remaining tests.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting comes before the check of the values, since until then the child may still be
    // writing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ok);
    for (const char* who : {"child", "parent"}) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = who + std::to_string(i);
            EXPECT_EQ(Value(*m_store, "K", name), name);
        }
    }
}

// A file that cannot be parsed is moved aside unchanged, with a report, and the store goes on
// with an empty hive.
TEST_F(RegistryFileTest, DamagedFileIsMovedAside) {
    // One defect per row. The number too large is 4294967296, one more than four bytes can hold.
    const char* const damaged[] = {
        "[K]\n\"v\" = sz \"x\"\n",                             // no format line
        "vorPane registry 2\n",                                // a later format
        "vorPane registry 1\n\"v\" = sz \"x\"\n",              // a value before any key
        "vorPane registry 1\n[K\n",                            // an unclosed key line
        "vorPane registry 1\n[K\\\\L]\n",                      // an empty key name
        "vorPane registry 1\n[K]\n\"v\" = sz \"x\n",           // an unclosed text
        "vorPane registry 1\n[K]\n\"v\" = sz \"%4\"\n",        // a short escape
        "vorPane registry 1\n[K]\n\"v\" = sz \"a\"b\"\n",      // text after the data
        "vorPane registry 1\n[K]\n\"v\" = sz\n",               // no data
        "vorPane registry 1\n[K]\n\"v\" = text \"x\"\n",       // an unknown type
        "vorPane registry 1\n[K]\n\"v\" = dword 4294967296\n", // a number too large
        "vorPane registry 1\n[K]\n\"v\" = binary <0g>\n",      // a bad hexadecimal byte
        "vorPane registry 1\n[K]\n\"v\" = binary <01 2>\n",    // half a byte
        "vorPane registry 1\n[K]\nv = dword 1\n",              // an unquoted name
    };
    std::filesystem::create_directories(Folder());
    for (size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(damaged[i]);
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            std::filesystem::remove(entry.path());
        }
        WriteFile(File(), damaged[i]);
        testing::internal::CaptureStderr();
        // m_store is the same in all rows, and from the second on it wrote "new" here in the row
        // before. Error 2 therefore also shows that it does not answer from what it remembers.
        EXPECT_EQ(Value(*m_store, "K", "v"), "<error 2>");
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find("HKEY_CURRENT_USER.txt cannot be read (line "), std::string::npos)
            << report;
        EXPECT_NE(report.find("moved aside to"), std::string::npos) << report;

        const std::vector<std::string> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        // Finding the prefix at position 0 means the name starts with it; what follows "corrupt-"
        // is left open.
        EXPECT_EQ(entries[0].rfind("HKEY_CURRENT_USER.txt.corrupt-", 0), 0u) << entries[0];
        EXPECT_EQ(ReadFile(std::filesystem::path(Folder()) / entries[0]), damaged[i]);

        // The store is usable: a change makes a new file, the damaged one stays aside.
        ASSERT_EQ(m_store->SetValue(RegistryHive::CurrentUser, "K", "v", REG_BINARY, "new"),
                  ERROR_SUCCESS);
        // A fresh store has nothing in memory, so "new" must come from the file just written.
        EXPECT_EQ(Value(*MakeFileRegistryBackend(Folder()), "K", "v"), "new");
        EXPECT_EQ(Entries().size(), 2u);
        EXPECT_EQ(ReadFile(std::filesystem::path(Folder()) / entries[0]), damaged[i]);
    }
}

// A hive's file that is no regular file of bounded size is never read: a link (here to a device
// that never ends), a pipe that nobody writes, a folder, a file beyond the limit. It is moved
// aside with a report, as a damaged file, and the store goes on with an empty hive.
TEST_F(RegistryFileTest, OnlyRegularFilesOfBoundedSizeAreRead) {
    struct Row {
        const char* name;
        std::function<void()> make;
    };
    const Row rows[] = {
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", File()); }},
        {"a link to a good file",
         [&] {
             // This text is valid and holds K and v, so following the link would yield the value.
             // Error 2 shows that the link itself is refused.
             WriteFile(m_temp.PathOf("good.txt"), "vorPane registry 1\n[K]\n\"v\" = sz \"x\"\n");
             std::filesystem::create_symlink(m_temp.PathOf("good.txt"), File());
         }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(File().c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(File()); }},
        {"65 MiB",
         [&] {
             std::ofstream big(File());
             big << "vorPane registry 1\n";
             // Writes one byte at the end of a gap, giving a size of 68157440 bytes without
             // writing them all.
             big.seekp((65 << 20) - 1);
             big.put(';');
         }},
    };
    std::filesystem::create_directories(Folder());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            std::filesystem::remove_all(entry.path());
        }
        // An ASSERT inside a row's lambda leaves only the lambda; this stops the test when the row
        // could not be set up.
        ASSERT_NO_FATAL_FAILURE(row.make());
        auto store = MakeFileRegistryBackend(Folder());
        testing::internal::CaptureStderr();
        EXPECT_EQ(Value(*store, "K", "v"), "<error 2>");
        const std::string report = testing::internal::GetCapturedStderr();
        // Ends at the bracket, without the "line" of a parse error, as these files are turned down
        // before their text is read.
        EXPECT_NE(report.find("HKEY_CURRENT_USER.txt cannot be read ("), std::string::npos)
            << report;
        const std::vector<std::string> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].rfind("HKEY_CURRENT_USER.txt.corrupt-", 0), 0u) << entries[0];
        ASSERT_EQ(store->SetValue(RegistryHive::CurrentUser, "K", "v", REG_BINARY, "new"),
                  ERROR_SUCCESS);
        // symlink_status does not follow links, so a link left in place would fail here even if it
        // led to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(File())));
    }
    EXPECT_EQ(ReadFile(m_temp.PathOf("good.txt")), "vorPane registry 1\n[K]\n\"v\" = sz \"x\"\n")
        << "what a link led to is left alone";
}

// A write takes the permission bits of the file it replaces (a new file those the umask gives)
// and removes the new files that writers left (a crash); other files stay.
TEST_F(RegistryFileTest, WritesKeepPermissionsAndClearWhatCrashedWritersLeft) {
    const ScopedUmask umask(027);
    ASSERT_EQ(m_store->SetValue(RegistryHive::CurrentUser, "K", "v", REG_BINARY, "1"),
              ERROR_SUCCESS);
    // A new file starts from 0666, and the umask 027 takes away group write and all rights of
    // others: 0640.
    EXPECT_EQ(ModeOf(File()), 0640u);
    // 0604 lets others read, which the umask 027 would never give a new file, so finding it after
    // the next write proves the bits were carried over.
    std::filesystem::permissions(File(), std::filesystem::perms(0604));
    const std::string left[] = {
        SaveFileName("HKEY_CURRENT_USER.txt", EndedProcessId(), 1),
        // Under the lock no writer is at work: a file of a process that runs was left too.
        SaveFileName("HKEY_CURRENT_USER.txt", 1, 3),
    };
    // One is a leftover of another hive's file, the other only resembles a writer's file name. A
    // write to this hive may clear neither.
    const std::string kept[] = {
        SaveFileName("HKEY_LOCAL_MACHINE.txt", EndedProcessId(), 2),
        "HKEY_CURRENT_USER.txt.~vp-notes",
    };
    for (const std::string& name : left) {
        WriteFile(std::filesystem::path(Folder()) / name, "partial");
    }
    for (const std::string& name : kept) {
        WriteFile(std::filesystem::path(Folder()) / name, "other");
    }
    ASSERT_EQ(m_store->SetValue(RegistryHive::CurrentUser, "K", "v", REG_BINARY, "2"),
              ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(File()), 0604u);
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("HKEY_CURRENT_USER.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
}

// A holder of the folder's lock that does not let go stops a call for the lock wait only.
TEST_F(RegistryFileTest, TheLockWaitIsBounded) {
    std::filesystem::create_directories(Folder());
    const int held = ::open((Folder() + "/registry.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // The lock belongs to this open file, so it also holds off a store in the same process that
    // opens the lock file for itself.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // A wait of 20 milliseconds keeps the test short; the store has to give up after it and not
    // hang.
    auto store = MakeFileRegistryBackend(Folder(), std::chrono::milliseconds(20));
    bool created = false;
    EXPECT_EQ(store->CreateKey(RegistryHive::CurrentUser, "K", created), ERROR_TIMEOUT);
    // 1460 is ERROR_TIMEOUT: reading takes the lock as well, and a timeout must not look like a
    // missing value.
    EXPECT_EQ(Value(*store, "K", "v"), "<error 1460>");
    ::close(held);
    // Closing the only descriptor released the lock, and the same store works again: a timeout
    // leaves no lasting failure.
    EXPECT_EQ(store->CreateKey(RegistryHive::CurrentUser, "K", created), ERROR_SUCCESS);
}

TEST_F(RegistryFileTest, StoreFolderCannotBeMade) {
    // A regular file where a parent folder would have to be. Unlike missing permissions, this
    // stops even a privileged user.
    WriteFile(m_temp.PathOf("file"), "x");
    auto store = MakeFileRegistryBackend(m_temp.PathOf("file/store"));
    bool created = false;
    EXPECT_NE(store->CreateKey(RegistryHive::CurrentUser, "K", created), ERROR_SUCCESS);
    // Error 3 is ERROR_PATH_NOT_FOUND, not the 2 of a missing value, so a caller can tell that
    // there is no store.
    EXPECT_EQ(Value(*store, "K", "v"), "<error 3>");
    EXPECT_EQ(ReadFile(m_temp.PathOf("file")), "x");
}

// Where the program's store lives.
TEST(RegistryStoreFolderTest, Environment) {
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // The program's own variable is taken as it stands, while the other two get a subfolder. An
    // empty value counts as not set, a relative XDG_CONFIG_HOME is passed over, and with nothing
    // set the result is empty.
    const Case cases[] = {
        {"/cfg/own", "/xdg", "/home/u", "/cfg/own"},
        {"", "/xdg", "/home/u", "/xdg/vorpane"},
        {nullptr, "/xdg", "/home/u", "/xdg/vorpane"},
        {nullptr, "relative", "/home/u", "/home/u/.config/vorpane"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/vorpane"},
        {nullptr, nullptr, nullptr, ""},
    };
    const char* const names[] = {"VORPANE_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::string saved[3];
    bool wasSet[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        // Kept apart from the text, because a variable set to nothing must be put back as empty
        // and not removed. The text is copied since setenv may invalidate what getenv returned.
        wasSet[i] = value != nullptr;
        saved[i] = value != nullptr ? value : "";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const char* values[] = {c.own, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr) {
                setenv(names[i], values[i], 1);
            } else {
                unsetenv(names[i]);
            }
        }
        EXPECT_EQ(RegistryStoreFolder(), c.folder);
    }
    // Reached after failed rows too, since EXPECT does not leave the test; an ASSERT in the loop
    // above could skip this and leave the changed variables to later tests.
    for (int i = 0; i < 3; ++i) {
        if (wasSet[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

} // namespace
