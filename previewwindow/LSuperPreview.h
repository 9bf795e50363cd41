#pragma once

// The Super Preview window: the OpenGL window that simulates the laser show. The plug-in's hooks
// make one (through the window library, LSuperPreviewUi.h), open it over the host's main window,
// title, hide and finally drop it.
//
// The window keeps its interface to the plug-in and to its callbacks (the playback bar's
// commands, the value-notify decoder, the parameter window's target, the message map, its own
// virtual operations) and holds its parts as components, each with its invariants at its class:
// LPreviewDisplay (the modes and placements), LPreviewGl (the contexts, texture slots and glyph
// records), LPreviewTextures (backgrounds, stream bitmaps, every slot's build), LPreviewFrameClock
// (timer, statistics, overlay), LPreviewPlayer (the play-list, the stream, its sound and the
// playback commands), LPreviewParameterLink (the parameter records), LPreviewBeamPainter (channels
// and the drawing of images), LPreviewPointer (cursor, buttons, drag, modal nesting) and
// LPreviewOwnedWindows (the playback bar and the parameter window beside it).
// The frame cycle: a 10 ms timer while something moves, paint, begin, advance, end, render.
//
// Invariants:
// - Everything runs on the user-interface thread that made the window; the window-handle copy
//   alone is written (after creation, at WM_DESTROY) and read under the SystemLock.
// - The frame timer (id 1, 10 ms) runs only while a mover of EndFrame holds; ReleaseGl stops it.
//
// Virtual operations of the window's own, after those of CWnd, in slot order: OnKeyCommand,
// OnSysKeyCommand, OnWheelCommand, ReservedHook, WantsAnimation, InitGl, AdvanceFrame,
// BuildEditInfoText, DrawScene, DrawInfoOverlay, OnGlRelease, PrepareContextMenu.

#include "platform/classlib/Wnd.h"
#include "preview/LSuperPreviewPars.h"
#include "previewwindow/LPreviewBeamPainter.h"
#include "previewwindow/LPreviewDisplay.h"
#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewGl.h"
#include "previewwindow/LPreviewLivePicture.h"
#include "previewwindow/LPreviewOwnedWindows.h"
#include "previewwindow/LPreviewParameterLink.h"
#include "previewwindow/LPreviewPlayer.h"
#include "previewwindow/LPreviewPointer.h"
#include "previewwindow/LPreviewScreenshots.h"
#include "previewwindow/LPreviewTextPainter.h"
#include "previewwindow/LPreviewTextures.h"
#include "previewwindow/LSuperPreviewParameterTarget.h"
#include "previewwindow/LSuperPreviewPartsLink.h"
#include "previewwindow/LSuperPreviewPlaybackCallback.h"
#include "previewwindow/PreviewWindowMath.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"
#include "system/messages/LMsgReceiverMS.h"
#include "system/values/LValueNotifyMsgDecoder.h"

#include <cstdint>
#include <string>

class LCvtCtx;
class LCvtParsDialogCallbackInterface;
class LPic;

