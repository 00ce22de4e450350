#pragma once
// A button drawn from a vertical strip of frames (normal, hot, pressed,
// disabled, and their checked variants), with an optional centred caption,
// the hand cursor, an optional tooltip, and WM_COMMAND (id, its widget id) posted to
// the host window on click. The strip is shared and not owned.
#include <string>

#include "toolkit/qbxUiWindow.h"

class qbxUiBitmap;

class qbxUiButtonWindow : public qbxUiWindow {
public:
    // Style bits.
    static constexpr int kTwoFrames = 1;
    static constexpr int kEightFrames = 2;
    static constexpr int kToggle = kTwoFrames | kEightFrames;

    qbxUiButtonWindow();
    ~qbxUiButtonWindow() override;

    void OnHoverTimer() override;
    void OnMouseLeave() override;
    void OnMouseEnter() override;
    void OnMouseMove(POINT point) override;
    void OnLButtonUp(POINT point) override;
    void OnLButtonDown(POINT point) override;
    void Paint(HDC dc) override;
    bool IsKindOf(const char* className) const override;
    virtual void OnClick();

    void Setup(const wchar_t* caption, UINT commandId, qbxUiBitmap* strip, int style, int fontSizeDelta,
               COLORREF textColour);
    void SetText(const wchar_t* text);
    const std::wstring& GetText() const { return m_caption; }
    void SetTextMargins(int left, int top, int right, int bottom);
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    void SetCommandId(UINT id) { m_commandId = id; }
    UINT GetCommandId() const { return m_commandId; }
    int GetFrameHeight() const { return m_frameHeight; }
    int GetPreferredWidth();
    bool IsHot() const { return m_hot; }
    bool IsPressed() const { return m_pressed; }
    HFONT GetFont() const { return m_font; }
    // The frame Paint draws for the current style and state.
    int GetFrameIndex() const;
    // The caption rectangle in host coordinates.
    void GetCaptionRect(RECT* rect) const;

    bool CreateTooltip(HWND owner, const std::wstring& text);
    // The same, made when the mouse first enters the button: a list of a
    // thousand rows makes no thousands of windows it may never show.
    void CreateTooltipOnHover(HWND owner, const std::wstring& text);
    void SetTooltipText(const std::wstring& text);
    const std::wstring& GetTooltipText() const { return m_tooltipText; }
    void DestroyTooltip();
    HWND GetTooltipWindow() const { return m_tooltip; }

protected:
    void ActivateTooltip(bool active);
    void UpdateTooltipText(const wchar_t* text);

    bool m_checked = false;
    bool m_hot = false;
    bool m_pressed = false;
    int m_style = 0;
    COLORREF m_textColour = 0;
    HFONT m_font = nullptr;
    int m_preferredWidth = -1;
    qbxUiBitmap* m_strip = nullptr;
    int m_bitmapWidth = 0;
    int m_frameHeight = 0;
    UINT m_commandId = 0;
    std::wstring m_caption;
    int m_margins[4] = {0, 0, 0, 0};
    std::wstring m_tooltipText;
    HWND m_tooltip = nullptr;
    HWND m_tooltipOwner = nullptr;
    HWND m_hoverTooltipOwner = nullptr; // set while a tooltip waits for the first hover
};
