/*
 * Draws and runs a push or toggle button inside a host window. Mouse handlers change the hot,
 * pressed and checked flags and invalidate; Paint then turns the flags into a frame of the strip
 * through GetFrameIndex and puts the caption on top. A press followed by a release on the button
 * ends in OnClick, which posts the command to the host window. The tooltip is a separate window,
 * made at once or on the first hover, and is switched on and off by the same mouse handlers. Setup
 * must run before painting, as it supplies the strip, frame height and font.
 */
#include "toolkit/qbxUiButtonWindow.h"

#include <commctrl.h>
#include <cstring>

#include "platform/AppModule.h"
#include "toolkit/DrawSkinFrame.h"
#include "toolkit/MarkupText.h"
#include "toolkit/qbxUiBitmap.h"
#include "toolkit/qbxUiWindowsHoster.h"

namespace {

// The two-frame bit is tested first, so kToggle, which has both bits set, counts as two frames and
// not eight.
int FramesOfStyle(int style)
{
    if (style & qbxUiButtonWindow::kTwoFrames)
        return 2;
    if (style & qbxUiButtonWindow::kEightFrames)
        return 8;
    return 4;
}

} // namespace

qbxUiButtonWindow::qbxUiButtonWindow() = default;

qbxUiButtonWindow::~qbxUiButtonWindow()
{
    // A removed row's buttons would otherwise leave their tooltip windows
    // until the host window goes.
    DestroyTooltip();
}

void qbxUiButtonWindow::Setup(const wchar_t* caption, UINT commandId, qbxUiBitmap* strip, int style,
                              int fontSizeDelta, COLORREF textColour)
{
    m_caption = caption ? caption : L"";
    m_commandId = commandId;
    m_style = style;
    m_strip = strip;
    m_bitmapWidth = 0;
    m_frameHeight = 0;
    BITMAP info{};
    if (strip && strip->Get() && ::GetObjectW(strip->Get(), sizeof(info), &info)) {
        m_bitmapWidth = info.bmWidth;
        // The strip's height is shared evenly: 88 pixels with four frames give 22 each. Without a
        // usable strip the sizes stay 0.
        m_frameHeight = info.bmHeight / FramesOfStyle(style);
    }
    // -1 means not measured yet; GetPreferredWidth fills it in when asked.
    m_preferredWidth = -1;
    LOGFONTW font;
    GetDefaultLogFont(&font);
    // A negative lfHeight asks for a character height rather than a cell height, so a delta of 2
    // gives -13, a larger font than -11.
    font.lfHeight = -(11 + fontSizeDelta);
    // Shared, not one per button: a thousand rows have eight buttons each,
    // and a process has 10,000 GDI objects.
    m_font = GetMarkupFont(font);
    m_textColour = textColour;
}

void qbxUiButtonWindow::SetText(const wchar_t* text)
{
    m_caption = text ? text : L"";
    Invalidate();
}

void qbxUiButtonWindow::SetTextMargins(int left, int top, int right, int bottom)
{
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
}

void qbxUiButtonWindow::SetChecked(bool checked)
{
    m_checked = checked;
    Invalidate();
}

// Measures on the first call and keeps the answer. The result is the wider of the strip and the
// caption plus 16 pixels: a 40 pixel strip with a 50 pixel caption gives 66. Without a loaded
// strip it stays -1.
int qbxUiButtonWindow::GetPreferredWidth()
{
    if (m_preferredWidth == -1 && m_strip && m_strip->Get()) {
        m_preferredWidth = m_bitmapWidth;
        if (!m_caption.empty()) {
            if (HDC dc = GetDC()) {
                HGDIOBJ old = ::SelectObject(dc, m_font);
                SIZE size{};
                ::GetTextExtentPoint32W(dc, m_caption.c_str(), static_cast<int>(m_caption.size()), &size);
                ::SelectObject(dc, old);
                ReleaseDC(dc);
                if (size.cx + 16 > m_preferredWidth)
                    m_preferredWidth = size.cx + 16;
            }
        }
    }
    return m_preferredWidth;
}

