/*
 * Shows a growing log file in an edit control. Create sets up the tail reader, and from
 * WM_INITDIALOG on a timer polls it; new text goes through ReadNewText to AppendText, which
 * inserts it and keeps the user's selection and, unless the view was at the end, the scroll
 * position. Clearing empties only the control and leaves the reader alone. One static pointer
 * holds the viewer: the object outlives its closed window and is replaced at the next
 * ShowLogViewer.
 */
#include "ui/LogViewDlg.h"

#include "ui/MultiMonitorSystemWindow.h"

CLogViewDlg::~CLogViewDlg()
{
    // The window has to go while the members its message handlers use still exist; by the time a
    // base destructor runs they are gone.
    if (IsWindow())
        DestroyWindow();
}

HWND CLogViewDlg::Create(const std::wstring& path)
{
    // A new reader for each window, set before the window exists so that the first timer tick
    // finds it.
    m_tail = std::make_unique<CLogTail>(path);
    return platform::CDialogImpl<CLogViewDlg>::Create(nullptr);
}

const platform::DlgResizeEntry* CLogViewDlg::GetDlgResizeMap(size_t& count)
{
    using namespace platform;
    static const DlgResizeEntry entries[] = {
        {IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y},
        {IDC_LOG_COPY, DLSZ_MOVE_Y},
        {IDC_LOG_CLEAR, DLSZ_MOVE_Y},
        {IDC_LOG_TEXT, DLSZ_SIZE_X | DLSZ_SIZE_Y},
    };
    count = sizeof(entries) / sizeof(entries[0]);
    return entries;
}

LRESULT CLogViewDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    DlgResize_Init(true, true);
    CenterWindowOn(m_hWnd, nullptr);
    m_icons.Apply(m_hWnd, IDI_MAIN);
    SetTimer(kTimer, kPeriodMs);
    ::SendDlgItemMessageW(m_hWnd, IDC_LOG_TEXT, EM_LIMITTEXT, 0x7FFFFFFE, 0);
    return TRUE;
}

LRESULT CLogViewDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    handled = FALSE;
    KillTimer(kTimer);
    return 0;
}

LRESULT CLogViewDlg::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    ReadNewText();
    return 0;
}

void CLogViewDlg::ReadNewText()
{
    if (!m_tail)
        return;
    const std::wstring text = m_tail->Poll(); // the file only: the log's lock is never taken
    if (!text.empty())
        AppendText(text);
}

void CLogViewDlg::AppendText(const std::wstring& text)
{
    HWND edit = GetDlgItem(IDC_LOG_TEXT);
    if (::GetWindowTextLengthW(edit) == 0) {
        // The break that ended the last line shown before a Clear opens no empty line.
        const size_t first = text.find_first_not_of(L"\r\n");
        // Nothing but line breaks: dropped, so the control stays empty and the next text is tested
        // again.
        if (first == std::wstring::npos)
            return;
        // The inner call starts with a character that is no break and so passes this test:
        // "\r\nabc" is appended as "abc".
        if (first > 0) {
            AppendText(text.substr(first));
            return;
        }
    }
    SCROLLINFO scroll{};
    scroll.cbSize = sizeof(scroll);
    scroll.fMask = SIF_POS | SIF_PAGE | SIF_RANGE;
    // No scroll bar yet (the text fits) counts as at the end.
    bool atEnd = true;
    if (::GetScrollInfo(edit, SB_VERT, &scroll) && scroll.nMax > 0 && scroll.nPage > 0)
        atEnd = scroll.nPos >= scroll.nMax - static_cast<int>(scroll.nPage) - scroll.nMin + 1;
    const LRESULT firstVisible = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);

    ::SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    // Inserting needs the caret at the end, which gives up the user's selection. The saved offsets
    // stay right because text is added only behind them.
    DWORD selStart = 0, selEnd = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const int end = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, end, end);
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(edit, EM_SETSEL, selStart, selEnd);
    ::SendMessageW(edit, WM_SETREDRAW, TRUE, 0);

    if (atEnd) {
        ::SendMessageW(edit, EM_LINESCROLL, 0, ::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    } else {
        const LRESULT now = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        ::SendMessageW(edit, EM_LINESCROLL, 0, firstVisible - now);
    }
    ::InvalidateRect(edit, nullptr, TRUE);
}

// WM_COPY takes only the selection, so everything is selected for a moment with drawing off, then
// the selection and the first visible line are put back.
void CLogViewDlg::CopyAll()
{
    HWND edit = GetDlgItem(IDC_LOG_TEXT);
    const LRESULT firstVisible = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    DWORD selStart = 0, selEnd = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    ::SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SendMessageW(edit, WM_COPY, 0, 0);
    ::SendMessageW(edit, EM_SETSEL, selStart, selEnd);
    const LRESULT now = ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    ::SendMessageW(edit, EM_LINESCROLL, 0, firstVisible - now);
    ::SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(edit, nullptr, TRUE);
}

LRESULT CLogViewDlg::OnCtlColorStatic(UINT, WPARAM, LPARAM control, BOOL& handled)
{
    // A read-only edit control asks for its colours with this message, as static texts do; other
    // controls are left to the default handling.
    if (reinterpret_cast<HWND>(control) != GetDlgItem(IDC_LOG_TEXT)) {
        handled = FALSE;
        return 0;
    }
    return reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
}

LRESULT CLogViewDlg::OnExit(WORD, WORD, HWND, BOOL&)
{
    DestroyWindow();
    return 0;
}

LRESULT CLogViewDlg::OnClear(WORD, WORD, HWND, BOOL&)
{
    // What was read stays read: cleared text does not come back.
    ::SetDlgItemTextW(m_hWnd, IDC_LOG_TEXT, L"");
    return 0;
}

LRESULT CLogViewDlg::OnCopy(WORD, WORD, HWND, BOOL&)
{
    CopyAll();
    return 0;
}

namespace {

CLogViewDlg*& Viewer()
{
    static CLogViewDlg* viewer = nullptr; // kept for the rest of the run
    return viewer;
}

} // namespace

HWND ShowLogViewer(const std::wstring& path)
{
    CLogViewDlg*& viewer = Viewer();
    // The path counts only when a window is made: an open viewer keeps following its file. After a
    // failed Create the object stays here without a window, and the next call deletes it.
    if (!viewer || !viewer->IsWindow()) {
        delete viewer;
        viewer = new CLogViewDlg();
        if (!viewer->Create(path))
            return nullptr;
    }
    viewer->ShowWindow(SW_SHOWNORMAL);
    return viewer->m_hWnd;
}

HWND GetLogViewerWindow()
{
    CLogViewDlg* viewer = Viewer();
    return viewer && viewer->IsWindow() ? viewer->m_hWnd : nullptr;
}
