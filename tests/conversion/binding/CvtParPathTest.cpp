/*
 * Checks how GetCvtParPath turns a parameter's name into its dotted path, first on a fixed table
 * of names and then on each row of CvtParsTable. The second pass compares the paths with one
 * another, so a new parameter whose path collides with another, or shifts the shape of the tree,
 * fails here.
 */
#include "conversion/binding/CvtParPath.h"

#include "system/base/StrHelpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

TEST(CvtParPathTest, NamesBecomePaths) {
    struct Case {
        const char* name;
        const char* typeText;
        const char* path;
    };
    // "o_a__b" loses its "o_", then each underscore left becomes a dot, hence "a..b". The prefix
    // is matched by case, so "O_x" keeps its O.
    static const Case cases[] = {
        // the parameters' own names
        {"o_smart_interpolate", "bool--", "Converter.smart.interpolate"},
        {"o_max_3d_zorlavan", "bool--", "Converter.max.3d.zorlavan"},
        {"o_max_epsilon_tri_clip_distQ", "double", "Converter.max.epsilon.tri.clip.distQ"},
        {"o_max_3d", "", "Converter.max.3d"},
        // the type text plays no part
        {"o_x", "double", "Converter.x"},
        {"o_x", "", "Converter.x"},
        // the prefix rule
        {"", "", "Converter"},
        {"o_", "", "Converter."},
        {"max_x", "", "Converter.max.x"},
        {"O_x", "", "Converter.O.x"},
        {"o", "", "Converter.o"},
        {"o_a__b", "", "Converter.a..b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(GetCvtParPath(c.name, c.typeText).CStr(), c.path);
    }
}

TEST(CvtParPathTest, TypeTextsAreSixCharacters) {
    EXPECT_STREQ(GetCvtParTypeText(CvtParKind::Bool), "bool--");
    EXPECT_STREQ(GetCvtParTypeText(CvtParKind::Int), "int---");
    EXPECT_STREQ(GetCvtParTypeText(CvtParKind::Double), "double");
    EXPECT_STREQ(GetCvtParTypeText(CvtParKind::String), "string");
}

// The 356 paths as the registration makes them: distinct without regard to case, 35 of them
// above other parameters' paths, 38 below Converter.max.
TEST(CvtParPathTest, ParameterPathsFormTheirTree) {
    std::vector<std::string> paths;
    for (const CvtParInfo& par : CvtParsTable) {
        paths.emplace_back(
            GetCvtParPath(std::string(par.name).c_str(), GetCvtParTypeText(par.kind)).CStr());
    }
    int parents = 0;
    int belowMax = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        // 14 is the length of "Converter.max.", final dot included, so a path that merely begins
        // with "Converter.max" is not counted.
        belowMax += StrEqualNoCase(paths[i].substr(0, 14).c_str(), "Converter.max.") ? 1 : 0;
        bool isParent = false;
        for (std::size_t j = 0; j < paths.size(); ++j) {
            if (j != i) {
                EXPECT_FALSE(StrEqualNoCase(paths[i].c_str(), paths[j].c_str()));
                // Takes one character more than path i to include the dot: "Converter.max.3d" is a
                // parent of "Converter.max.3d.zorlavan", but would not be one of
                // "Converter.max.3dx".
                const std::string prefix = paths[j].substr(0, paths[i].size() + 1);
                isParent = isParent || StrEqualNoCase(prefix.c_str(), (paths[i] + ".").c_str());
            }
        }
        parents += isParent ? 1 : 0;
    }
    EXPECT_EQ(parents, 35);
    EXPECT_EQ(belowMax, 38);
}

} // namespace
