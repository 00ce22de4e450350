#pragma once
// One line of marked-up text (see MarkupParser): measured, cut with "...",
// links highlighted under the mouse, clicks posted as WM_COMMAND (id, widget id)
// to the host window. Only link ids the owner allowed are ever posted.
#include <string>
#include <vector>

#include "toolkit/MarkupText.h"
#include "toolkit/qbxUiWindow.h"

class qbxUiLabelWindow : public qbxUiWindow {
public:
    qbxUiLabelWindow();
    ~qbxUiLabelWindow() override;

    void OnMouseLeave() override;
    void OnMouseMove(POINT point) override;
    void OnLButtonUp(POINT point) override;
    void SetRect(int x, int y, int cx, int cy) override;
    void Paint(HDC dc) override;
    // Covers the label's ink: its rectangle and the lines above it.
    void Invalidate() override;
    bool IsKindOf(const char* className) const override;
    virtual void OnClick(UINT id);

    void SetStyle(UINT commandId, int fontSizeDelta, COLORREF colour);
    void SetText(const wchar_t* text);
    const std::wstring& GetText() const { return m_text; }
    // Width of the whole text; -1 when not hosted.
    int GetTextWidth();
    void SetLogFont(const LOGFONTW& font);
    const LOGFONTW& GetLogFont() const { return m_font; }
    // A link id the owner put into the markup; others are plain text.
    void AllowLink(UINT id);
    bool IsLinkAllowed(int id) const;
    int GetHotLink() const { return m_hotLink; }
    // Lays the text out first when it changed.
    int GetRunLimit();
    // Whether the text waits to be laid out (tests: a label off screen is not).
    bool NeedsLayout() const { return m_layoutDirty; }
    UINT GetCommandId() const { return m_commandId; }
    // The text's line box starts this far above the label's rectangle.
    static constexpr int kLayoutTop = -2;
    // What a label whose rectangle is box paints, at most.
    static RECT InkExtent(const RECT& box);
    COLORREF GetColour() const { return m_colour; }

protected:
    // The text, size or font changed: laid out again when next needed (painted,
    // asked for its run limit), so a label that is not shown costs nothing.
    void Remeasure();
    // dc: the one to measure on, or null for the host window's.
    void EnsureLayout(HDC dc);
    void PostCommand(UINT id, const qbxUiWindow& widget);

    std::wstring m_text = L"No text";
    COLORREF m_colour = 0xFFFFFF;
    int m_cachedWidth = -1;
    int m_runLimit = -1;
    UINT m_commandId = 0;
    int m_hotLink = 0;
    LOGFONTW m_font{};
    // A handful of ids: a vector, one allocation for a label of a list row.
    std::vector<UINT> m_allowedLinks;
    bool m_layoutDirty = true;
    TMarkupLine m_line; // laid out at {0, kLayoutTop, width, height}, the paint box
};
