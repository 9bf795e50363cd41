// The transfers between the conversion parameter record and its published values.

#include "conversion/binding/LCvtParsTransfer.h"

#include "conversion/binding/CvtParPath.h"
#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/record/LCvtPars.h"
#include "system/messages/LMsgRegistryRef.h"
#include "system/values/LValueChangeBatch.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/conversion/binding/CvtParHandlersFixture.h"
#include "tests/support/ValueFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

class LCvtParsTransferTest : public CvtParHandlersFixture {
protected:
    /// The rows of the record read back from the handlers that differ from `expected`.
    std::vector<std::size_t> DifferingFromHandlers(const LCvtPars& expected) {
        LCvtPars read;
        EXPECT_TRUE(LCvtParsTransfer::ReadFromHandlers(read, LCvtPars::AllGroups));
        return DifferingRows(read, expected);
    }

    /// True when row `i`'s handler holds the row of `pars` in value field `field`.
    bool HandlerHolds(const LCvtPars& pars, std::size_t i, int32_t field) {
        const LValue& value = m_handlers->GetHandler(static_cast<int32_t>(i)).GetLiveValue();
        const CvtParField& f = CvtParFields[i];
        switch (CvtParsTable[i].kind) {
        case CvtParKind::Bool:
            return value.GetIntValue(field) == (pars.*f.boolField ? 1 : 0);
        case CvtParKind::Int:
            return value.GetIntValue(field) == pars.*f.intField;
        case CvtParKind::Double:
            return value.GetDoubleValue(field) == pars.*f.doubleField;
        case CvtParKind::String:
            return value.GetTextValue(field) == pars.*f.stringField;
        }
        return false;
    }
};

// Before any transfer the handlers hold the record defaults; a record written to them and read
// back is Equals to it, parameter by parameter and exactly.
TEST_F(LCvtParsTransferTest, RecordWrittenAndReadBackIsEqual) {
    LCvtPars defaults;
    defaults.SetDefaults(LCvtPars::AllGroups, 0);
    EXPECT_TRUE(DifferingFromHandlers(defaults).empty());

    for (const int32_t salt : {1, 2}) {
        SCOPED_TRACE(salt);
        const LCvtPars changed = MakeChangedParsInRange(salt);
        ASSERT_EQ(DifferingRows(changed, defaults).size(), CvtParsTable.size());
        ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(changed, LCvtPars::AllGroups, kProgrammatic));
        LCvtPars read;
        ASSERT_TRUE(LCvtParsTransfer::ReadFromHandlers(read, LCvtPars::AllGroups));
        EXPECT_TRUE(read.Equals(changed, LCvtPars::AllGroups));
        EXPECT_TRUE(DifferingRows(read, changed).empty());
    }
    // Flags travel as the integers 0 and 1.
    EXPECT_EQ(HandlerOf("o_max_interactive_rendering").GetLiveValue().GetIntValue(1), 1);
    EXPECT_EQ(HandlerOf("o_max_display_in_views").GetLiveValue().GetIntValue(1), 0);
    // The current values changed, the references did not.
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        SCOPED_TRACE(CvtParsTable[i].name);
        EXPECT_TRUE(HandlerHolds(defaults, i, kValueFieldReference));
    }
}

// Each transfer acts on exactly the parameters its mask selects.
TEST_F(LCvtParsTransferTest, MasksSelectTheirGroups) {
    struct Case {
        const char* name;
        uint32_t mask;
        std::size_t count;
    };
    static const Case cases[] = {
        {"no group", 0, 0},
        {"all groups", LCvtPars::AllGroups, 356},
        {"stored groups", LCvtPars::StoredGroups, 300},
        {"host group with its excluded part", 0x10, 23},
        {"conversion group without import", 0x10001, 190},
    };
    const LCvtPars defaults;
    const LCvtPars changed = MakeChangedParsInRange();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            LCvtParsTransfer::WriteToHandlers(defaults, LCvtPars::AllGroups, kProgrammatic));
        ASSERT_TRUE(LCvtParsTransfer::SetAsReference(defaults, LCvtPars::AllGroups, kProgrammatic));

        // Written: the selected rows of the handlers change.
        ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(changed, c.mask, kProgrammatic));
        const std::vector<std::size_t> written = DifferingFromHandlers(defaults);
        EXPECT_EQ(written.size(), c.count);
        EXPECT_EQ(CountSelected(written, c.mask), c.count);

        // Read: with every handler changed, the selected rows of the record change.
        ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(changed, LCvtPars::AllGroups, kProgrammatic));
        LCvtPars read;
        ASSERT_TRUE(LCvtParsTransfer::ReadFromHandlers(read, c.mask));
        const std::vector<std::size_t> readRows = DifferingRows(read, defaults);
        EXPECT_EQ(readRows.size(), c.count);
        EXPECT_EQ(CountSelected(readRows, c.mask), c.count);

        // Made the reference: the selected rows of the reference record and of the handlers'
        // reference values change, the others keep the old reference.
        ASSERT_TRUE(LCvtParsTransfer::SetAsReference(changed, c.mask, kProgrammatic));
        const std::vector<std::size_t> referenced = DifferingRows(m_reference, defaults);
        EXPECT_EQ(referenced.size(), c.count);
        EXPECT_EQ(CountSelected(referenced, c.mask), c.count);
        for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
            SCOPED_TRACE(CvtParsTable[i].name);
            EXPECT_TRUE(HandlerHolds(m_reference, i, kValueFieldReference));
        }
    }
}

