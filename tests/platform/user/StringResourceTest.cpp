/*
 * Registers string tables for made-up module handles and reads them back through LoadStringA,
 * checking the result, the text and the last error together. The tables are plain functions from
 * an identifier to a text or null, and SetModuleStringTable ties one to a module. That tie
 * outlives a single call, so the first test removes its tables before it ends. The second test
 * asks the real table directly, without a module.
 */
#include "platform/user/StringResource.h"

#include "platform/win/LastError.h"
#include "resources/StringTable.h"
#include "tests/support/WindowFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A second table with a single string, under an identifier the real table lacks, so an answer from
// the wrong module cannot pass.
const char* OtherTable(UINT id) {
    return id == 7 ? "seven" : nullptr;
}

// Each module answers from its own table; a missing string or module gives 0 and the empty
// text; a short buffer cuts the text and terminates it.
TEST(StringResourceTest, ModulesAnswerFromTheirOwnTables) {
    const HINSTANCE plugin = ModuleAt(0x1000);
    const HINSTANCE other = ModuleAt(0x2000);
    SetModuleStringTable(plugin, FindStringResource);
    SetModuleStringTable(other, OtherTable);

    // The text has 20 characters: size 8 keeps 7 and the terminator, and size 1 has room for the
    // terminator only. That last case also returns 0, so the error is what tells it from a missing
    // string.
    struct Row {
        HINSTANCE module;
        UINT id;
        int size;
        int result;
        const char* text;
        DWORD error;
    } rows[] = {
        {plugin, 2, 256, 20, "vorPane max Renderer", ERROR_SUCCESS},
        {plugin, 2, 8, 7, "vorPane", ERROR_SUCCESS},
        {plugin, 2, 1, 0, "", ERROR_SUCCESS},
        {plugin, 7, 256, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},
        {other, 7, 256, 5, "seven", ERROR_SUCCESS},
        {other, 2, 256, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},
        {ModuleAt(0x3000), 2, 256, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "module " << row.module << ", id " << row.id << ", size " << row.size);
        // The junk must be gone even after a failure, which still writes the empty text.
        char buffer[256] = "junk";
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadStringA(row.module, row.id, buffer, row.size), row.result);
        EXPECT_EQ(std::string(buffer), row.text);
        EXPECT_EQ(GetLastError(), row.error);
    }

    char buffer[4];
    // A null buffer or a size of 0 leaves no room even for the terminator, so the call is refused.
    EXPECT_EQ(LoadStringA(plugin, 2, nullptr, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LoadStringA(plugin, 2, buffer, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Removing a table leaves the other; setting it again replaces it.
    SetModuleStringTable(plugin, nullptr);
    EXPECT_EQ(LoadStringA(plugin, 2, buffer, 4), 0);
    // Four bytes hold "sev" and the terminator.
    EXPECT_EQ(LoadStringA(other, 7, buffer, 4), 3);
    SetModuleStringTable(other, FindStringResource);
    EXPECT_EQ(LoadStringA(other, 7, buffer, 4), 0);
    SetModuleStringTable(other, nullptr);
}

TEST(StringResourceTest, TheStringTableHoldsTheNamesItsClassesShow) {
    EXPECT_STREQ(FindStringResource(2), "vorPane max Renderer");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the name.
    EXPECT_EQ(std::string(FindStringResource(1)).rfind("vorPane max Renderer", 0), 0u);
    EXPECT_EQ(FindStringResource(0), nullptr);
    EXPECT_EQ(FindStringResource(0xFFFFFFFFu), nullptr);
}

} // namespace
