#pragma once

// The renderer's retry box: a modeless box with the buttons "Retry" and "Cancel" that a final
// render shows when a frame keeps failing, and whose result the render polls between its
// attempts (pumping the box's messages so it answers meanwhile). Esc and the close box answer
// "Cancel".
//
// Invariants: the result changes once, from 0 to the button that closed the box. Used on the
// user-interface thread only.

#include "dialogs/LModelessMessageBox.h"
#include "system/base/XRef.h"

#include <cstdint>

class LErrorMsgBox final : public LModelessMessageBox {
public:
    /// The box's icon: the system's warning icon.
    static constexpr int32_t kIconId = kWarningIconId;

    /// 0 while the box is open, 1 after "Retry", 2 after "Cancel".
    [[nodiscard]] int32_t GetResult() const noexcept { return m_result; }

protected:
    void OnButton1() override { m_result = 1; }
    void OnButton2() override { m_result = 2; }

private:
    int32_t m_result = 0;
};

/// A new retry box in a shared block; null when memory runs out.
[[nodiscard]] XRef<LErrorMsgBox> NewErrorMsgBox() noexcept;
