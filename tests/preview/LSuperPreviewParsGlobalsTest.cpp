#include "preview/LSuperPreviewParsGlobals.h"

#include "system/base/DoublesEqual.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/values/LValueModifyMsg.h"
#include "tests/preview/SuperPreviewParsTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace {

using LSuperPreviewParsGlobalsTest = SuperPreviewValuesFixture;

// Each handler holds its row: the default as current and reference value, the range, the step
// per movement unit with a hundredth of it as fine step, the format or the length, marking off
// and enabled.
TEST_F(LSuperPreviewParsGlobalsTest, HandlersStartAtTheirRows) {
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const SuperPreviewParInfo& par = SuperPreviewParsTable[i];
        SCOPED_TRACE(par.name);
        const LValue& value = Live(i);
        EXPECT_TRUE(ValueAtDefault(value, kValueFieldCurrent, i));
        EXPECT_TRUE(ValueAtDefault(value, kValueFieldReference, i));
        EXPECT_FALSE(value.HasReferenceMarking());
        EXPECT_TRUE(value.IsEnabled());
        switch (par.kind) {
        case SuperPreviewParKind::Bool:
        case SuperPreviewParKind::Int:
            EXPECT_EQ(typeid(value), typeid(LValueInt));
            break;
        case SuperPreviewParKind::Float: {
            ASSERT_EQ(typeid(value), typeid(LValueDoubleFmt1));
            const auto& format = static_cast<const LValueDoubleFmt1&>(value);
            EXPECT_EQ(format.GetIntDigits(), par.intDigits);
            EXPECT_EQ(format.GetDecDigits(), par.decDigits);
            EXPECT_EQ(format.GetWidthLimit(), par.fixed);
            break;
        }
        case SuperPreviewParKind::String:
            EXPECT_EQ(typeid(value), typeid(LValueString));
            EXPECT_EQ(value.GetIntValue(kValueFieldMaximum), 255);
            continue;
        }
        EXPECT_EQ(NumberOf(value, kValueFieldMinimum), par.minimum);
        EXPECT_EQ(NumberOf(value, kValueFieldMaximum), par.maximum);
        EXPECT_EQ(value.GetDoubleValue(kValueFieldStep), par.step / kValueUnitsPerStep);
        EXPECT_DOUBLE_EQ(value.GetDoubleValue(kValueFieldFineStep),
                         par.step / kValueUnitsPerStep / 100);
    }
}

// A fresh record holds every default as its published value holds it: floats as the nearest
// single-precision number, which equals the value's double within the comparison's tolerance.
TEST_F(LSuperPreviewParsGlobalsTest, FreshRecordsHoldThePublishedDefaults) {
    const LSuperPreviewPars fresh;
    std::size_t inexact = 0;
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const SuperPreviewParInfo& par = SuperPreviewParsTable[i];
        SCOPED_TRACE(par.name);
        if (par.kind != SuperPreviewParKind::Float) {
            EXPECT_TRUE(ValueHoldsRow(Live(i), kValueFieldCurrent, fresh, i));
            continue;
        }
        const float field = fresh.*SuperPreviewParFields[i].floatField;
        EXPECT_EQ(field, static_cast<float>(par.defaultValue));
        EXPECT_TRUE(DoublesEqual(field, Live(i).GetDoubleValue(kValueFieldCurrent)));
        inexact += static_cast<double>(field) != par.defaultValue ? 1 : 0;
    }
    // 0.3, 0.05, 29.12, 0.85, 1.05, 1.11, 0.97, 1.4 and 0.0002.
    EXPECT_EQ(inexact, 9u);
    EXPECT_NE(static_cast<double>(fresh.o_fog_rot), 29.12);
    EXPECT_EQ(fresh.o_fog_rot, 29.12f);
    EXPECT_EQ(fresh.o_fog_cloud_mix, 0.3f);

    // Read back from the values, the record is the same bit for bit.
    LSuperPreviewPars read = MakeChangedPars();
    read.ReadFromValues();
    EXPECT_TRUE(DifferingRows(read, fresh).empty());

    // The global reference record starts as a fresh record.
    static const uint32_t masks[] = {0, 0x1, 0x10, 0xffff, 0x2ffff, 0xffffffff};
    for (const uint32_t mask : masks) {
        EXPECT_TRUE(fresh.Equals(m_globals.GetReference(), mask));
    }
    EXPECT_TRUE(DifferingRows(m_globals.GetReference(), fresh).empty());
    EXPECT_TRUE(m_globals.GetRegistryBasePath().IsEmpty());
}

// A receiver that records the sources that disconnect it, in order.
class DisconnectLog : public LMsgReceiverMS {
public:
    bool Receive(LMsg&) override { return false; }
    void OnDisconnect(LMsgSourceInterface* source) override {
        order.push_back(source);
        LMsgReceiverMS::OnDisconnect(source);
    }

    std::vector<LMsgSourceInterface*> order;
};

// The object is the one Get() returns while it lives, and it takes its handlers down from the
// last row to the first, each disconnecting its listeners.
TEST(LSuperPreviewParsGlobalsLifeTest, HandlersGoInReverseRowOrder) {
    DisconnectLog log;
    std::vector<LMsgSourceInterface*> handlers;
    {
        LSuperPreviewParsGlobals globals;
        EXPECT_EQ(&LSuperPreviewParsGlobals::Get(), &globals);
        for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
            LValueHandler& handler = globals.GetHandler(i);
            handlers.push_back(&handler);
            ASSERT_TRUE(handler.Connect(&log, 0));
        }
    }
    std::reverse(handlers.begin(), handlers.end());
    EXPECT_EQ(log.order, handlers);
    EXPECT_EQ(log.GetSourceCount(), 0);
}

} // namespace
