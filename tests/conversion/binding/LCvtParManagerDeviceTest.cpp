// The parameter manager's controller device (the stored name, the device dialog, the LD2000
// defaults that follow the device kind) and its settings files (saved and loaded stored groups,
// a hostile file, failures shown in a message box).

#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LLaserDeviceSelectorInterface.h"
#include "platform/win/LastError.h"
#include "system/files/LRegKey.h"
#include "tests/conversion/binding/CvtParManagerFixture.h"
#include "tests/conversion/binding/ScriptedDeviceSelector.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The rows whose default differs for the LD2000 output.
std::vector<std::size_t> LD2000Rows() {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        if (CvtParsTable[i].ld2000Value != CvtParsTable[i].defaultValue) {
            rows.push_back(i);
        }
    }
    return rows;
}

class LCvtParManagerDeviceTest : public CvtParManagerFixture {
protected:
    void SetUp() override {
        CvtParManagerFixture::SetUp();
        m_manager->SetDeviceSelector(&m_selector);
    }

    static void StoreDevice(const char* name) {
        LRegKey key(LCvtParManager::kDeviceKey, true);
        ASSERT_TRUE(key.WriteString(LCvtParManager::kDeviceValue, name));
    }

    static std::optional<std::string> StoredDevice() {
        LRegKey key(LCvtParManager::kDeviceKey, false);
        XAString<char> name;
        if (!key.ReadString(LCvtParManager::kDeviceValue, &name)) {
            return std::nullopt;
        }
        return std::string(name.CStr());
    }

    /// Publishes `name` as the device.
    void PublishDevice(const char* name) {
        LCvtPars pars(m_manager->GetWorkingRecord());
        pars.o_zdv_addr_or_name = name;
        m_manager->PublishRecord(pars);
    }

    std::string PublishedDevice() { return Published().o_zdv_addr_or_name.CStr(); }

    ScriptedDeviceSelector m_selector;
};

// What the registry holds when the manager first registers, and the device that is then
// published.
struct StoredDeviceCase {
    const char* name;
    const char* stored; // null: nothing stored
    bool ld2000;
};

