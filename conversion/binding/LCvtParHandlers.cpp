#include "conversion/binding/LCvtParHandlers.h"

#include "conversion/LCvtPars.h"
#include "conversion/binding/CvtParPath.h"
#include "system/base/XAString.h"
#include "system/values/LValueModifyMsg.h"
#include "system/values/LValueModifyMsgTo.h"

#include <cstddef>

namespace {

// The arguments every conversion parameter's value shares.
constexpr double kFineStep = 0.0; // a hundredth of the step
constexpr bool kReferenceMarking = false;
constexpr bool kEnabled = true;
constexpr int32_t kWidthLimit = 0; // fixed notation off

// The index of every row's handler in the array of its handler class: flags and integers share
// the integer handlers, numbered together in record order.
constexpr std::array<int32_t, CvtParCount> MakeSlots() noexcept {
    std::array<int32_t, CvtParCount> slots{};
    int32_t ints = 0;
    int32_t doubles = 0;
    int32_t strings = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        switch (CvtParsTable[i].kind) {
        case CvtParKind::Bool:
        case CvtParKind::Int:
            slots[i] = ints++;
            break;
        case CvtParKind::Double:
            slots[i] = doubles++;
            break;
        case CvtParKind::String:
            slots[i] = strings++;
            break;
        }
    }
    return slots;
}

constexpr std::array<int32_t, CvtParCount> kSlots = MakeSlots();

// The installed set; written only by the constructor and destructor of LCvtParHandlers.
constinit LCvtParHandlers* g_installedHandlers = nullptr;

} // namespace

LCvtParHandlers::LCvtParHandlers(LCvtPars& reference,
                                 LCvtParRegistrationInterface* registrationListener) noexcept
    : m_reference(reference), m_registrationListener(registrationListener) {
    for (int32_t i = 0; i < CvtParCount; ++i) {
        Construct(i);
    }
    if (g_installedHandlers == nullptr) {
        g_installedHandlers = this;
    }
}

LCvtParHandlers::~LCvtParHandlers() {
    // Uninstalled first: nothing reaches the set through GetCvtParHandlers while its handlers
    // go, not even a listener told of a handler's disconnection.
    if (g_installedHandlers == this) {
        g_installedHandlers = nullptr;
    }
    for (int32_t i = CvtParCount - 1; i >= 0; --i) {
        Destroy(i);
    }
}

void LCvtParHandlers::Construct(int32_t index) noexcept {
    const CvtParInfo& par = CvtParsTable[static_cast<std::size_t>(index)];
    const auto slot = static_cast<std::size_t>(kSlots[static_cast<std::size_t>(index)]);
    LValueHandler* handler = nullptr;
    switch (par.kind) {
    case CvtParKind::Bool:
    case CvtParKind::Int:
        // The table holds whole numbers in these columns (checked in CvtParsTable.cpp).
        handler = &m_ints[slot].emplace(LValueInt(
            static_cast<int32_t>(par.defaultValue), static_cast<int32_t>(par.minimum),
            static_cast<int32_t>(par.maximum), par.step, kFineStep, kReferenceMarking, kEnabled));
        break;
    case CvtParKind::Double:
        handler = &m_doubles[slot].emplace(
            LValueDoubleFmt1(par.defaultValue, par.minimum, par.maximum, par.step, kFineStep,
                             par.intDigits, par.decDigits, kWidthLimit));
        break;
    case CvtParKind::String:
        // The default is a NUL-terminated literal.
        handler = &m_strings[slot].emplace(
            LValueString(par.text.data(), par.maxLength, kReferenceMarking, kEnabled));
        break;
    }
    m_byRow[static_cast<std::size_t>(index)] = handler;
}

void LCvtParHandlers::Destroy(int32_t index) noexcept {
    const auto slot = static_cast<std::size_t>(kSlots[static_cast<std::size_t>(index)]);
    m_byRow[static_cast<std::size_t>(index)] = nullptr;
    switch (CvtParsTable[static_cast<std::size_t>(index)].kind) {
    case CvtParKind::Bool:
    case CvtParKind::Int:
        m_ints[slot].reset();
        return;
    case CvtParKind::Double:
        m_doubles[slot].reset();
        return;
    case CvtParKind::String:
        m_strings[slot].reset();
        return;
    }
}

LValueHandler& LCvtParHandlers::GetHandler(int32_t index) noexcept {
    return *m_byRow[static_cast<std::size_t>(index)];
}

const LValueHandler& LCvtParHandlers::GetHandler(int32_t index) const noexcept {
    return *m_byRow[static_cast<std::size_t>(index)];
}

bool LCvtParHandlers::IsInstalled() const noexcept {
    return g_installedHandlers == this;
}

void LCvtParHandlers::Register(LMsgRegistryNode* node) {
    if (m_registered) {
        return;
    }
    // Marked first, so that a call from inside the steps below returns at once.
    m_registered = true;

    // Rows register in record order, so a path that lies above others (Converter.recombine)
    // finds its node already made as an intermediate segment of a longer path registered
    // before it (Converter.recombine.epsilon.master), and attaches to it.
    for (int32_t i = 0; i < CvtParCount; ++i) {
        const CvtParInfo& par = CvtParsTable[static_cast<std::size_t>(i)];
        const XAString<char> path =
            GetCvtParPath(XAString<char>(par.name.data(), static_cast<int32_t>(par.name.size())),
                          XAString<char>(GetCvtParTypeText(par.kind)));
        // An empty path (memory short) would name `node` itself: the handler stays unpublished.
        if (!path.IsEmpty()) {
            GetHandler(i).Register(path.CStr(), node);
        }
    }
    if (m_registrationListener != nullptr) {
        m_registrationListener->OnCvtParHandlersPublished();
    }
    MarkReferences(CvtParGroups::StoredGroups);
}

void LCvtParHandlers::MarkReferences(uint32_t mask) {
    for (int32_t i = 0; i < CvtParCount; ++i) {
        if (IsCvtParSelected(CvtParsTable[static_cast<std::size_t>(i)].group, mask)) {
            LValueModifyMsgToReceiver to(&GetHandler(i));
            static_cast<void>(
                to.SendBool(LValueMsg::kFlagsProgrammatic, true, kValueFieldReferenceMarking));
        }
    }
}

LCvtParHandlers* GetCvtParHandlers() noexcept {
    return g_installedHandlers;
}

void RegisterCvtParHandlers(LMsgRegistryNode* node) {
    if (LCvtParHandlers* handlers = GetCvtParHandlers(); handlers != nullptr) {
        handlers->Register(node);
    }
}
