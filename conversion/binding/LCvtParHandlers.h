#pragma once

// The published conversion parameters: one value handler per row of CvtParsTable.def, built in
// record order by one loop over the table, and their registration under the "Converter." paths.
//
//     row (record number - 1)   kind         handler                              value
//     bool rows (160)           flag         LValueHandlerT<LValueInt>            0 .. 1, step 0.1
//     int rows (76)             integer      LValueHandlerT<LValueInt>            table range
//     double rows (110)         double       LValueHandlerT<LValueDoubleFmt1>     table range
//     string rows (10)          text         LValueHandlerT<LValueString>         255 characters
//
// Every value starts with current and reference value at the row's default, its table range and
// step, fine step 0 (a hundredth of the step), doubles with the row's digits and fixed notation
// off, reference marking off and enabled on.
//
// The plug-in keeps one set for its whole life, as one of its ordered globals: it is constructed
// after the global reference record (`CvtParsReference`, which it is given) and the dependency
// checker, and destroyed before them. Its construction builds the 356 handlers, one after the
// other in record order, and installs the set as the process's one set (GetCvtParHandlers), the
// one that RegisterCvtParHandlers and the record's transfers (LCvtParsTransfer::ReadFromHandlers,
// WriteToHandlers, SetAsReference) address. Its destruction uninstalls it first and then
// destroys the handlers in the reverse order.
//
// Invariants:
// - Every handler lives from the end of the set's construction to the start of its
//   destruction, at a fixed address; GetHandler(i) is the handler of row i and of no other.
// - At most one set is installed. A set constructed while another is installed is not, and
//   nothing reaches it through GetCvtParHandlers.
// - Registration happens once per set and is never undone: after Register, every handler is
//   a receiver of the node at its path, until the set is destroyed (which disconnects them).
// - Used on the user-interface thread only (construction and destruction on the thread that
//   loads and unloads the plug-in); nothing is locked.

#include "conversion/record/CvtParsTable.h"
#include "system/values/LValueDoubleFmt1.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueString.h"

#include <array>
#include <cstdint>
#include <optional>

class LCvtPars;
class LMsgRegistryNode;

/// Told when the handlers have been published at their paths, before reference marking is
/// switched on. The dependency checker connects to its paths here.
class LCvtParRegistrationInterface {
public:
    virtual ~LCvtParRegistrationInterface() = default;

    /// Called once per set, on the user-interface thread, inside LCvtParHandlers::Register.
    virtual void OnCvtParHandlersPublished() = 0;
};

class LCvtParHandlers {
public:
    using IntHandler = LValueHandlerT<LValueInt>;
    using DoubleHandler = LValueHandlerT<LValueDoubleFmt1>;
    using StringHandler = LValueHandlerT<LValueString>;

    /// Builds the 356 handlers in record order, each over the value its row describes, and
    /// installs the set when no other set is installed. `reference` is the global reference
    /// record that LCvtParsTransfer::SetAsReference writes; `registrationListener` (may be null) is
    /// told when Register has published the handlers. Both must outlive the set. Nothing is
    /// registered yet.
    explicit LCvtParHandlers(LCvtPars& reference,
                             LCvtParRegistrationInterface* registrationListener = nullptr) noexcept;

    LCvtParHandlers(const LCvtParHandlers&) = delete;
    LCvtParHandlers& operator=(const LCvtParHandlers&) = delete;

    /// Uninstalls the set when it is installed, then destroys the handlers in reverse record
    /// order (each disconnects its listeners and leaves its registry node, which prunes itself
    /// when nothing else uses it).
    ~LCvtParHandlers();

    /// The handler of row `index` (record number - 1). `index` must lie in 0 .. 355.
    [[nodiscard]] LValueHandler& GetHandler(int32_t index) noexcept;
    [[nodiscard]] const LValueHandler& GetHandler(int32_t index) const noexcept;

    /// The reference record given at construction.
    [[nodiscard]] LCvtPars& GetReference() const noexcept { return m_reference; }

    /// True while this set is the one GetCvtParHandlers gives.
    [[nodiscard]] bool IsInstalled() const noexcept;

    /// The one-time registration. When the set is registered already (or its registration is
    /// running, for a call from the listener), returns at once. Otherwise, in record order,
    /// registers every handler at GetCvtParPath(name, type text) below `node` (the registry root
    /// when null); a handler whose path cannot be connected stays unpublished. Then tells the
    /// registration listener, switches reference marking on for the stored groups (MarkReferences
    /// with StoredGroups) and marks the set registered. Nothing is reported.
    void Register(LMsgRegistryNode* node);

    /// True once Register has run.
    [[nodiscard]] bool IsRegistered() const noexcept { return m_registered; }

    /// Switches reference marking (value field 7) on for every row that `mask` selects, in
    /// record order: one modify message (op 1, true, flags 0x10400) addressed straight to each
    /// handler, each its own change transaction (or a step of the one running). A message that
    /// fails leaves that parameter's marking as it was; nothing is reported.
    void MarkReferences(uint32_t mask);

private:
    static constexpr int32_t kIntHandlerCount =
        CountCvtParsOfKind(CvtParKind::Bool, CvtParGroups::AllGroups) +
        CountCvtParsOfKind(CvtParKind::Int, CvtParGroups::AllGroups);
    static constexpr int32_t kDoubleHandlerCount =
        CountCvtParsOfKind(CvtParKind::Double, CvtParGroups::AllGroups);
    static constexpr int32_t kStringHandlerCount =
        CountCvtParsOfKind(CvtParKind::String, CvtParGroups::AllGroups);

    // Builds the handler of row `index` in its slot and records it in m_byRow.
    void Construct(int32_t index) noexcept;

    // Destroys the handler of row `index` and clears its entry in m_byRow.
    void Destroy(int32_t index) noexcept;

    // The handlers, by class. Each slot is filled once by the constructor's loop and emptied
    // once by the destructor's.
    std::array<std::optional<IntHandler>, kIntHandlerCount> m_ints;
    std::array<std::optional<DoubleHandler>, kDoubleHandlerCount> m_doubles;
    std::array<std::optional<StringHandler>, kStringHandlerCount> m_strings;
    // The handler of every row, in record order.
    std::array<LValueHandler*, CvtParCount> m_byRow{};
    LCvtPars& m_reference;
    LCvtParRegistrationInterface* const m_registrationListener;
    bool m_registered = false;
};

/// The installed set, or null when none is.
[[nodiscard]] LCvtParHandlers* GetCvtParHandlers() noexcept;

/// Register of the installed set with `node` (null for the registry root, which every caller
/// passes): the parameter manager, the conversion kicker and the parameters window each call it
/// when they are set up; the first call does the work. Without an installed set nothing
/// happens.
void RegisterCvtParHandlers(LMsgRegistryNode* node);
