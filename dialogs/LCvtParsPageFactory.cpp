#include "dialogs/LCvtParsPageFactory.h"

// FIXME: the pages are plain LDialog objects without bound controls until each page has a
// class of its own; the window builds and lays them out the same either way.
XRef<LDialog> MakeCvtParsPage(int index) {
    XRef<LDialog> page;
    if (index < 0 || index >= kCvtParsPageCount) {
        return page;
    }
    static_cast<void>(page.New());
    return page;
}