void PrintTo(const StoredDeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class LCvtParManagerStoredDeviceTest : public LCvtParManagerDeviceTest,
                                       public ::testing::WithParamInterface<StoredDeviceCase> {};

// The first registration publishes the stored device; an LD2000 name brings the LD2000 defaults
// into every set, the reference and the published values.
TEST_P(LCvtParManagerStoredDeviceTest, RegistrationPublishesTheStoredDevice) {
    const StoredDeviceCase& c = GetParam();
    const std::vector<std::size_t> rows = LD2000Rows();
    ASSERT_EQ(rows.size(), 5u);
    if (c.stored != nullptr) {
        StoreDevice(c.stored);
    }
    const std::string device = c.stored != nullptr ? c.stored : "";
    m_manager->EnsureRegistered();
    EXPECT_EQ(PublishedDevice(), device);
    EXPECT_EQ(m_manager->GetWorkingRecord().o_zdv_addr_or_name, device.c_str());
    for (const std::size_t i : rows) {
        SCOPED_TRACE(CvtParsTable[i].name);
        const double expected =
            c.ld2000 ? CvtParsTable[i].ld2000Value : CvtParsTable[i].defaultValue;
        const auto name = CvtParsTable[i].name;
        EXPECT_EQ(Live(name), expected);
        EXPECT_EQ(Live(name, kValueFieldReference), expected);
        for (const int32_t set : {0, 1}) {
            EXPECT_EQ(NumberOf(m_manager->GetDefaultSet(set), name), expected);
            EXPECT_EQ(NumberOf(m_manager->GetUserSet(set), name), expected);
        }
    }
    EXPECT_TRUE(m_display.calls.empty());
}

const StoredDeviceCase kStoredDeviceCases[] = {
    {"nothing", nullptr, false},
    {"network", "Laser1", false},
    {"ld2000", "ld2000", true},
};

INSTANTIATE_TEST_SUITE_P(Stored, LCvtParManagerStoredDeviceTest,
                         ::testing::ValuesIn(kStoredDeviceCases),
                         [](const ::testing::TestParamInfo<StoredDeviceCase>& info) {
                             return std::string(info.param.name);
                         });

// With a device named, ChooseDevice (false) answers at once; forced, it always asks.
TEST_F(LCvtParManagerDeviceTest, ChooseDeviceAsksOnlyWhenNeeded) {
    m_manager->EnsureRegistered();
    m_selector.confirm = false;
    EXPECT_FALSE(m_manager->ChooseDevice(false));
    EXPECT_EQ(m_selector.calls, 1);

    PublishDevice("Laser1");
    EXPECT_TRUE(m_manager->ChooseDevice(false));
    EXPECT_EQ(m_selector.calls, 1);
    EXPECT_FALSE(m_manager->ChooseDevice(true));
    EXPECT_EQ(m_selector.calls, 2);
}

// The registry before the choice, the user's answer, and what follows.
struct DeviceChoiceCase {
    const char* name;
    const char* stored; // null: nothing stored
    const char* answer;
    bool answerRemember;
    bool shownRemember;
    const char* storedAfter;
    bool result;
};

void PrintTo(const DeviceChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class LCvtParManagerDeviceChoiceTest : public LCvtParManagerDeviceTest,
                                       public ::testing::WithParamInterface<DeviceChoiceCase> {};

// The dialog opens over the owner window with the current name, the LD2000 option off, and
// remember on when nothing is stored or the stored name is the current one but for case. The
// choice is published, and stored when remember is left on.
TEST_P(LCvtParManagerDeviceChoiceTest, OffersRememberAndStoresTheChoice) {
    const DeviceChoiceCase& c = GetParam();
    if (c.stored != nullptr) {
        StoreDevice(c.stored);
    }
    m_manager->EnsureRegistered();
    PublishDevice("Laser1");
    const HWND owner = reinterpret_cast<HWND>(0x1230);
    m_manager->SetOwnerWindow(owner);
    m_selector.answerName = c.answer;
    m_selector.answerRemember = c.answerRemember;

    EXPECT_EQ(m_manager->ChooseDevice(true), c.result);
    EXPECT_EQ(m_selector.calls, 1);
    EXPECT_EQ(m_selector.shownParent, owner);
    EXPECT_EQ(m_selector.shownName, "Laser1");
    EXPECT_EQ(m_selector.shownRemember, c.shownRemember);
    EXPECT_FALSE(m_selector.offeredLD2000);
    EXPECT_EQ(StoredDevice(), std::optional<std::string>(c.storedAfter));
    EXPECT_EQ(PublishedDevice(), c.answer);
    EXPECT_EQ(m_manager->GetWorkingRecord().o_zdv_addr_or_name, c.answer);
}

const DeviceChoiceCase kDeviceChoiceCases[] = {
    {"case_only_remembered", "LASER1", "Laser2", true, true, "Laser2", true},
    {"case_only_not_remembered", "LASER1", "Laser2", false, true, "LASER1", true},
    {"other_stored", "Laser7", "Laser2", false, false, "Laser7", true},
    {"other_stored_remembered", "Laser7", "Laser2", true, false, "Laser2", true},
    {"nothing_stored", nullptr, "Laser2", true, true, "Laser2", true},
    {"no_device_chosen", nullptr, "", true, true, "", false},
};

INSTANTIATE_TEST_SUITE_P(Choices, LCvtParManagerDeviceChoiceTest,
                         ::testing::ValuesIn(kDeviceChoiceCases),
                         [](const ::testing::TestParamInfo<DeviceChoiceCase>& info) {
                             return std::string(info.param.name);
                         });

// A cancelled dialog, or none at all, changes nothing and stores nothing.
TEST_F(LCvtParManagerDeviceTest, CancelledChoiceChangesNothing) {
    StoreDevice("Laser7");
    m_manager->EnsureRegistered();
    PublishDevice("Laser1");
    Listen("Converter", "C");
    m_selector.confirm = false;
    EXPECT_FALSE(m_manager->ChooseDevice(true));
    EXPECT_EQ(m_selector.calls, 1);

    m_manager->SetDeviceSelector(nullptr);
    EXPECT_FALSE(m_manager->ChooseDevice(true));
    EXPECT_EQ(m_selector.calls, 1);

    EXPECT_EQ(StoredDevice(), std::optional<std::string>("Laser7"));
    EXPECT_EQ(PublishedDevice(), "Laser1");
    EXPECT_EQ(m_trace.text, "");
}

// Choosing the LD2000 output after a network device: every field of every set still at the
// network defaults takes the LD2000 defaults, and the reference follows for the active set;
// fields the user changed stay. Back to a network device the other way round; from one network
// device to another nothing is merged.
TEST_F(LCvtParManagerDeviceTest, DeviceKindMovesTheDefaults) {
    const std::vector<std::size_t> rows = LD2000Rows();
    m_manager->EnsureRegistered();
    PublishDevice("Laser1");
    // The user's own value in set 0 for the first of those fields.
    const auto changedName = CvtParsTable[rows[0]].name;
    const double changed = CvtParsTable[rows[0]].defaultValue + 1;
    LCvtPars pars(m_manager->GetWorkingRecord());
    SetNumber(pars, changedName, changed);
    m_manager->PublishRecord(pars);

    struct Case {
        const char* device;
        bool ld2000;
    };
    for (const Case& c : {Case{"LD2000", true}, Case{"Laser2", false}}) {
        SCOPED_TRACE(c.device);
        m_selector.answerName = c.device;
        EXPECT_TRUE(m_manager->ChooseDevice(true));
        for (const std::size_t i : rows) {
            SCOPED_TRACE(CvtParsTable[i].name);
            const auto name = CvtParsTable[i].name;
            const double expected =
                c.ld2000 ? CvtParsTable[i].ld2000Value : CvtParsTable[i].defaultValue;
            EXPECT_EQ(Live(name), i == rows[0] ? changed : expected);
            EXPECT_EQ(Live(name, kValueFieldReference), expected);
            EXPECT_EQ(NumberOf(*m_reference, name), expected);
            for (const int32_t set : {0, 1}) {
                EXPECT_EQ(NumberOf(m_manager->GetDefaultSet(set), name), expected);
            }
            EXPECT_EQ(NumberOf(m_manager->GetUserSet(1), name), expected);
        }
    }

    // One network device after another: the device is published, nothing else moves.
    const LCvtPars defaults0 = m_manager->GetDefaultSet(0);
    Listen("Converter", "C");
    m_selector.answerName = "Laser3";
    EXPECT_TRUE(m_manager->ChooseDevice(true));
    EXPECT_EQ(m_trace.text, "C:changing:-:10400 C:committed:-:10400");
    EXPECT_TRUE(DifferingRows(m_manager->GetDefaultSet(0), defaults0).empty());
    EXPECT_EQ(PublishedDevice(), "Laser3");
}

class LCvtParManagerSettingsFileTest : public LCvtParManagerDeviceTest {
protected:
    std::string PathOf(const char* name) const { return m_temp.PathOf(name); }

    TempFolder m_temp;
    ScriptedResponder m_boxes{IDOK, IDOK, IDOK, IDOK};
    ScopedResponder m_responder{m_boxes};
};

// Save then load: the file holds the stored groups of the working record (2789 bytes); loading
// it in another session brings those back and keeps the session's device, viewport switches,
// output folder and o_display_zdv_color, the index and the reference. One redraw, no box.
TEST_F(LCvtParManagerSettingsFileTest, SaveThenLoadKeepsTheSession) {
    m_manager->EnsureRegistered();
    m_manager->PublishRecord(MakeChangedPars(1, CvtParChange::InRange));
    const LCvtPars saved = m_manager->GetWorkingRecord();
    const std::string path = PathOf("sets/show.kfx");
    EXPECT_TRUE(m_manager->SaveSettingsFile(path.c_str()));
    EXPECT_EQ(std::filesystem::file_size(path), 2789u);

    m_manager->ResetAllSets(true);
    m_manager->SelectSet(1);
    LCvtPars session(m_manager->GetWorkingRecord());
    session.o_zdv_addr_or_name = "Laser9";
    session.o_dest_dir = "Shows";
    session.o_max_interactive_rendering = false;
    m_manager->PublishRecord(session);
    const LCvtPars before = m_manager->GetWorkingRecord();
    m_display.calls.clear();

    EXPECT_TRUE(m_manager->LoadSettingsFile(path.c_str()));
    LCvtPars expected(before);
    expected.Assign(saved, LCvtPars::StoredGroups);
    expected.o_display_zdv_color = before.o_display_zdv_color;
    EXPECT_EQ(NamesOf(DifferingRows(Published(), expected)), "");
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), expected)), "");
    EXPECT_EQ(m_manager->GetActiveSetIndex(), 1);
    EXPECT_EQ(NamesOf(DifferingRows(*m_reference, m_manager->GetDefaultSet(1))), "");
    EXPECT_EQ(m_display.calls, std::vector<std::string>{"1,0,0"});
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// A settings file that carries every parameter (written with all groups) at values out of their
// ranges cannot change the device, the output paths or the viewport switches; its stored values
// are cleaned into the published ranges.
TEST_F(LCvtParManagerSettingsFileTest, HostileFileReachesNoUnstoredParameter) {
    m_manager->EnsureRegistered();
    PublishDevice("Laser1");
    const LCvtPars before = m_manager->GetWorkingRecord();
    LCvtPars hostile = MakeChangedPars(3);
    hostile.o_zdv_addr_or_name = "10.6.6.6";
    hostile.o_dest_dir = "..\\..\\etc";
    hostile.o_max_interactive_rendering = true;
    hostile.o_scp_additional = 100000;
    const std::string path = PathOf("hostile.kfx");
    ASSERT_FALSE(hostile.SaveToFile(path.c_str(), LCvtPars::AllGroups).IsError());

    EXPECT_TRUE(m_manager->LoadSettingsFile(path.c_str()));
    const LCvtPars now = Published();
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        if (!IsCvtParSelected(CvtParsTable[i].group, LCvtPars::StoredGroups)) {
            SCOPED_TRACE(CvtParsTable[i].name);
            EXPECT_TRUE(SameValue(now, before, i));
        }
    }
    EXPECT_EQ(now.o_zdv_addr_or_name, "Laser1");
    EXPECT_EQ(now.o_scp_additional, 4096);
    EXPECT_EQ(NamesOf(DifferingRows(m_manager->GetWorkingRecord(), now)), "");
}

