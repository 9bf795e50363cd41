// Device-compatible file names: the name parts cut to the controller's lengths, characters it
// does not allow replaced, the extension taken after the last dot, and the leading "#".

#include "plugin/DeviceFileName.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceFileNameTest, MakeDeviceFileName) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        // Folders kept, the base cut to 14 characters with blanks as dashes, the text between
        // the first and the last dot dropped.
        {"C:\\Shows\\My very long scene name.final.ani", "C:\\Shows\\My-very-long-s.ani"},
        {"a.b.c", "a.c"},
        {"name.", "name"},
        {"name..", "name"},
        {"name.abcdef", "name.abcd"},
        {"abcdefghijklmnopq", "abcdefghijklmn"},
        {"abcdefghijklmn", "abcdefghijklmn"},
        // Each part has its own 14 characters; every separator starts a part.
        {"abcdefghijklmnopq/abcdefghijklmnopq:x", "abcdefghijklmn/abcdefghijklmn:x"},
        {"C:/a.b.c/d", "C:/a.c/d"},
        {".profile", ".prof"},
        {"", ""},
        // "?" and "*" survive, in the base and the extension; <, >, |, the double quote, the
        // blank, control characters and 0x7F become dashes.
        {"w?ld*.a?*", "w?ld*.a?*"},
        {"a<b>c|d\"e f", "a-b-c-d-e-f"},
        {"t\tx\x01y\x7fz.e\x02t", "t-x-y-z.e-t"},
        {"x.<|>", "x.---"},
        // Everything the controller allows, and the upper half of the code page.
        {"@!#$%&'()+,-;", "@!#$%&'()+,-;"},
        {"=[]^_`{}~AZaz09", "=[]^_`{}~AZaz0"},
        {"\xe9t\xe9.\xe0", "\xe9t\xe9.\xe0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(MakeDeviceFileName(c.path).CStr(), c.expected);
    }
}

TEST(DeviceFileNameTest, MakeDeviceCompatibleName) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"#intro.ani", "_intro.ani"}, {"##", "_#"}, {"in#tro.ani", "in#tro.ani"},
        {"My show", "My-show"},       {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(MakeDeviceCompatibleName(c.name).CStr(), c.expected);
    }
}

} // namespace