// Disabled wins over pressed, and pressed over hot. In an eight-frame strip the checked states
// follow the four unchecked ones, so checked and hot is 1 + 4 = 5. Two-frame strips show the
// checked state alone.
int qbxUiButtonWindow::GetFrameIndex() const
{
    if (m_style & kTwoFrames)
        return m_checked ? 1 : 0;
    const int state = !m_enabled ? 3 : m_pressed ? 2 : m_hot ? 1 : 0;
    if (m_style & kEightFrames)
        return state + (m_checked ? 4 : 0);
    return state;
}

// Margins are added to the edges, not taken inwards: a positive right margin widens the box and a
// negative one narrows it.
void qbxUiButtonWindow::GetCaptionRect(RECT* rect) const
{
    GetRectInHoster(rect);
    rect->left += m_margins[0];
    rect->top += -2 + m_margins[1];
    rect->right += m_margins[2];
    rect->bottom += m_margins[3];
}

void qbxUiButtonWindow::Paint(HDC dc)
{
    if (!IsShown())
        return;
    RECT rect;
    GetRectInHoster(&rect);
    if (m_strip && m_strip->Get())
        DrawSkinFrame(dc, m_strip->Get(), rect, GetFrameIndex() * m_frameHeight, m_frameHeight);
    if (m_caption.empty())
        return;
    // The caption box reaches above the button and moves when pressed: its
    // text stays inside the button, which is all Invalidate repaints.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    if (m_font)
        ::SelectObject(dc, m_font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_enabled ? m_textColour : 0x808080);
    RECT caption;
    GetCaptionRect(&caption);
    if (m_enabled && m_pressed)
        ::OffsetRect(&caption, 2, 2);
    ::DrawTextW(dc, m_caption.c_str(), static_cast<int>(m_caption.size()), &caption,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    ::RestoreDC(dc, saved);
}

void qbxUiButtonWindow::OnMouseEnter()
{
    const bool was = m_hot;
    m_hot = true;
    if (!was)
        Invalidate();
    // CreateTooltip goes through DestroyTooltip, which clears the waiting owner, so the window is
    // made on one hover and reused on later ones.
    if (!m_tooltip && m_hoverTooltipOwner && ::IsWindow(m_hoverTooltipOwner))
        CreateTooltip(m_hoverTooltipOwner, m_tooltipText);
    ActivateTooltip(true);
}

void qbxUiButtonWindow::OnMouseLeave()
{
    const bool changed = m_hot || m_pressed;
    m_hot = false;
    // Dropping the press here means that a release after the mouse has left does not count as a
    // click.
    m_pressed = false;
    if (changed)
        Invalidate();
    ActivateTooltip(false);
}

void qbxUiButtonWindow::OnMouseMove(POINT point)
{
    qbxUiWindow::OnMouseMove(point);
    if (!m_enabled)
        return;
    if (qbxUiWindowsHoster* host = GetHoster()) {
        HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
        host->SetCursor(hand ? hand : DefaultArrowCursor());
    }
}

void qbxUiButtonWindow::OnLButtonDown(POINT)
{
    const bool was = m_pressed;
    m_pressed = true;
    if (!was)
        Invalidate();
    ActivateTooltip(false);
}

void qbxUiButtonWindow::OnLButtonUp(POINT)
{
    // A release counts as a click only if the press began here and the mouse has not left since.
    if (!m_pressed)
        return;
    m_pressed = false;
    // Both bits must be set; a plain two-frame or eight-frame button does not toggle. The new
    // state is in place before OnClick runs, so an override reads the state after the click.
    if ((m_style & kToggle) == kToggle)
        m_checked = !m_checked;
    Invalidate();
    OnClick();
}

// Compares the real cursor position with the button and acts as a leave if it is outside, which
// also covers a mouse that went away without a leave call. The button's rectangle is in host
// coordinates, hence the conversion from screen to client.
void qbxUiButtonWindow::OnHoverTimer()
{
    HWND window = GetHosterWindow();
    if (!window)
        return;
    POINT cursor;
    if (!::GetCursorPos(&cursor))
        return;
    ::ScreenToClient(window, &cursor);
    RECT rect;
    GetRectInHoster(&rect);
    if (!::PtInRect(&rect, cursor))
        OnMouseLeave();
}

void qbxUiButtonWindow::OnClick()
{
    HWND window = GetHosterWindow();
    // Posted, not sent: the command is handled later from the message queue, after this click has
    // finished.
    if (m_commandId != 0 && window)
        ::PostMessageW(window, WM_COMMAND, m_commandId, GetWidgetId());
    if (m_tooltip) {
        ActivateTooltip(false);
        UpdateTooltipText(L"new text");
    }
}

bool qbxUiButtonWindow::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "qbxUiButtonWindow") == 0)
        return true;
    return qbxUiWindow::IsKindOf(className);
}

