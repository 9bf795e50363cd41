#pragma once

// A fixture for the tests of the published conversion parameters: a reference record and a
// handler set built for each test (installed, since no other set exists in a test program), and
// records whose every parameter differs from its default while staying inside its range, so that
// they survive the trip through the published values unchanged.

#include "conversion/binding/LCvtParHandlers.h"
#include "conversion/record/LCvtPars.h"
#include "tests/conversion/record/CvtParsTesting.h"
#include "tests/support/ValueTrace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

/// A record in which every parameter differs from its default and lies inside its range.
inline LCvtPars MakeChangedParsInRange(int32_t salt = 1) {
    return MakeChangedPars(salt, CvtParChange::InRange);
}

class CvtParHandlersFixture : public ValueFixture {
protected:
    void SetUp() override {
        ValueFixture::SetUp();
        m_handlers = std::make_unique<LCvtParHandlers>(m_reference);
        ASSERT_TRUE(m_handlers->IsInstalled());
    }

    // The handlers leave the registry before the fixture checks it.
    void TearDown() override {
        m_handlers.reset();
        ValueFixture::TearDown();
    }

    /// The handler of the parameter `name`.
    LValueHandler& HandlerOf(std::string_view name) {
        return m_handlers->GetHandler(static_cast<int32_t>(RowOf(name)));
    }

    LCvtPars m_reference;
    std::unique_ptr<LCvtParHandlers> m_handlers;
};
