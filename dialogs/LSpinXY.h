#pragma once

// The two-axis spinner: an owner-drawn button that drags two values at once, x by horizontal
// and y by vertical movement (10 units a pixel; right and up increase), with the pointer hidden
// and put back at the centre after every movement. Each movement is one batch (flags 0x10400)
// around the two steps, so listeners hear one commit for both values.
//
// Modes:
//     0 plain    x steps by dx, y by dy (each only when it moved)
//     1 linked   when both values are ints or both doubles: the one of larger magnitude (x on a
//                tie) drives and steps by dy; the other is set to driving x ratio (ints:
//                trunc(v x ratio + 0.5)), the ratio taken as a double at the press (two zeros:
//                1.0). Other types drag as plain.
//
// A double click (the control's own test on the press, or the platform's double-click message),
// the right button and Ctrl+D (only when both values have reference marking) reset both values:
// operation 8 to x, then to y. The glyph: four arrow heads around a plus (mode 0) or a 3 x 3
// square (other modes).
// User-interface thread only.

#include "dialogs/LSpinButton.h"
#include "system/values/LValueHandlerBiRef.h"

#include <cstdint>

class LSpinXY : public LSpinButton {
public:
    explicit LSpinXY(int mode = 0) noexcept : m_mode(mode) {}

    /// Connects the x and y references (same receiver, same node), then refreshes. True when
    /// both paths name a value.
    bool Bind(const char* xPath, const char* yPath, LMsgRegistryNode* node);
    /// SetMode, then Bind.
    bool BindLinked(int mode, const char* xPath, const char* yPath, LMsgRegistryNode* node);
    /// Stores the mode and, when the window exists, repaints without erasing.
    void SetMode(int mode);
    [[nodiscard]] int GetMode() const noexcept { return m_mode; }

    /// Enabled when both values are; a value disabled during a drag keeps the control enabled
    /// until the drag ends. Then the window is updated at once.
    void Refresh();
    void OnValueNotify() override { Refresh(); }

    /// Operation 8 with 0x10708 to x, then to y; results ignored.
    void ResetBoth();

    void Paint(HDC dc, const RECT& rect, UINT state) override;

    [[nodiscard]] bool IsDragging() const noexcept { return m_dragging; }
    [[nodiscard]] LValueHandlerBiRef& GetYRef() noexcept { return m_yRef; }

protected:
    void PressAt(CPoint point) override;
    void MouseMove(CPoint point) override;
    void EndGesture() override;

    /// A double click resets both values.
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void EnterDragMode(CPoint point, bool sendFirst);
    void LeaveDragMode(bool sendEnd);
    void SendStepXY(int32_t dx, int32_t dy, bool fine, bool first, bool last);
    // The linked movement: the driving value stepped by dy, the other set from it.
    void SendLinked(int32_t dy, bool fine);

    int m_mode;
    LValueHandlerBiRef m_yRef;
    bool m_pressedLook = false;
    bool m_hasLastPress = false;
    CPoint m_lastPressPoint{0, 0};
    LONG m_lastPressTime = 0;
    bool m_dragging = false;
    CPoint m_lastPoint{0, 0};
    bool m_linked = false;
    bool m_linkedDoubles = false;
    bool m_xDrives = false;
    double m_ratio = 1.0;
    int32_t m_secondWord = 0;
    int32_t m_xAccumulator = 0;
    int32_t m_yAccumulator = 0;
};
