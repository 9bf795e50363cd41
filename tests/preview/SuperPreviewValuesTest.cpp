#include "preview/SuperPreviewValues.h"

#include "preview/SuperPreviewParPath.h"
#include "system/values/LValueHandlerToRef.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/preview/SuperPreviewRegistryTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Registration is never undone while the preview's globals live; the fixture builds them afresh
// for every test, so each test starts unregistered.

namespace {

// The published path of row `i`, worked out apart from the path rule: rows 1 to 72 at their
// name's words, the Advanced rows at their tag.
std::string ExpectedPath(std::size_t i) {
    const SuperPreviewParInfo& par = SuperPreviewParsTable[i];
    if (par.number > 72) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%x", static_cast<unsigned>(par.tag));
        return std::string("SuperPreview.0x") + tag;
    }
    std::string path = "SuperPreview." + std::string(par.name.substr(2));
    for (char& c : path) {
        c = c == '_' ? '.' : c;
    }
    return path;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return text;
}

class SuperPreviewValuesTest : public SuperPreviewRegistryFixture {
protected:
    // Sends `value` to the current value of the parameter `name`.
    void SetValue(const char* name, int32_t value) {
        static_cast<void>(LValueModifyMsgToReceiver(&Globals().GetHandler(RowOf(name)))
                              .SendInt(LValueMsg::kFlagsProgrammatic, value, kValueFieldCurrent));
    }

    // The current value of the parameter `name` as a number.
    double ValueOf(const char* name) { return NumberOf(Live(RowOf(name)), kValueFieldCurrent); }

    // Stores the six switches, the opposite of their defaults, below `base`.
    void StoreFlippedSwitches(const std::string& base) {
        std::vector<std::pair<const char*, int32_t>> values;
        const LSuperPreviewPars defaults;
        for (const OpenGlSwitchName& s : kOpenGlSwitchNames) {
            values.emplace_back(s.name, defaults.*s.field ? 0 : 1);
        }
        StoreValues((base + "\\OpenGL").c_str(), values);
    }

    // Every published value holds its default as a record holds it (a float's as the nearest
    // float), except the six switches, which hold the opposite when `flipped` is set.
    void ExpectDefaults(bool flipped) {
        LSuperPreviewPars expected;
        if (flipped) {
            for (const OpenGlSwitchName& s : kOpenGlSwitchNames) {
                expected.*s.field = !(expected.*s.field);
            }
        }
        LSuperPreviewPars read;
        read.ReadFromValues();
        for (const std::size_t i : DifferingRows(read, expected)) {
            ADD_FAILURE() << SuperPreviewParsTable[i].name << " is not at its default";
        }
    }
};

// After the registration every row answers at its path, in any letter case, with its own
// handler, and every value has reference marking on.
TEST_F(SuperPreviewValuesTest, RegistrationPublishesEveryRowWithMarking) {
    RegisterSuperPreviewValues(nullptr);
    EXPECT_TRUE(Globals().IsRegistered());
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        SCOPED_TRACE(SuperPreviewParsTable[i].name);
        const std::string path = ExpectedPath(i);
        LValueHandlerToRef exact;
        ASSERT_TRUE(exact.SetPath(path.c_str(), nullptr)) << path;
        EXPECT_EQ(exact.GetHandler(), &Globals().GetHandler(i));
        LValueHandlerToRef folded;
        ASSERT_TRUE(folded.SetPath(Upper(path).c_str(), nullptr));
        EXPECT_EQ(folded.GetHandler(), &Globals().GetHandler(i));
        EXPECT_TRUE(Live(i).HasReferenceMarking());
    }
    EXPECT_EQ(ExpectedPath(0), "SuperPreview.graphics.force");
    EXPECT_EQ(ExpectedPath(71), "SuperPreview.bg3.pos.y");
    EXPECT_EQ(ExpectedPath(72), "SuperPreview.0x10010");
    EXPECT_EQ(ExpectedPath(131), "SuperPreview.0x20010");

    // An Advanced field answers at its tag only.
    LValueHandlerToRef byTag;
    ASSERT_TRUE(byTag.SetPath("SuperPreview.0x91200", nullptr));
    EXPECT_EQ(byTag.GetHandler(), &Globals().GetHandler(RowOf("o_fog_clouds")));
    LValueHandlerToRef byName;
    EXPECT_FALSE(byName.SetPath("SuperPreview.fog.clouds", nullptr));
    EXPECT_EQ(byName.GetFoundHandler(), nullptr);
}

