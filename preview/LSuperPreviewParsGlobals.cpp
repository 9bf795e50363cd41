/*
 * Builds one value handler per table row inside the object's own slots and keeps a base-class
 * pointer to each, so callers reach the three handler types alike. The constructor publishes the
 * object through a file-level pointer as its last step and the destructor withdraws it first, so
 * Get() does not hand out a partly built one.
 */
#include "preview/LSuperPreviewParsGlobals.h"

#include "system/base/SaturatingCast.h"
#include "system/values/LValueHandler.h"

#include <cassert>

namespace {

// The object Get() returns; null while none exists. Constant-initialised, so it is set before
// any global of the program is built.
LSuperPreviewParsGlobals* s_current = nullptr;

} // namespace

LSuperPreviewParsGlobals::LSuperPreviewParsGlobals() noexcept {
    assert(s_current == nullptr && "the preview parameter globals exist twice");
    // The reference record, the base path and the flag are built (members 1 to 3); the handlers
    // follow in table order.
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const SuperPreviewParInfo& par = SuperPreviewParsTable[i];
        HandlerSlot& slot = m_slots[i];
        switch (par.kind) {
        case SuperPreviewParKind::Bool:
        case SuperPreviewParKind::Int:
            // Bools share the integer handler: a default of true gives value 1, range 0 to 1, step
            // 0.1. The pointer aims into the slot, so it holds only until the slot's content is
            // replaced.
            m_handlers[i] = &slot.emplace<IntHandler>(
                LValueInt(SaturateToInt32(par.defaultValue), SaturateToInt32(par.minimum),
                          SaturateToInt32(par.maximum), par.step, 0.0, false, true));
            break;
        case SuperPreviewParKind::Float:
            m_handlers[i] = &slot.emplace<FloatHandler>(
                LValueDoubleFmt1(par.defaultValue, par.minimum, par.maximum, par.step, 0.0,
                                 par.intDigits, par.decDigits, par.fixed));
            break;
        case SuperPreviewParKind::String:
            m_handlers[i] =
                &slot.emplace<StringHandler>(LValueString(nullptr, par.maxLength, false, true));
            break;
        }
    }
    s_current = this;
}

LSuperPreviewParsGlobals::~LSuperPreviewParsGlobals() {
    s_current = nullptr;
    // The test compares before it decrements, so the unsigned index starts at 132 and the body
    // sees 131 down to 0.
    for (std::size_t i = m_slots.size(); i-- > 0;) {
        // Cleared before the handler dies, so no pointer to a destroyed handler remains.
        m_handlers[i] = nullptr;
        m_slots[i].emplace<std::monostate>();
    }
}

bool LSuperPreviewParsGlobals::Exists() noexcept {
    return s_current != nullptr;
}

LSuperPreviewParsGlobals& LSuperPreviewParsGlobals::Get() noexcept {
    assert(s_current != nullptr && "the preview parameter globals do not exist");
    return *s_current;
}

LValueHandler& LSuperPreviewParsGlobals::GetHandler(std::size_t index) noexcept {
    // The bound is tested first, which keeps the null test inside the array.
    assert(index < m_handlers.size() && m_handlers[index] != nullptr);
    return *m_handlers[index];
}
