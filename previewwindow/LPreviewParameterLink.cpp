#include "previewwindow/LPreviewParameterLink.h"

#include "preview/LSuperPreviewParsGlobals.h"
#include "preview/SuperPreviewParPath.h"
#include "preview/SuperPreviewValues.h"
#include "previewwindow/PreviewWindowInternal.h"

bool LPreviewParameterLink::Attach(LMsgReceiverInterface* receiver) {
    // Without the preview's globals (a window made on its own) the record stays the window's.
    if (IsAttached() || !LSuperPreviewParsGlobals::Exists()) {
        return false;
    }
    RegisterSuperPreviewValues(nullptr);
    static_cast<void>(
        m_valuesRef.Connect(receiver, GetSuperPreviewParPath(XAString<char>()).CStr(), nullptr));
    m_link = LPreviewValueLink::Attached;
    m_current.ReadFromValues();
    return true;
}

void LPreviewParameterLink::ApplyFileText(const XAString<char>& text) {
    if (!IsAttached() || (m_fileParameters.IsEmpty() && text.IsEmpty())) {
        return;
    }
    LSuperPreviewPars work = m_current;
    if (!m_fileParameters.IsEmpty()) {
        // Every Main value that still has the file's value returns to the one before the file.
        work.Merge3(m_applied, m_saved, kSuperPreviewMainGroup);
    }
    m_fileParameters = text;
    if (!text.IsEmpty()) {
        m_saved.Assign(work, kSuperPreviewMainGroup);
        m_applied.Assign(m_saved, kSuperPreviewMainGroup);
        static_cast<void>(m_applied.ReadFromString(text, kSuperPreviewMainGroup));
        // The file's value only where the user left the reference value.
        work.Merge3(LSuperPreviewParsGlobals::Get().GetReference(), m_applied,
                    kSuperPreviewMainGroup);
    }
    if (!work.Equals(m_current, kSuperPreviewMainGroup)) {
        work.PushToValues(kSuperPreviewMainGroup);
        if (!m_fileParameters.IsEmpty()) {
            // The values clamp what they take: the file's values in force are what they hold,
            // so that undoing the file later recognises them.
            LSuperPreviewPars held;
            held.ReadFromValues();
            m_applied.Merge3(work, held, kSuperPreviewMainGroup);
        }
    }
}

void LPreviewParameterLink::ResetToReference(bool withFileSettings, uint32_t mask) {
    if (!IsAttached()) {
        return;
    }
    LSuperPreviewPars work = LSuperPreviewParsGlobals::Get().GetReference();
    static_cast<void>(work.LoadOpenGlDefaults());
    if (!m_fileParameters.IsEmpty()) {
        m_saved.Assign(work, kSuperPreviewMainGroup);
        m_applied.Assign(m_saved, kSuperPreviewMainGroup);
        static_cast<void>(m_applied.ReadFromString(m_fileParameters, kSuperPreviewMainGroup));
        if (withFileSettings) {
            work.Assign(m_applied, kSuperPreviewMainGroup);
        }
    }
    if (!work.Equals(m_current, mask)) {
        work.PushToValues(mask);
    }
}