class LSuperPreview : public CWnd,
                      public LMsgReceiverMS,
                      public LValueNotifyMsgDecoder,
                      public LSuperPreviewPlaybackCallback,
                      public LSuperPreviewParameterTarget {
public:
    /// Every member at its initial value; `deviceSelection` is kept for the context menu.
    explicit LSuperPreview(bool deviceSelection) noexcept;
    /// Closes the playback and destroys the window (its OpenGL resources go at WM_DESTROY).
    ~LSuperPreview() override;

    // --- Own virtual operations, in slot order ---
    virtual bool OnKeyCommand(UINT key, UINT repeat, UINT flags);
    virtual bool OnSysKeyCommand(UINT key, UINT repeat, UINT flags);
    virtual bool OnWheelCommand(UINT keys, short delta, int x, int y);
    /// False; nothing calls it.
    virtual bool ReservedHook();
    /// False here; true keeps the frame timer running.
    virtual bool WantsAnimation();
    /// After a new context is current: the driver's texts, the fixed GL state, GL-ready and all
    /// textures. True.
    virtual bool InitGl();
    /// Ends an edit display shown for more than a second.
    virtual void AdvanceFrame();
    /// The client size and the graphics size, position and scanner position, while an edit
    /// display is shown with "DisplayInfos" on.
    virtual void BuildEditInfoText();
    /// The user backgrounds (later steps draw over them).
    virtual void DrawScene();
    /// The overlay: PC rate, laser rate, GL information and the frame info text.
    virtual void DrawInfoOverlay();
    /// Empty; runs before the textures and the context are released.
    virtual void OnGlRelease();
    virtual bool PrepareContextMenu(HMENU menu);

    // --- What the plug-in shell calls ---
    /// Shows the window over `parent`: an existing, not full-screen window with this parent and
    /// no rectangle is only raised; otherwise a captioned pop-up is made, at `rectangle` or with
    /// its first client area of 320 x 240 at (64, 64). False when it cannot be made.
    bool Open(HWND parent, const RECT* rectangle);
    /// Nothing without a window; destroys it, or only hides it.
    void DestroyOrHide(bool destroy);
    /// The base title, and the caption made from it.
    void SetTitle(const char* title);
    /// The object the window and its parameter window report to (borrowed). An announced focus
    /// is withdrawn from the old object first; an existing parameter window gets the new one.
    void SetDialogManagerCallback(LCvtParsDialogCallbackInterface* callback);

    // --- Parameter window ---
    /// Hides a visible parameter window; otherwise opens it (OpenParameterWindow).
    void ToggleParameterWindow();
    /// Brings an existing parameter window to the front; otherwise (also when its window went
    /// with its owner) makes one over the window's parent (the desktop when it has none). False
    /// when there is none afterwards.
    bool OpenParameterWindow();
    /// Brings an existing parameter window owned by `parent` to the front; otherwise drops any
    /// other and makes a new one over `parent`, titled after the base title. A request made
    /// while a parameter window is being made does nothing and answers false. False when there
    /// is none afterwards.
    bool ShowParameterWindow(HWND parent);
    /// Nothing without a parameter window; `drop` destroys it, else it is hidden.
    void CloseParameterWindow(bool drop);
    /// The parameter window (empty when there is none).
    [[nodiscard]] const XRef<LSuperPreviewParameterDlg>& GetParameterWindow() const noexcept {
        return m_owned.parameterWindow;
    }
    /// The window the window's file dialogs and boxes belong to, modal to it and centred on it:
    /// the parameter window while the user works in it (its toolbar's loads and saves, its
    /// background buttons), else this window.
    [[nodiscard]] CWnd* DialogOwner();

    // --- Window modes ---
    bool OpenFullScreenAt(HWND parent, int width, int height);
    bool SetFullScreen(bool on);
    void SetClientSize(int width, int height);
    /// Nothing for a child; else a caption is removed, else a sizing frame, else both are
    /// added; then a frame change and a redraw.
    void CycleFrameStyle();
    /// Whether the top-level window that holds the preview is topmost.
    [[nodiscard]] bool IsTopMost() const;
    /// Makes that window topmost or not; false without one.
    bool ToggleTopMost();
    void UpdateCaption();

    // --- OpenGL ---
    bool MakeGlCurrent();
    void SetViewport(int width, int height);
    bool ReleaseGl();
    void InitGlState();

    // --- Frame cycle ---
    void StartTimer();
    void StopTimer();
    void RedrawNow();
    void BeginFrame(int time);
    void EndFrame();
    void Render();

    // --- Settings files, backgrounds and screenshots (LPreviewScreenshots) ---
    /// Saves the Main and Background values and every background image as a settings file
    /// (".lpp"); an empty path asks for one. The new file is written beside `path` and renamed
    /// over it only when complete, so a failed save keeps the old file ("Saving failed" box).
    bool SaveSettings(const char* path) override;
    /// Loads a settings file (an empty path asks for one); nothing changes unless the whole file
    /// reads ("Load failed!" box otherwise).
    bool LoadSettings(const char* path) override;
    /// Loads an image (its file, or `bytes` when given) into background `slot` 0..3 (negative:
    /// the first without a file name) and names it in the values with mode 1.
    bool LoadBackgroundImage(const char* path, int slot, const XAString<char>* bytes);
    /// Background `slot` 0..3 (negative: the last with a file name) back to the stream's bitmap
    /// with an empty name; its image bytes stay for the next save.
    bool ClearBackgroundImage(int slot);
    /// The open dialog for an image of background `slot` 0..3.
    void BackgroundFileDialog(int slot);
    /// Whether one of the window's file dialogs is open.
    [[nodiscard]] bool IsFileDialogBusy() const noexcept { return m_fileDialogBusy; }

    // --- The live picture (LPreviewLivePicture) ---
    /// Worker side: a hand-off follows (no lock), and the picture with its half extents.
    void SetLivePicturePending(bool flag) noexcept { m_live.SetArrived(flag); }
    void ShowPicture(const LCvtCtx& context, const XRef<LPic>& picture, float halfX, float halfY);
    [[nodiscard]] LPreviewLivePicture& LivePicture() noexcept { return m_live; }

    // --- Parameter application ---
    /// Once per window: publishes the "SuperPreview." values, listens at their node, reads them
    /// and resets the channel defaults.
    void AttachToValues();
    /// Value notifications: a change being made (kind 0) and a committed one (kind 2).
    bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
    void OnChanging(LValueNotifyMsg& message) override { OnValueNotifyKind0(message); }
    void OnCommitted(LValueNotifyMsg& message) override { OnValueNotify(message); }
    void OnValueNotify(LValueNotifyMsg& message);
    /// Applies a stream file's parameter text (its Main values, where the user left the
    /// reference), after undoing the previous file's; an empty text undoes only.
    void ApplyParameters(const XAString<char>& text);
    void ResetChannelParameters();
    /// The reference values (with the stored OpenGL switches) for the groups `mask` selects;
    /// with `withFileSettings` the open file's Main values again.
    void ResetParameters(bool withFileSettings, uint32_t mask) override;
    bool LoadOpenGlDefaults(bool fallBack);

    // --- Stream playback: the player (LPreviewPlayer) runs the commands ---
    /// The bar's commands, forwarded to the player; false (nothing) without a stream.
    void SeekFraction(float fraction) override;
    void Play() override;
    void Pause() override;
    void TogglePlayPause() override;
    void Stop() override;
    void StepBackward() override;
    void StepForward() override;
    void PreviousFile() override;
    void NextFile() override;
    void ToggleMute() override;
    /// The play-list, its stream and sound, and their commands.
    [[nodiscard]] LPreviewPlayer& Player() noexcept { return m_player; }
    [[nodiscard]] const LPreviewPlayer& Player() const noexcept { return m_player; }
    /// Shows the playback bar on top, making it on first use (also when its window went with its
    /// owner) over the window's parent, linked to this window and told the whole status. False
    /// without a window handle or when the bar cannot be made (nothing is kept then).
    bool ShowPlaybackControl();
    /// The playback bar (empty until first shown).
    [[nodiscard]] const XRef<CSuperPreviewPlaybackDlg>& GetPlaybackBar() const noexcept {
        return m_owned.playbackBar;
    }

    // --- Input ---
    /// Runs the key's row (PreviewInput.h); false when the key is passed on.
    bool RunKeyCommand(UINT key, unsigned modifiers);

    // --- Input: the cursor ---
    /// Away from the focused full-screen window: ShowCursorForAWhile; over it, a shown cursor
    /// whose time is up is hidden.
    void AutoHideCursor();

    // --- Input: focus and the frame ---
    /// Full screen: tells the host that the window takes the keys while it has the focus.
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    /// The top border of a captionless top-level window moves it.
    LRESULT OnNcHitTest(CPoint point);

    // --- State the tests, the host program and later parts read ---
    [[nodiscard]] HWND GetHandleCopy() const;
    [[nodiscard]] const LPreviewGl& Gl() const noexcept { return m_gl; }
    /// The frame clock and overlay (tests set its tick source and overlay switches).
    [[nodiscard]] LPreviewFrameClock& FrameClock() noexcept { return m_clock; }
    [[nodiscard]] const LPreviewFrameClock& FrameClock() const noexcept { return m_clock; }
    /// The notice as the overlay draws it: its lines broken to fit the client area.
    [[nodiscard]] std::string WrappedNotice() const;
    /// How many menus and dialogs (LSuperPreviewModalScope) are open over the window.
    [[nodiscard]] int GetModalNesting() const noexcept { return m_pointer.GetModalNesting(); }
    [[nodiscard]] const PreviewViewExtents& GetView() const noexcept { return m_view; }
    [[nodiscard]] const std::string& GetCaption() const noexcept { return m_caption; }

    /// The record the window draws with (read from the published values when attached).
    [[nodiscard]] LSuperPreviewPars& Pars() noexcept { return m_parameters.Current(); }
    [[nodiscard]] const LSuperPreviewPars& Pars() const noexcept { return m_parameters.Current(); }
    /// The backgrounds, the stream's bitmaps and the building of the texture slots.
    [[nodiscard]] LPreviewTextures& Textures() noexcept { return m_textures; }
    [[nodiscard]] const LPreviewTextures& Textures() const noexcept { return m_textures; }

    // --- Context menu and commands ---
    /// Opens the context menu (2195) at the pointer; nothing without a window.
    void ShowContextMenu();
    /// The window's command routing: the playback bar first, then the command table.
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    /// The overlay flags (SetInfoSelect: the stream's audio format line): each sets its flag
    /// and redraws a window that exists.
    void SetDisplayInfos(bool on);
    void SetDisplayTimecode(bool on);
    void SetDisplayZdvTimecode(bool on);
    void SetDisplayPcFps(bool on);
    void SetDisplayLaserFps(bool on);
    void SetInfoSelect(bool on);
    /// The clipboard's bitmap becomes background 1, "Clipboard.bmp"; nothing when the clipboard
    /// holds no readable bitmap or one beyond the bitmaps' size limit.
    void PasteBackground();

protected:
    int OnCreate(LPCREATESTRUCTA create);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnSize(UINT kind, int cx, int cy);
    void OnMove(int x, int y);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnClose();
    void OnShowWindow(BOOL show, UINT status);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    LRESULT OnRedrawMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnPlaybackFailureMessage(WPARAM wParam, LPARAM lParam);
    /// Files dropped on the window; Shift or Ctrl held adds them to the play-list.
    void OnDropFiles(HDROP drop);
    // The three buttons: down, up and double click; a move drags.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnMButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnRButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    // The modal scope raises and lowers the pointer's nesting count and shows the cursor; the
    // link serves the player and the screenshots from the window's parts.
    friend class LSuperPreviewModalScope;
    friend class LSuperPreviewPartsLink;

    // --- Window modes: the steps no caller outside the window needs ---
    bool ToggleFullScreen();
    bool RecreateWindowKeepMode();

    // --- Parameter application: the steps no caller outside the window needs ---
    void OnValueNotifyKind0(LValueNotifyMsg& message);
    /// Sets the six OpenGL setup switches of `record` to what suits the driver.
    void ApplyDriverQuirks(LSuperPreviewPars& record);
    void ApplyDriverOpenGlDefaults();
    bool SaveOpenGlDefaults();

    // --- Input: the steps no caller outside the window needs ---
    /// Key I: the overlay flags by the held modifiers.
    void ToggleInfoFlags(unsigned modifiers);
    /// Sends an edited record to the published values (into the window's own record when it is
    /// not attached to them), and marks the edit time.
    void CommitViewEdit(const LSuperPreviewPars& work);
    /// True only with no menu or dialog open, in full screen, with the focus here and the pointer
    /// over this window.
    [[nodiscard]] bool IsPointerOverFocusedWindow() const;
    /// Shows a hidden cursor and gives it kPreviewCursorHideDelay ticks; starts the frame timer
    /// (when it is not running) while the pointer is over the focused window, so that it hides on
    /// time.
    void ShowCursorForAWhile();

    // --- Context commands: the steps no caller outside the window needs ---
    /// Renders a frame and puts the client area on the clipboard (CF_DIB); errors are dropped.
    void CopyToClipboard();
    /// CopyToClipboard, then background 1 back to the stream's bitmap.
    void CutToClipboard();

    // The window modes: a new window (the old one destroyed first) in the mode the style and
    // `fullScreen` say; a child of `parent`; the window again in its current shape.
    bool CreateGlWindow(UINT classStyle, DWORD exStyle, DWORD style, HWND parent,
                        const RECT& rectangle, bool fullScreen);
    bool OpenAsChild(HWND parent, const RECT* rectangle);
    bool RecreateWindow(bool fullScreen);
    // A new OpenGL context for the device context, made current and set up; false (released)
    // on any failure.
    bool CreateGlContext();
    // "  <name>: a, b" joined to the frame info text.
    void AppendInfoValues(const char* name, float a, float b);

    // The placement after a move or size (window rectangle, in the parent's client
    // coordinates for a child).
    void RememberPlacement();
    // The top-level window that holds the preview (walking up while WS_CHILD); null without one.
    [[nodiscard]] HWND TopLevelWindow() const;
    // The cursor's part of a mouse move (client point): hiding, re-arming, revealing.
    void TrackCursor(CPoint point);
    // The press of `button` (a kPreviewButton* bit): the drag's start and the capture.
    void ButtonDown(int button, CPoint point);
    // Its release: the capture, and for the right button the end of a scrub or the menu.
    void ButtonUp(int button);
    // Sends an edited record (into the window's own record when not attached) and redraws.
    void SendViewRecord(const LSuperPreviewPars& work);
    // Chooses and sets the pixel format; false (the window destroyed) on failure.
    bool SetupPixelFormat();

    // The window's state. The parameter window and the playback bar go before the window does
    // (destructor); every part is declared before the parts that borrow it (the painters, the live
    // picture, the link and what it serves), so it is made before them and goes after them.
    bool m_deviceSelection;
    LCvtParsDialogCallbackInterface* m_callback = nullptr; // the host's focus reports
    bool m_focusAnnounced = false;
    LPreviewOwnedWindows m_owned; // the playback bar and the parameter window
    LPreviewParameterLink m_parameters;
    std::string m_baseTitle;
    std::string m_caption;
    LPreviewDisplay m_display;
    bool m_fileDialogBusy = false; // one of the window's file dialogs is open
    HWND m_dialogOwner = nullptr;  // while set, the window its dialogs and boxes belong to
    POINT m_sizedFrom{0, 0};
    RECT m_sizedTo{-1, -1, -1, -1}; // where a size moved it into the work area, back after
    LPreviewPointer m_pointer;
    PreviewViewExtents m_view;
    LPreviewGl m_gl;
    LPreviewFrameClock m_clock;
    LPreviewTextPainter m_text{m_gl, m_view, m_parameters.Current()};
    LPreviewTextures m_textures{m_gl, m_parameters.Current(), m_view, m_display};
    LPreviewBeamPainter m_beams{m_parameters, m_view, m_clock, m_gl};
    LPreviewLivePicture m_live{m_display, m_beams};
    LSuperPreviewPartsLink m_link{*this};
    LPreviewPlayer m_player{m_link, m_clock};
    LPreviewScreenshots m_screenshots{m_link};
};

/// The window exists and the system says it is visible.
[[nodiscard]] bool IsWndVisible(const CWnd* window);