void qbxUiButtonWindow::CreateTooltipOnHover(HWND owner, const std::wstring& text)
{
    // This must come before the owner is stored, since DestroyTooltip clears m_hoverTooltipOwner.
    DestroyTooltip();
    // A text already set, for instance by SetTooltipText, wins over the one passed in.
    if (m_tooltipText.empty())
        m_tooltipText = text;
    m_hoverTooltipOwner = owner;
}

bool qbxUiButtonWindow::CreateTooltip(HWND owner, const std::wstring& text)
{
    DestroyTooltip();
    m_tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                  platform::AppModule().GetModuleInstance(), nullptr);
    m_tooltipOwner = owner;
    if (m_tooltipText.empty())
        m_tooltipText = text;
    if (m_tooltip) {
        TOOLINFOW info{};
        info.cbSize = sizeof(info);
        // No TTF_SUBCLASS: Wine's comctl32 keeps only the last tooltip that
        // subclasses a window, and every button shares the host. The host
        // relays its mouse messages instead.
        info.uFlags = TTF_IDISHWND;
        info.hwnd = ::GetParent(owner);
        // With TTF_IDISHWND the tool's id is a window handle. The tooltip control finds a tool by
        // hwnd and uId together, so UpdateTooltipText must build the same pair.
        info.uId = reinterpret_cast<UINT_PTR>(owner);
        info.hinst = platform::AppModule().GetModuleInstance();
        info.lpszText = const_cast<wchar_t*>(m_tooltipText.c_str());
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, FALSE, 0);
    }
    return true;
}

void qbxUiButtonWindow::UpdateTooltipText(const wchar_t* text)
{
    if (!m_tooltip)
        return;
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND;
    info.hwnd = ::GetParent(m_tooltipOwner);
    info.uId = reinterpret_cast<UINT_PTR>(m_tooltipOwner);
    info.hinst = platform::AppModule().GetModuleInstance();
    info.lpszText = const_cast<wchar_t*>(text);
    ::SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void qbxUiButtonWindow::SetTooltipText(const std::wstring& text)
{
    // The text is stored even when no tooltip window exists yet; CreateTooltip picks it up later.
    m_tooltipText = text;
    UpdateTooltipText(m_tooltipText.c_str());
}

void qbxUiButtonWindow::DestroyTooltip()
{
    // Forgetting the waiting owner also cancels a tooltip that was still to be made on hover.
    m_hoverTooltipOwner = nullptr;
    if (m_tooltip) {
        ::DestroyWindow(m_tooltip);
        m_tooltip = nullptr;
    }
}

void qbxUiButtonWindow::ActivateTooltip(bool active)
{
    if (m_tooltip)
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, active ? TRUE : FALSE, 0);
}
