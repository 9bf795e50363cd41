/*
 * Creates the retry box, turning a failed allocation into a null reference.
 */
#include "plugin/LErrorMsgBox.h"

#include <new>

XRef<LErrorMsgBox> NewErrorMsgBox() noexcept {
    XRef<LErrorMsgBox> box;
    try {
        static_cast<void>(box.New());
    } catch (const std::bad_alloc&) {
        box.Reset();
    }
    return box;
}