// A write is one transaction: listeners at "Converter" and at single parameters each hear one
// changing notification, all before the first committed one, with the write's flags; a mask
// that selects nothing touches nobody.
TEST_F(LCvtParsTransferTest, WriteIsHeardAsOneTransaction) {
    RegisterCvtParHandlers(nullptr);
    const char* const paths[] = {"Converter", "Converter.scale", "Converter.smart.interpolate",
                                 "Converter.dest.dir"};
    std::vector<std::unique_ptr<TraceListener>> listeners;
    std::vector<std::unique_ptr<LMsgRegistryFromRef>> refs;
    for (const char* path : paths) {
        listeners.push_back(std::make_unique<TraceListener>(path, &m_trace));
        refs.push_back(std::make_unique<LMsgRegistryFromRef>());
        ASSERT_TRUE(refs.back()->Connect(listeners.back().get(), path, nullptr));
    }

    ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(MakeChangedParsInRange(), 0, kProgrammatic));
    EXPECT_EQ(m_trace.text, "");

    ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(MakeChangedParsInRange(), LCvtPars::AllGroups,
                                                  kProgrammatic));
    std::istringstream events(m_trace.text);
    std::string event;
    int changing = 0;
    int committed = 0;
    while (events >> event) {
        SCOPED_TRACE(event);
        EXPECT_NE(event.find(":10400"), std::string::npos);
        if (event.find(":changing:") != std::string::npos) {
            EXPECT_EQ(committed, 0);
            ++changing;
        } else {
            EXPECT_NE(event.find(":committed:"), std::string::npos);
            ++committed;
        }
    }
    EXPECT_EQ(changing, 4);
    EXPECT_EQ(committed, 4);
}

// Inside a running transaction a write joins it: the handlers read as before until the outer
// transaction ends, and then hold the record.
TEST_F(LCvtParsTransferTest, ReadDuringATransactionGivesTheCommittedValues) {
    const LCvtPars defaults;
    const LCvtPars changed = MakeChangedParsInRange();
    {
        const LValueChangeBatch outer(kProgrammatic);
        ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(changed, LCvtPars::AllGroups, kProgrammatic));
        EXPECT_TRUE(DifferingFromHandlers(defaults).empty());
        EXPECT_TRUE(HandlerOf("o_scale").HasPending());
    }
    EXPECT_TRUE(DifferingFromHandlers(changed).empty());
}

// After SetAsReference the current values are unchanged, the reference record and the
// handlers' reference values hold the new reference, and a marked parameter is at its
// reference exactly when its current value equals the new reference.
TEST_F(LCvtParsTransferTest, SetAsReferenceMovesTheReferenceMarks) {
    RegisterCvtParHandlers(nullptr);
    const LCvtPars current = MakeChangedParsInRange(1);
    ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(current, LCvtPars::AllGroups, kProgrammatic));
    // The new reference: the current values in even rows, other values in odd rows.
    LCvtPars reference = MakeChangedParsInRange(2);
    for (std::size_t i = 0; i < CvtParsTable.size(); i += 2) {
        ChangeRow(reference, i, 1, CvtParChange::InRange);
    }
    ASSERT_TRUE(LCvtParsTransfer::SetAsReference(reference, LCvtPars::AllGroups, kProgrammatic));

    EXPECT_TRUE(DifferingFromHandlers(current).empty());
    EXPECT_TRUE(DifferingRows(m_reference, reference).empty());
    int32_t atReference = 0;
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        SCOPED_TRACE(par.name);
        EXPECT_TRUE(HandlerHolds(reference, i, kValueFieldReference));
        const bool marked = IsCvtParSelected(par.group, LCvtPars::StoredGroups);
        const bool expected = marked && SameValue(current, reference, i);
        const bool at = m_handlers->GetHandler(static_cast<int32_t>(i))
                            .GetLiveValue()
                            .IsAtReference(kValueFieldCurrent);
        EXPECT_EQ(at, expected);
        atReference += at ? 1 : 0;
    }
    EXPECT_GT(atReference, 100);
}

// Values a published parameter cannot hold are cleaned through the table (as
// LCvtPars::CleanToTable cleans them) before they reach a handler or the reference record; the
// record sent keeps its values.
TEST_F(LCvtParsTransferTest, OutsideValuesAreCleanedThroughTheTable) {
    const LCvtPars outside = MakeParsOutsideTheTable();
    LCvtPars cleaned = outside;
    ASSERT_EQ(cleaned.CleanToTable(LCvtPars::AllGroups), 9);

    ASSERT_TRUE(LCvtParsTransfer::WriteToHandlers(outside, LCvtPars::AllGroups, kProgrammatic));
    EXPECT_TRUE(DifferingFromHandlers(cleaned).empty());
    ASSERT_TRUE(LCvtParsTransfer::SetAsReference(outside, LCvtPars::AllGroups, kProgrammatic));
    EXPECT_TRUE(DifferingRows(m_reference, cleaned).empty());
    for (std::size_t i = 0; i < CvtParsTable.size(); ++i) {
        SCOPED_TRACE(CvtParsTable[i].name);
        EXPECT_TRUE(HandlerHolds(cleaned, i, kValueFieldReference));
    }
    EXPECT_TRUE(DifferingRows(outside, MakeParsOutsideTheTable()).empty());
}

} // namespace
