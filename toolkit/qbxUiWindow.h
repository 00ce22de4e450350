#pragma once
// Base of the retained tree of windowless widgets. A widget has a rectangle in
// its parent's coordinates, visibility, an enabled flag, a parent and children
// it does not own. User-interface thread only.
#include <cstdint>
#include <vector>
#include <windows.h>

class qbxUiWindowsHoster;

class qbxUiWindow {
public:
    static constexpr uint32_t kValidityTag = 0x18f3671a;
    // A widget's id: given at construction from one process-wide counter,
    // never reused, never 0. Posted messages carry it instead of an address,
    // which the next widget may reuse.
    using WidgetId = LPARAM;

    qbxUiWindow();
    qbxUiWindow(const qbxUiWindow&) = delete;
    qbxUiWindow& operator=(const qbxUiWindow&) = delete;
    // Unlinks the widget from its parent, its children and its host, so that
    // no pointer to it is left in the tree whatever the order of deletion.
    virtual ~qbxUiWindow();

    virtual bool OnRButtonDown(POINT point);
    virtual bool IsEnabled() const;
    virtual void Enable(bool enable);
    virtual void CancelChildHover();
    virtual void OnHoverTimer();
    virtual void OnKillFocus();
    virtual void OnMouseLeave();
    virtual void OnMouseEnter();
    virtual void OnMouseMove(POINT point);
    virtual void OnLButtonUp(POINT point);
    virtual void SetHoster(qbxUiWindowsHoster* host);
    virtual void Invalidate();
    virtual bool IsVisible() const;
    virtual void Show(bool visible, bool redraw);
    virtual qbxUiWindow* ChildFromPoint(POINT point, bool visibleEnabledOnly);
    virtual void OnLButtonDown(POINT point);
    virtual void ReleaseDC(HDC dc);
    virtual HDC GetDC();
    virtual void SetParent(qbxUiWindow* parent);
    virtual void AddChild(qbxUiWindow* child);
    virtual void SetRect(int x, int y, int cx, int cy);
    virtual void Paint(HDC dc);
    virtual bool OnKeyDown(UINT virtualKey);
    virtual bool IsKindOf(const char* className) const;

    // The host of this widget or of its nearest ancestor that has one.
    qbxUiWindowsHoster* GetHoster() const;
    // That host's window; null when unhosted or the window is gone.
    HWND GetHosterWindow() const;
    void GetRectInHoster(RECT* rect) const;
    void RemoveChild(qbxUiWindow* child);
    // What a paint into dc may change, in the host's client coordinates: the
    // client area of window within dc's clip box (the host paints only the
    // invalid part); widgets outside it are not painted.
    static RECT PaintArea(HDC dc, HWND window);

    const RECT& GetRect() const { return m_rect; }
    qbxUiWindow* GetParent() const { return m_parent; }
    const std::vector<qbxUiWindow*>& GetChildren() const { return m_children; }
    qbxUiWindow* GetHoverChild() const { return m_hoverChild; }
    WidgetId GetWidgetId() const { return m_widgetId; }
    // This widget or its descendant with the id; null for 0 or an id no
    // longer in the subtree.
    qbxUiWindow* FindWidgetById(WidgetId id);

protected:
    static bool AllAncestorsVisible(const qbxUiWindow* widget);
    // Visible, and every ancestor visible.
    bool IsShown() const { return m_visible && AllAncestorsVisible(m_parent); }
    // Point in local coordinates; the root adds the host's scroll positions.
    POINT ToContent(POINT point) const;

    bool m_enabled = true;
    qbxUiWindowsHoster* m_host = nullptr;
    bool m_visible = true;
    RECT m_rect{};
    qbxUiWindow* m_parent = nullptr;
    std::vector<qbxUiWindow*> m_children;
    qbxUiWindow* m_hoverChild = nullptr;
    uint32_t m_validity = kValidityTag;

private:
    const WidgetId m_widgetId;
};

// The widget or its nearest ancestor (at most 100 looked at) of the kind.
qbxUiWindow* FindAncestorOfKind(qbxUiWindow* widget, const char* className);
// The toolkit's default font: DEFAULT_GUI_FONT, else Arial -11.
void GetDefaultLogFont(LOGFONTW* font);
