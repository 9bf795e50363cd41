#pragma once

// Stand-in templates for the pages of the "Conversion Parameters" window: an empty page of 150 x 60
// dialog units for each page id of the window's table. Test resource look-ups ask the plug-in's
// resources first and these only for what the plug-in does not have.

#include "dialogs/LCvtParsPageFactory.h"
#include "platform/ui/Dialog.h"

inline const DialogResource kCvtParsStandInPage = {WS_CHILD | DS_CONTROL | DS_SETFONT,
                                                   0,
                                                   0,
                                                   0,
                                                   150,
                                                   60,
                                                   "",
                                                   nullptr,
                                                   8,
                                                   "MS Sans Serif",
                                                   nullptr,
                                                   0};

/// The stand-in template when `type` is a dialog and `id` one of the window's pages; else null.
inline const void* FindCvtParsStandInPage(UINT type, UINT id, DWORD& size) {
    for (const CvtParsPageInfo& page : kCvtParsPages) {
        if (type == 5 && id == page.templateId) {
            size = sizeof(DialogResource);
            return &kCvtParsStandInPage;
        }
    }
    return nullptr;
}