// The 132 markings are committed together: the first listener to hear of them finds all set.
TEST_F(SuperPreviewValuesTest, MarkingIsOneBatch) {
    TraceListener listener("L", &m_trace);
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        ASSERT_TRUE(Globals().GetHandler(i).Connect(&listener, 0));
    }
    int32_t markedWhenFirstHeard = -1;
    listener.onChanging = [&](LValueNotifyMsg&) {
        markedWhenFirstHeard = 0;
        for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
            markedWhenFirstHeard += Globals().GetHandler(i).GetWorkingValue().HasReferenceMarking();
        }
    };
    RegisterSuperPreviewValues(nullptr);
    EXPECT_EQ(markedWhenFirstHeard, 132);
    std::size_t committed = 0;
    for (std::size_t at = m_trace.text.find(":committed:"); at != std::string::npos;
         at = m_trace.text.find(":committed:", at + 1)) {
        ++committed;
    }
    EXPECT_EQ(committed, 132u);
    listener.DisconnectAll();
}

// A second registration, with any node, registers nothing, sends nothing and pushes nothing.
TEST_F(SuperPreviewValuesTest, ASecondRegistrationDoesNothing) {
    RegisterSuperPreviewValues(nullptr);
    const int32_t children = m_root->GetChildCount();
    static_cast<void>(
        LValueModifyMsgToReceiver(&Globals().GetHandler(0))
            .SendBool(LValueMsg::kFlagsProgrammatic, false, kValueFieldReferenceMarking));
    SetValue("o_graphics_force", 0);
    StoreFlippedSwitches(kPreviewBasePath);
    Globals().GetRegistryBasePath() = kPreviewBasePath;

    RegisterSuperPreviewValues(nullptr);
    RegisterSuperPreviewValues(m_root);
    EXPECT_EQ(m_root->GetChildCount(), children);
    EXPECT_FALSE(Live(0).HasReferenceMarking());
    EXPECT_EQ(ValueOf("o_graphics_force"), 0);
    EXPECT_TRUE(m_store->log.empty());
}

// Without a base path the registration pushes nothing: a value changed before it stays.
TEST_F(SuperPreviewValuesTest, RegistrationWithoutBasePathPushesNothing) {
    SetValue("o_graphics_force", 0);
    RegisterSuperPreviewValues(nullptr);
    EXPECT_EQ(ValueOf("o_graphics_force"), 0);
    EXPECT_TRUE(m_store->log.empty());
    SetValue("o_graphics_force", 2);
    ExpectDefaults(false);
}

// A base path set before the registration is only stored; the registration then sets every value
// to its default but the switches stored below it.
TEST_F(SuperPreviewValuesTest, BasePathBeforeRegistrationIsAppliedByIt) {
    StoreFlippedSwitches(kPreviewBasePath);
    SetValue("o_graphics_force", 0);
    SetSuperPreviewRegistryPath(kPreviewBasePath);
    EXPECT_STREQ(Globals().GetRegistryBasePath().CStr(), kPreviewBasePath);
    EXPECT_TRUE(m_store->log.empty());
    EXPECT_EQ(ValueOf("o_graphics_force"), 0);

    RegisterSuperPreviewValues(nullptr);
    ExpectDefaults(true);
}

// After the registration a new base path sets every value, the Advanced ones too, back to its
// default, except the switches stored below the new path; a path in other letter case is the
// same path, and an empty one is only stored.
TEST_F(SuperPreviewValuesTest, ANewBasePathResetsEveryValueButTheStoredSwitches) {
    RegisterSuperPreviewValues(nullptr);
    SetSuperPreviewRegistryPath("first\\Preview");
    StoreFlippedSwitches("second\\Preview");

    // The same path in other letter case: nothing happens, the stored text stays.
    const LSuperPreviewPars changed = MakeChangedPars();
    changed.PushToValues(LSuperPreviewPars::AllGroups);
    SetSuperPreviewRegistryPath("FIRST\\preview");
    EXPECT_STREQ(Globals().GetRegistryBasePath().CStr(), "first\\Preview");
    EXPECT_TRUE(m_store->log.empty());
    LSuperPreviewPars read;
    read.ReadFromValues();
    EXPECT_TRUE(DifferingRows(read, changed).empty());

    SetSuperPreviewRegistryPath("second\\Preview");
    ExpectDefaults(true);

    // A path whose key holds no switches still resets: the switches keep their defaults.
    changed.PushToValues(LSuperPreviewPars::AllGroups);
    SetSuperPreviewRegistryPath("third\\Preview");
    ExpectDefaults(false);

    // An empty path is stored, and nothing is pushed.
    changed.PushToValues(LSuperPreviewPars::AllGroups);
    m_store->log.clear();
    SetSuperPreviewRegistryPath("");
    EXPECT_TRUE(Globals().GetRegistryBasePath().IsEmpty());
    EXPECT_TRUE(m_store->log.empty());
    read.ReadFromValues();
    EXPECT_TRUE(DifferingRows(read, changed).empty());
}

} // namespace
