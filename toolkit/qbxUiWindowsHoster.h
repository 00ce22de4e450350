#pragma once
// The real child window that hosts a widget tree: turns window messages into
// calls on the root widget, owns the vertical scroll bar and the cursor,
// keeps the font its parent gives it (WM_SETFONT; not owned) for what the
// tree draws in the window's font, forwards widget commands (lParam: the
// widget's id, see qbxUiWindow) of widgets still in the tree and dropped
// files to its parent, and paints the tree through a back buffer. The tree is not owned; its owner destroys this
// window before it deletes the widgets. User-interface thread only.
#include <windows.h>

#include "platform/WindowImpl.h"

class qbxUiButtonWindow;
class qbxUiWindow;

// The arrow cursor, loaded once.
HCURSOR DefaultArrowCursor();

class qbxUiWindowsHoster : public platform::CWindowImpl<qbxUiWindowsHoster> {
public:
    static constexpr UINT_PTR kHoverTimerId = 4096;
    static constexpr UINT kHoverTimerMs = 100;
    static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    qbxUiWindowsHoster();
    // Destroys a window still left and unhosts the tree.
    ~qbxUiWindowsHoster() override;

    HWND Create(HWND parent);
    // Only the first call takes effect.
    void SetRoot(qbxUiWindow* root);
    qbxUiWindow* GetRoot() const { return m_root; }
    // Called by a root that is being deleted.
    void ForgetRoot(const qbxUiWindow* root);
    BOOL UpdateLayout();
    void ScrollBy(int dy);
    void SetCursor(HCURSOR cursor);
    HCURSOR GetCursor() const { return m_cursor; }
    bool IsScrollBarShown() const { return m_scrollBarShown; }
    // The widget of the hosted tree with the id right now, or null: a posted
    // WM_COMMAND carries the id of a widget that may have gone since.
    qbxUiWindow* FindWidget(LPARAM widgetId) const;
    // The full position of a thumb message's 16 bits.
    static int ThumbPosition(WORD low, const SCROLLINFO& si);

    BEGIN_MSG_MAP(qbxUiWindowsHoster)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_ENTERIDLE, OnEnterIdle)
        MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRButtonDown)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_DROPFILES, OnDropFiles)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_GETDLGCODE, OnGetDlgCode)
        MESSAGE_HANDLER(WM_SETFONT, OnSetFont)
        MESSAGE_HANDLER(WM_GETFONT, OnGetFont)
    END_MSG_MAP()

private:
    POINT ToRoot(LPARAM lParam) const;
    void Relayout();
    void DispatchMouseMove(DWORD flags, POINT point);
    // The hot button on the hover chain, or null.
    const qbxUiButtonWindow* HotButton() const;
    // The tooltip of the hot button on the hover chain, or null.
    HWND HotButtonTooltip() const;
    // The hover timer only ends a hot button's hover when the cursor left
    // without a move: it runs while a button is hot, not all the time.
    void UpdateHoverTimer();
    // Passes a mouse message to the hot button's tooltip; a tooltip whose
    // button the mouse just left gets it as a move off its tool, so it hides.
    void RelayToTooltips(UINT message, WPARAM wParam, POINT point);

    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEnterIdle(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnRButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnVScroll(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDropFiles(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetFont(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnGetFont(UINT, WPARAM, LPARAM, BOOL&);

    qbxUiWindow* m_root = nullptr;
    bool m_scrollBarShown = false;
    HCURSOR m_cursor;
    DWORD m_lastMouseFlags = 0;
    POINT m_lastMousePoint{0, 0};
    HWND m_relayTooltip = nullptr;
    bool m_hoverTimerRunning = false;
    HFONT m_font = nullptr; // WM_SETFONT's, not owned
};
