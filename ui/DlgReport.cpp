#include "ui/DlgReport.h"

#include <vector>

#include "core/LanguageManager.h"

CDlgReport::~CDlgReport()
{
    if (IsWindow())
        DestroyWindow();
}

HWND CDlgReport::Create()
{
    return platform::CDialogImpl<CDlgReport>::Create(nullptr);
}

const platform::DlgResizeEntry* CDlgReport::GetDlgResizeMap(size_t& count)
{
    using namespace platform;
    static const DlgResizeEntry entries[] = {
        {IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y},
        {IDC_REPORT_TEXT, DLSZ_SIZE_X | DLSZ_SIZE_Y},
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

void CDlgReport::Activate()
{
    ShowWindow(SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
}

LRESULT CDlgReport::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE; // the localization part sees it too
    DlgResize_Init(true, true);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    CenterWindowOn(m_hWnd, nullptr);
    m_nextLine = 0;
    Localize();

    m_icons.Apply(m_hWnd, IDI_MAIN);

    m_edit = GetDlgItem(IDC_REPORT_TEXT);
    // The job keeps its most recent lines: the text grows past the control's default limit.
    ::SendMessageW(m_edit, EM_LIMITTEXT, 0x7FFFFFFE, 0);
    ShowWindow(SW_SHOW);
    AppendNewLines();
    return TRUE;
}

void CDlgReport::AppendNewLines()
{
    if (!m_source || !m_edit)
        return;
    std::vector<std::wstring> lines;
    m_nextLine = m_source->GetReportLines(m_jobId, m_nextLine, lines);
    if (lines.empty())
        return;
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\r\n";
    const LRESULT end = ::GetWindowTextLengthW(m_edit);
    ::SendMessageW(m_edit, EM_SETSEL, end, end);
    ::SendMessageW(m_edit, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

LRESULT CDlgReport::OnReportUpdate(UINT, WPARAM, LPARAM, BOOL&)
{
    AppendNewLines();
    return 0;
}

LRESULT CDlgReport::OnClose(UINT, WPARAM, LPARAM, BOOL&)
{
    DestroyWindow();
    return 0;
}

LRESULT CDlgReport::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    m_edit = nullptr;
    return 0;
}

LRESULT CDlgReport::OnHide(WORD, WORD, HWND, BOOL&)
{
    ShowWindow(SW_HIDE);
    return 0;
}

LRESULT CDlgReport::OnCancel(WORD, WORD, HWND, BOOL&)
{
    DestroyWindow();
    return 0;
}

void CDlgReport::Localize()
{
    m_title = TranslateString(IDS_REPORT_LOG);
    std::wstring caption = m_title;
    const std::wstring name = m_source ? m_source->GetJobName(m_jobId) : std::wstring();
    if (!name.empty())
        caption = m_title + L" : " + name;
    ::SetWindowTextW(m_hWnd, caption.c_str());
    ::SetDlgItemTextW(m_hWnd, IDCANCEL, TranslateString(IDS_REPORT_CLOSE).c_str());
}
