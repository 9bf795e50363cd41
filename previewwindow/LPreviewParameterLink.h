#pragma once

// The Super Preview's parameter records and their link to the published "SuperPreview." values:
// the current record the window draws with, the parameter text of the open stream file, the
// record saved before that file's values were applied and the record of the file's values in
// force, and whether the stored OpenGL defaults were established for this window.
//
// Invariants:
// - Once attached, the link stays attached for the window's life and the current record follows
//   the published values; detached, the current record is the window's own.
// - Saved and applied records mean something only while a file parameter text is held: every
//   Main value still equal to the applied one returns to the saved one when the text goes.

#include "preview/LSuperPreviewPars.h"
#include "system/base/XAString.h"
#include "system/messages/LMsgRegistryRef.h"

#include <cstdint>

/// Whether the window's record is linked to the published values.
enum class LPreviewValueLink { Detached, Attached };

/// Whether the OpenGL switches were set from the driver and the stored defaults yet.
enum class LPreviewOpenGlDefaults { Pending, Established };

class LPreviewParameterLink {
public:
    [[nodiscard]] LSuperPreviewPars& Current() noexcept { return m_current; }
    [[nodiscard]] const LSuperPreviewPars& Current() const noexcept { return m_current; }
    [[nodiscard]] bool IsAttached() const noexcept { return m_link == LPreviewValueLink::Attached; }
    /// Once, when the preview's globals exist: publishes the values, connects `receiver` at
    /// their node and reads them into the current record. True when it attached now.
    bool Attach(LMsgReceiverInterface* receiver);
    /// Applies a stream file's parameter text (its Main values, where the user left the
    /// reference) after undoing the previous file's; an empty text undoes only. Attached only.
    void ApplyFileText(const XAString<char>& text);
    /// Sends the reference values (with the stored OpenGL switches) for the groups `mask`
    /// selects; with `withFileSettings` the held file's Main values again. Attached only.
    void ResetToReference(bool withFileSettings, uint32_t mask);
    void MarkOpenGlDefaultsEstablished() noexcept {
        m_defaults = LPreviewOpenGlDefaults::Established;
    }
    [[nodiscard]] bool AreOpenGlDefaultsEstablished() const noexcept {
        return m_defaults == LPreviewOpenGlDefaults::Established;
    }

private:
    LSuperPreviewPars m_current;
    LPreviewValueLink m_link = LPreviewValueLink::Detached;
    LMsgRegistryFromRef m_valuesRef;
    XAString<char> m_fileParameters;
    LSuperPreviewPars m_saved;
    LSuperPreviewPars m_applied;
    LPreviewOpenGlDefaults m_defaults = LPreviewOpenGlDefaults::Pending;
};
