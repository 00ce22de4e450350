// The main window: the technical tooltip of a row.
#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>

#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/PopupMenu.h"
#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "ui/TorrentListViewItem.h"

// A row whose job the source no longer has counts as no row, so the tooltip code sees a single
// "nothing here" value, -1.
long long CDlgTorrents::JobIdAtHostPoint(POINT point)
{
    CTorrentListView::TItem* row = RowAtHostPoint(point);
    if (!row || !m_source.HasJob(row->GetJobId()))
        return -1;
    return row->GetJobId();
}

// Runs on each mouse move, so the costly part, fetching the technical text, is done only when the
// job under the cursor differs from m_tooltipJobId. Moves within one row are just relayed, and the
// text stays as it was on entering the row.
void CDlgTorrents::UpdateTooltip(POINT clientPoint)
{
    if (!m_tooltip)
        return;
    if (!ReadOption(L"DisplayTechInfo")) {
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, FALSE, 0);
        return;
    }
    POINT p = clientPoint;
    ::MapWindowPoints(m_hWnd, m_host.m_hWnd, &p, 1);
    const long long id = JobIdAtHostPoint(p);
    if (id == m_tooltipJobId) {
        RelayMouseMove(p, id >= 0);
        return;
    }
    // Stored before the test for -1, so leaving a row is remembered as well and coming back to the
    // same row counts as a change that fetches fresh text.
    m_tooltipJobId = id;
    if (id < 0) {
        ::SendMessageW(m_tooltip, TTM_ACTIVATE, FALSE, 0);
        RelayMouseMove(p, false);
        return;
    }
    std::wstring title;
    // The fallback is set first and stays if the source has no information; the title is then
    // cleared to match.
    m_techText = TranslateString(IDS_NOT_AVAILABLE);
    std::wstring text;
    if (m_source.GetTechInfo(static_cast<unsigned>(id), title, text))
        m_techText = text;
    else
        title.clear();
    ::SendMessageW(m_tooltip, TTM_SETTITLEW, TTI_INFO, reinterpret_cast<LPARAM>(title.c_str()));
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND;
    info.hwnd = m_hWnd;
    // With TTF_IDISHWND the id is a window handle: the tool is the host, owned by the dialog in
    // hwnd. Both fields must match the registered tool for the text to reach it.
    info.uId = reinterpret_cast<UINT_PTR>(m_host.m_hWnd);
    info.lpszText = m_techText.data();
    ::SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 10000);
    ::SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, static_cast<WORD>(::GetDoubleClickTime() * 2));
    ::SendMessageW(m_tooltip, TTM_ACTIVATE, TRUE, 0);
    RelayMouseMove(p, true);
}

void CDlgTorrents::RelayMouseMove(POINT hostPoint, bool overRow)
{
    // Off a row the move is relayed as the dialog's, which has no tool: the
    // tip forgets the host, and the next row starts the initial delay again.
    MSG msg{};
    msg.hwnd = overRow ? m_host.m_hWnd : m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(hostPoint.x, hostPoint.y);
    msg.time = ::GetMessageTime();
    ::GetCursorPos(&msg.pt);
    ::SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT CDlgTorrents::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // The casts to short keep the sign: 0xFFFF becomes -1, not 65535, as happens left of or above
    // the client area.
    UpdateTooltip({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    return 0;
}
