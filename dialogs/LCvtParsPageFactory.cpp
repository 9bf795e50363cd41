/*
 * Forwards to NewCvtParsPage and returns the page as an LDialog reference.
 */
#include "dialogs/LCvtParsPageFactory.h"

#include "dialogs/LCvtParsPages.h"

XRef<LDialog> MakeCvtParsPage(int index) {
    return NewCvtParsPage(index);
}
