#pragma once

// The process-wide objects of the preview parameter set, built together in one object so that
// the plug-in's ordered list of globals can place them as one entry (after the modifier's
// parameter-block descriptor, before the conversion record's globals). Its construction builds,
// in this order:
//
//     1. the global reference record     LSuperPreviewPars at its defaults
//     2. the registry base path          XAString<char>, empty
//     3. the registered flag             false
//     4. the 132 value handlers          one per row of SuperPreviewParsTable.def, in table order,
//                                        each over its own copy of a value object:
//        bool, int   LValueInt(default, minimum, maximum, step, fine step 0, marking off, enabled)
//        float       LValueDoubleFmt1(default, minimum, maximum, step, fine step 0, intDigits,
//                                     decDigits, fixed)     (marking off, enabled)
//        string      LValueString(no text, 255, marking off, enabled)
//
// and its destruction takes them down in the reverse order: the handlers from the last row to
// the first, then the flag, the base path and the reference record.
//
// Invariants:
// - At most one object exists at a time. While it exists (from the end of its constructor to the
//   start of its destructor) Get() returns it; the record's transfer operations, and every user
//   of the reference record, the base path or the handlers, go through Get(). Using them while
//   no object exists is a bug of the program and stops it in the assertion of Get().
// - Handler i publishes row i's value: the record's transfer operations send to it and read from
//   it without a path. The handlers are not registered here; the publication of the
//   "SuperPreview." paths (RegisterSuperPreviewValues) registers them and switches their
//   reference marking on, once per object: the registered flag goes from false to true then and
//   never back. The handlers leave their paths only when the object goes.
// - The handlers live in place inside this object (no heap block per handler) and never move.
// - Used on the user-interface thread only; nothing is locked.

#include "preview/LSuperPreviewPars.h"
#include "preview/SuperPreviewParsTable.h"
#include "system/base/XAString.h"
#include "system/values/LValueDoubleFmt1.h"
#include "system/values/LValueHandlerT.h"
#include "system/values/LValueInt.h"
#include "system/values/LValueString.h"

#include <array>
#include <cstddef>
#include <variant>

class LValueHandler;

class LSuperPreviewParsGlobals {
public:
    /// Builds the reference record, the base path, the registered flag and the 132 handlers in
    /// that order (above) and makes the object the one Get() returns.
    LSuperPreviewParsGlobals() noexcept;
    LSuperPreviewParsGlobals(const LSuperPreviewParsGlobals&) = delete;
    LSuperPreviewParsGlobals& operator=(const LSuperPreviewParsGlobals&) = delete;

    /// Withdraws the object from Get(), then destroys the handlers from the last row to the first
    /// (each disconnects its listeners and its registry node), the base path and the reference
    /// record.
    ~LSuperPreviewParsGlobals();

    /// The object that exists now. Asserts that one does.
    [[nodiscard]] static LSuperPreviewParsGlobals& Get() noexcept;

    /// Whether an object exists now (so that Get() may be called).
    [[nodiscard]] static bool Exists() noexcept;

    /// The global reference record: the preview's reference values. Only
    /// LSuperPreviewPars::SetAsReference writes it.
    [[nodiscard]] LSuperPreviewPars& GetReference() noexcept { return m_reference; }

    /// The registry base path of the preview settings; empty until it is set.
    [[nodiscard]] XAString<char>& GetRegistryBasePath() noexcept { return m_registryBasePath; }

    /// True once the handlers have been published at their paths (RegisterSuperPreviewValues).
    [[nodiscard]] bool IsRegistered() const noexcept { return m_registered; }

    /// Sets the registered flag; it is never cleared.
    void MarkRegistered() noexcept { m_registered = true; }

    /// The value handler of row `index` (0 to 131; record number - 1).
    [[nodiscard]] LValueHandler& GetHandler(std::size_t index) noexcept;

private:
    using IntHandler = LValueHandlerT<LValueInt>;
    using FloatHandler = LValueHandlerT<LValueDoubleFmt1>;
    using StringHandler = LValueHandlerT<LValueString>;
    // Room for one handler of any kind; monostate before construction and after destruction.
    using HandlerSlot = std::variant<std::monostate, IntHandler, FloatHandler, StringHandler>;

    // Declared in the order of construction.
    LSuperPreviewPars m_reference;
    XAString<char> m_registryBasePath;
    bool m_registered = false;
    std::array<HandlerSlot, SuperPreviewParCount> m_slots;
    // Handler i, in slot i; null while slot i holds none.
    std::array<LValueHandler*, SuperPreviewParCount> m_handlers{};
};
