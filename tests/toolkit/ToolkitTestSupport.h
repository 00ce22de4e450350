#pragma once
// Shared pieces of the toolkit tests: a widget that records its calls, a
// hidden parent window with a host, a 32-bit DIB to read pixels from.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WindowImpl.h"
#include "toolkit/qbxUiWindow.h"
#include "toolkit/qbxUiWindowsHoster.h"

namespace toolkit_test {

using Log = std::vector<std::string>;

class RecordingWidget : public qbxUiWindow {
public:
    RecordingWidget(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void OnMouseEnter() override { Record("enter"); }
    void OnMouseLeave() override
    {
        Record("leave");
        qbxUiWindow::OnMouseLeave();
    }
    void OnMouseMove(POINT p) override
    {
        Record("move " + Point(p));
        qbxUiWindow::OnMouseMove(p);
    }
    void OnLButtonDown(POINT p) override
    {
        Record("down " + Point(p));
        qbxUiWindow::OnLButtonDown(p);
    }
    void OnLButtonUp(POINT p) override
    {
        Record("up " + Point(p));
        qbxUiWindow::OnLButtonUp(p);
    }
    bool OnRButtonDown(POINT p) override
    {
        Record("rdown " + Point(p));
        return qbxUiWindow::OnRButtonDown(p);
    }
    void OnHoverTimer() override
    {
        Record("hover");
        qbxUiWindow::OnHoverTimer();
    }
    bool OnKeyDown(UINT key) override
    {
        Record("key " + std::to_string(key));
        return handlesKeys;
    }
    void Paint(HDC dc) override
    {
        Record("paint");
        qbxUiWindow::Paint(dc);
    }
    void SetRect(int x, int y, int cx, int cy) override
    {
        qbxUiWindow::SetRect(x, y, cx, contentHeight > 0 ? contentHeight : cy);
    }
    // Ends the object's life as far as the kind tests can tell.
    void ClearValidityTag() { m_validity = 0; }

    bool handlesKeys = false;
    int contentHeight = 0; // a root that is as tall as its content

private:
    static std::string Point(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    void Record(const std::string& what)
    {
        if (m_log)
            m_log->push_back(m_name + " " + what);
    }

    Log* m_log;
    std::string m_name;
};

// A parent window that records what the host forwards to it.
class ParentWindow : public platform::CWindowImpl<ParentWindow> {
public:
    BEGIN_MSG_MAP(ParentWindow)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    END_MSG_MAP()

    struct Command {
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Command> commands;
    std::vector<POINT> moves;
    LRESULT commandResult = 77;

private:
    LRESULT OnCommand(UINT, WPARAM w, LPARAM l, BOOL&)
    {
        commands.push_back({w, l});
        return commandResult;
    }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM l, BOOL&)
    {
        moves.push_back({static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
        return 0;
    }
};

inline void PumpMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Dispatches the WM_COMMAND messages posted to window.
inline void DeliverPostedCommands(HWND window)
{
    MSG msg;
    while (::PeekMessageW(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        ::DispatchMessageW(&msg);
}

// A parent popup (hidden unless asked) with a host filling its client area.
struct HostedWindow {
    explicit HostedWindow(int width = 300, int height = 200, bool visible = false, int x = 0, int y = 0)
    {
        RECT r{x, y, x + width, y + height};
        parent.Create(nullptr, &r, L"host parent", WS_POPUP);
        host.Create(parent);
        host.MoveWindow(0, 0, width, height, FALSE);
        // Not activated: without a window manager Wine waits for activation.
        if (visible)
            parent.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    ~HostedWindow()
    {
        // Windows go before the widgets.
        if (parent.m_hWnd)
            parent.DestroyWindow();
    }
    ParentWindow parent;
    qbxUiWindowsHoster host;
};

// A top-down 32-bit DIB section selected into a memory DC.
class Dib32 {
public:
    Dib32(int width, int height, COLORREF fill = RGB(255, 255, 255)) : m_width(width), m_height(height)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_dc = ::CreateCompatibleDC(nullptr);
        m_old = ::SelectObject(m_dc, m_bitmap);
        Fill(fill);
    }
    ~Dib32()
    {
        ::SelectObject(m_dc, m_old);
        ::DeleteDC(m_dc);
        ::DeleteObject(m_bitmap);
    }
    Dib32(const Dib32&) = delete;
    Dib32& operator=(const Dib32&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    void Fill(COLORREF c)
    {
        ::GdiFlush();
        for (int i = 0; i < m_width * m_height; ++i)
            m_bits[i] = ToPixel(c);
    }
    void Set(int x, int y, COLORREF c)
    {
        ::GdiFlush();
        m_bits[y * m_width + x] = ToPixel(c);
    }
    COLORREF At(int x, int y) const
    {
        ::GdiFlush();
        const uint32_t p = m_bits[y * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Releases the bitmap from the DC so that it can be a blit source.
    HBITMAP Detach()
    {
        ::SelectObject(m_dc, m_old);
        return m_bitmap;
    }

private:
    static uint32_t ToPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

    int m_width, m_height;
    HBITMAP m_bitmap = nullptr;
    uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

} // namespace toolkit_test