// A file that cannot be loaded or saved shows the file as the user reads it and the error's own
// text under it in a box titled for the operation, returns false and publishes nothing.
TEST_F(LCvtParManagerSettingsFileTest, FailuresShowTheirErrorAndChangeNothing) {
    m_manager->EnsureRegistered();
    // A file of a newer writer: a pair no reader of version 2 takes, then the end marker.
    std::ofstream(PathOf("newer.kfx"), std::ios::binary)
        << std::string("\x09\x09\x00", 3) << std::string(16, '\0');
    // Files that are none, whatever their first two bytes name: the reading's failure is said.
    std::ofstream(PathOf("cut.kfx"), std::ios::binary) << "\x02\x01\x01";
    std::ofstream(PathOf("newer-cut.kfx"), std::ios::binary) << "\x09\x09";
    std::ofstream(PathOf("garbage.kfx"), std::ios::binary) << "garbage";
    std::ofstream(PathOf("file"), std::ios::binary) << "not a folder";
    // A reason of the system's in the C library's words.
    CError notFound("No such file or directory\r\n", 0);
    struct Case {
        const char* name;
        bool save;
        std::string path;
        std::string text; // empty: any
    };
    const Case cases[] = {
        {"missing", false, PathOf("none.kfx"), notFound.GetErrorText().CStr()},
        {"newer format", false, PathOf("newer.kfx"), "Cannot handle incompatible (newer) format!"},
        {"cut short", false, PathOf("cut.kfx"), "End of file!"},
        {"a newer pair and nothing after it", false, PathOf("newer-cut.kfx"), "End of file!"},
        {"seven bytes of text", false, PathOf("garbage.kfx"), "Format error!"},
        {"into a file", true, PathOf("file/show.kfx"), ""},
    };
    Listen("Converter", "C");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t shown = m_boxes.Boxes().size();
        EXPECT_FALSE(c.save ? m_manager->SaveSettingsFile(c.path.c_str())
                            : m_manager->LoadSettingsFile(c.path.c_str()));
        const std::vector<ScriptedResponder::Box> boxes = m_boxes.Boxes();
        ASSERT_EQ(boxes.size(), shown + 1);
        EXPECT_EQ(boxes.back().caption,
                  c.save ? "Save vorPane max Settings" : "Load vorPane max Settings");
        EXPECT_EQ(boxes.back().type, MB_OK | MB_ICONERROR);
        const std::string named = c.path + "\n\n";
        if (!c.text.empty()) {
            EXPECT_EQ(boxes.back().text, named + c.text);
        } else {
            EXPECT_TRUE(boxes.back().text.starts_with(named)) << boxes.back().text;
            EXPECT_GT(boxes.back().text.size(), named.size());
        }
    }
    EXPECT_EQ(m_trace.text, "");
    EXPECT_TRUE(m_display.calls.empty());
}

} // namespace
