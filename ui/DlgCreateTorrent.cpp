/*
 * Collects the source, trackers, comment and options for a torrent, hashes the content on a worker
 * thread and saves the result. The first DoDataExchange attaches the controls, so OnInitDialog
 * runs it before the piece-length list is filled and the remembered trackers are loaded. OnCreate
 * checks the fields, copies them into a create_context and hands that to DoCreate, which runs
 * under the progress dialog and answers through the context and an error text. m_written is set
 * once the file has been written, and DoModal reports IDOK only with it.
 */
#include "ui/DlgCreateTorrent.h"

#include <commctrl.h>
#include <shlobj.h>

#include "core/AtomicFile.h"
#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/WinException.h"
#include "engine/TorrentCreator.h"
#include "engine/TrackerUrls.h"
#include "ui/CenteredFileDialog.h"
#include "ui/DlgProgressSimple.h"
#include "ui/MessageBoxes.h"

namespace {

// Bytes, halving from 4 MiB down to 16 KiB; FillPieceLengths lists them in this order after the
// automatic entry.
constexpr int kPieceLengths[] = {4194304, 2097152, 1048576, 524288, 262144, 131072, 65536, 32768, 16384};

// The system's reason without its closing period and line break, so that
// the message's own "%1%." reads once.
std::wstring Reason(std::wstring text)
{
    // "Access is denied.\r\n" loses the line feed, the carriage return and the period in turn and
    // becomes "Access is denied". A text made only of such characters becomes empty.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text;
}

// The selection can be set only once the folder dialog has been initialized. TRUE says that data
// is a path string and not an item list; OnBrowse passes 0 when it has no existing path to start
// from.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

} // namespace

INT_PTR CDlgCreateTorrent::DoModal(HWND owner)
{
    // The same dialog object may be shown again, and an earlier success must not count for this
    // run.
    m_written = false;
    const INT_PTR ended = platform::CDialogImpl<CDlgCreateTorrent>::DoModal(owner);
    // WM_QUIT may end the modal loop with any result: only a written file is IDOK.
    return ended == IDOK && m_written ? IDOK : IDCANCEL;
}

const platform::DlgResizeEntry* CDlgCreateTorrent::GetDlgResizeMap(size_t& count)
{
    using namespace platform;
    // Static because the caller keeps using the returned pointer after the call. Only the
    // properties group and the tracker box grow in height, so they take up all extra height while
    // the controls below them move down.
    static const DlgResizeEntry map[] = {
        {IDC_CREATE_SOURCE_GROUP, DLSZ_SIZE_X},
        {IDC_CREATE_SOURCE_LABEL, DLSZ_SIZE_X},
        {IDC_CREATE_SOURCE, DLSZ_SIZE_X},
        {IDC_CREATE_BROWSE, DLSZ_MOVE_X},
        {IDC_CREATE_PROPERTIES_GROUP, DLSZ_SIZE_X | DLSZ_SIZE_Y},
        {IDC_CREATE_ANNOUNCE_LABEL, DLSZ_SIZE_X},
        {IDC_CREATE_TRACKERS, DLSZ_SIZE_X | DLSZ_SIZE_Y},
        {IDC_CREATE_COMMENT_LABEL, DLSZ_SIZE_X | DLSZ_MOVE_Y},
        {IDC_CREATE_COMMENT, DLSZ_SIZE_X | DLSZ_MOVE_Y},
        {IDC_CREATE_PRIVATE, DLSZ_MOVE_Y},
        {IDC_CREATE_PIECE_LABEL, DLSZ_MOVE_X | DLSZ_MOVE_Y},
        {IDC_CREATE_PIECE_LENGTH, DLSZ_MOVE_X | DLSZ_MOVE_Y},
        {IDC_CREATE_START_SEEDING, DLSZ_MOVE_Y},
        {IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y},
        {IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    };
    count = std::size(map);
    return map;
}

bool CDlgCreateTorrent::DoDataExchange(bool save, UINT id)
{
    // m_pieceLengths doubles as the mark that the controls have been attached, so the edit control
    // is subclassed just once. FillPieceLengths and Localize send messages to this handle and
    // therefore need one exchange before them.
    if (!m_pieceLengths) {
        m_pieceLengths = GetDlgItem(IDC_CREATE_PIECE_LENGTH);
        m_sourceEdit.SubclassWindow(GetDlgItem(IDC_CREATE_SOURCE));
    }
    // Browsing exchanges the source alone, so that loading the chosen path does not overwrite what
    // the user typed in the other fields.
    if (id == IDC_CREATE_SOURCE)
        return DDX_Text(IDC_CREATE_SOURCE, m_sourcePath, save);
    DDX_Check(IDC_CREATE_PRIVATE, m_private, save);
    DDX_Check(IDC_CREATE_START_SEEDING, m_startSeeding, save);
    // The chain stops at the first field that fails, leaving the members after it with their
    // former values; OnCreate then gives up without using them.
    return DDX_Text(IDC_CREATE_SOURCE, m_sourcePath, save) && DDX_Text(IDC_CREATE_COMMENT, m_comment, save) &&
           DDX_Text(IDC_CREATE_TRACKERS, m_trackersText, save);
}

void CDlgCreateTorrent::FillPieceLengths()
{
    ::SendMessageW(m_pieceLengths, CB_RESETCONTENT, 0, 0);
    // The item data carries the piece length in bytes, with 0 for automatic, so OnCreate never has
    // to parse the translated or formatted text.
    const LRESULT autoIndex = ::SendMessageW(m_pieceLengths, CB_ADDSTRING, 0,
                                             reinterpret_cast<LPARAM>(TranslateString(IDS_AUTO_DETECT).c_str()));
    ::SendMessageW(m_pieceLengths, CB_SETITEMDATA, autoIndex, 0);
    for (int length : kPieceLengths) {
        const std::wstring text = FormatSize(static_cast<uint64_t>(length));
        const LRESULT index = ::SendMessageW(m_pieceLengths, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageW(m_pieceLengths, CB_SETITEMDATA, index, length);
    }
    ::SendMessageW(m_pieceLengths, CB_SETCURSEL, 0, 0);
}

void CDlgCreateTorrent::SetCueBanners()
{
    // TRUE in the messages below keeps the cue visible while the empty field has the focus.
    const std::wstring source = L" " + TranslateString(IDS_ENTER_SOURCE_PATH);
    const std::wstring comment = L" " + TranslateString(IDS_COMMENT_CUE);
    ::SendMessageW(GetDlgItem(IDC_CREATE_SOURCE), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(source.c_str()));
    ::SendMessageW(GetDlgItem(IDC_CREATE_COMMENT), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(comment.c_str()));
}

LRESULT CDlgCreateTorrent::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled)
{
    // This first exchange is needed for its attaching; the one further down shows the trackers
    // that have been read from the settings in between.
    DoDataExchange(false);
    DlgResize_Init(true, true);
    CenterWindow(); // a top-level dialog: the monitor under the cursor
    FillPieceLengths();
    GetSettings()->GetString(L"View", L"RecentTrackers", m_trackersText);
    SetCueBanners();
    DoDataExchange(false);
    handled = FALSE; // on to the localization mix-in
    return TRUE;
}

LRESULT CDlgCreateTorrent::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CDlgCreateTorrent::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    DoDataExchange(true, IDC_CREATE_SOURCE);
    wchar_t expanded[MAX_PATH] = {};
    // The API returns the length with the terminator, or 0 on failure. Subtracting 1 from the
    // unsigned value turns 0 into a huge number, which fails the test; 260 gives 259 and passes,
    // while 261 means the buffer was too small and gives 260, which fails.
    const bool known = !m_sourcePath.empty() &&
                       ::ExpandEnvironmentStringsW(m_sourcePath.c_str(), expanded, MAX_PATH) - 1 < MAX_PATH &&
                       ::GetFileAttributesW(expanded) != INVALID_FILE_ATTRIBUTES;
    const std::wstring title = TranslateString(IDS_SELECT_SOURCE);
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.lpszTitle = title.c_str();
    // A shortcut is chosen as itself, not as the file it points to.
    info.ulFlags = BIF_BROWSEINCLUDEFILES | BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON | BIF_NOTRANSLATETARGETS;
    info.lpfn = BrowseCallback;
    // expanded is a local array that the callback reads, which works because SHBrowseForFolderW
    // does not return before the folder dialog has closed.
    info.lParam = known ? reinterpret_cast<LPARAM>(expanded) : 0;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    if (!chosen)
        return 0;
    wchar_t path[MAX_PATH] = {};
    // An item without a file-system path leaves the source as it was. The item list belongs to the
    // caller in either case and is freed below.
    if (::SHGetPathFromIDListW(chosen, path)) {
        m_sourcePath = path;
        DoDataExchange(false, IDC_CREATE_SOURCE);
    }
    ::CoTaskMemFree(chosen);
    return 0;
}

bool CDlgCreateTorrent::ChooseSavePath(const std::wstring& proposed, std::wstring& chosen)
{
    if (m_chooseSavePath)
        return m_chooseSavePath(m_hWnd, proposed, chosen);
    CCenteredFileDialogImpl dialog(false, L"torrent", proposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER |
                                   OFN_ENABLESIZING | OFN_PATHMUSTEXIST,
                                   TranslateString(IDS_TORRENT_FILE_FILTER), ::GetActiveWindow());
    if (dialog.DoModal(::GetActiveWindow()) != IDOK)
        return false;
    chosen = dialog.GetPathName();
    return true;
}

LRESULT CDlgCreateTorrent::OnCreate(WORD, WORD, HWND, BOOL&)
{
    if (!DoDataExchange(true))
        return 0;
    if (m_sourcePath.empty()) {
        ShowMessageBox(m_hWnd, IDS_ENTER_SOURCE_PATH, MB_ICONWARNING);
        ::SetFocus(GetDlgItem(IDC_CREATE_SOURCE));
        return 0;
    }
    if (::GetFileAttributesW(m_sourcePath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ShowMessageBox(m_hWnd, IDS_SOURCE_NOT_FOUND, MB_ICONWARNING);
        ::SetFocus(GetDlgItem(IDC_CREATE_SOURCE));
        return 0;
    }
    const std::vector<std::wstring> trackers = SplitTrackers(m_trackersText);
    // An empty tracker list is allowed, but only after the user has said yes to it.
    if (trackers.empty() && ShowMessageBox(m_hWnd, IDS_NO_TRACKER_QUESTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return 0;
    if (!AreTrackersValid(trackers)) {
        ShowMessageBox(m_hWnd, IDS_INVALID_TRACKER, MB_ICONWARNING);
        ::SetFocus(GetDlgItem(IDC_CREATE_TRACKERS));
        return 0;
    }
    // Stored as typed, once the trackers have passed the check and before hashing, so they are
    // remembered even if the creation is cancelled or fails.
    GetSettings()->SetString(L"View", L"RecentTrackers", m_trackersText);

    create_context context;
    context.trackers = trackers;
    context.source = m_sourcePath;
    context.isPrivate = m_private;
    context.comment = m_comment;
    context.creator = GetCreatorText();
    context.threads = m_threads;
    // Without a selection the piece length falls back to 0, the same value as the automatic entry.
    const LRESULT selected = ::SendMessageW(m_pieceLengths, CB_GETCURSEL, 0, 0);
    context.pieceLength =
        selected == CB_ERR ? 0 : static_cast<int>(::SendMessageW(m_pieceLengths, CB_GETITEMDATA, selected, 0));

    std::wstring error;
    {
        // RunModal joins the worker before it returns.
        CDlgProgressSimple progress;
        try {
            progress.RunModal(::GetActiveWindow(),
                              [&](CDlgProgressSimple& p) { DoCreate(p, context, error); });
        } catch (...) {
            // Drops whatever had been generated, so that the test for an empty torrent below ends
            // the method instead of offering a save.
            context.torrent.clear();
            error = TranslateString(IDS_CREATE_FAILED_UNEXPECTED);
        }
    }
    // DoCreate sets no error text for a cancelled run, so no message appears for it. The dialog
    // stays open whenever the torrent is empty.
    if (!error.empty())
        ShowMessageBox(m_hWnd, error, MB_ICONWARNING);
    if (context.torrent.empty())
        return 0;

    std::wstring file;
    // Cancelling here discards the hashed result; pressing Create again starts from the field
    // checks and hashes anew.
    if (!ChooseSavePath(context.name + L".torrent", file))
        return 0;
    // A temporary file beside the target, renamed over it: a failure leaves
    // no partial file and keeps the dialog open.
    const HRESULT hr = WriteFileAtomically(file, context.torrent);
    if (FAILED(hr)) {
        ShowMessageBox(m_hWnd, FormatString(IDS_CREATE_FAILED, {Reason(GetSystemErrorText(hr))}), MB_ICONWARNING);
        return 0;
    }
    // Must be set before the dialog ends, because DoModal turns IDOK without it into IDCANCEL. The
    // two paths for the caller also change only now, after the write has succeeded.
    m_written = true;
    m_savedTorrentPath = m_startSeeding ? file : std::wstring();
    m_sourcePath = context.contentFolder;
    EndDialog(IDOK);
    return 0;
}

// Runs on the worker while OnCreate waits in RunModal, which is why context and error can be
// references to its locals. The callbacks in report forward the stages to the progress dialog and
// let the creator ask whether the user has cancelled. An error text is set only for results that
// deserve a message.
void CDlgCreateTorrent::DoCreate(CDlgProgressSimple& progress, create_context& context, std::wstring& error)
{
    CreateProgress report;
    report.isCancelled = [&progress] { return progress.IsCancelled(); };
    report.onListing = [&progress](int entries) {
        progress.SetStatusText(FormatString(IDS_LISTING_FILES, {entries}));
    };
    report.onHashing = [&progress](int done, int total) {
        progress.SetProgress(done, total);
        progress.SetStatusText(FormatString(IDS_HASHING_PIECES, {done, total}));
    };
    report.onGenerating = [&progress] { progress.SetStatus(IDS_GENERATING_TORRENT); };
    std::wstring reason;
    switch (CreateTorrentData(context, report, reason)) {
    case CreateResult::created:
    case CreateResult::cancelled:
        break;
    case CreateResult::noData:
        error = TranslateString(IDS_NO_DATA_TO_CREATE);
        break;
    case CreateResult::fileError:
        error = FormatString(IDS_CREATE_FAILED, {Reason(reason)});
        break;
    case CreateResult::unexpected:
        error = TranslateString(IDS_CREATE_FAILED_UNEXPECTED);
        break;
    }
}

void CDlgCreateTorrent::Localize()
{
    // Replaces the automatic entry in the new language: the new text goes in at 0, which pushes
    // the old one to 1, where it is deleted. Deleting the selected entry clears the selection, so
    // it is set again if the automatic entry was chosen. The list must have been filled before, or
    // index 1 would not be the old entry.
    const LRESULT selected = ::SendMessageW(m_pieceLengths, CB_GETCURSEL, 0, 0);
    ::SendMessageW(m_pieceLengths, CB_INSERTSTRING, 0,
                   reinterpret_cast<LPARAM>(TranslateString(IDS_AUTO_DETECT).c_str()));
    ::SendMessageW(m_pieceLengths, CB_SETITEMDATA, 0, 0);
    ::SendMessageW(m_pieceLengths, CB_DELETESTRING, 1, 0);
    if (selected == 0)
        ::SendMessageW(m_pieceLengths, CB_SETCURSEL, 0, 0);
    static const struct {
        int control;
        UINT text;
    } texts[] = {
        {IDC_CREATE_SOURCE_GROUP, IDS_SOURCE_GROUP},
        {IDC_CREATE_SOURCE_LABEL, IDS_SOURCE_LABEL},
        {IDC_CREATE_BROWSE, IDS_BROWSE},
        {IDC_CREATE_PROPERTIES_GROUP, IDS_PROPERTIES_GROUP},
        {IDC_CREATE_ANNOUNCE_LABEL, IDS_ANNOUNCE_LABEL},
        {IDC_CREATE_COMMENT_LABEL, IDS_COMMENT_LABEL},
        {IDC_CREATE_PRIVATE, IDS_PRIVATE_TORRENT},
        {IDC_CREATE_PIECE_LABEL, IDS_PIECE_LENGTH},
        {IDC_CREATE_START_SEEDING, IDS_START_SEEDING},
        {IDOK, IDS_CREATE_BUTTON},
        {IDCANCEL, IDS_CANCEL},
    };
    for (const auto& t : texts)
        SetDlgItemText(t.control, TranslateString(t.text).c_str());
    SetWindowText(TranslateString(IDS_CREATE_TORRENT_CAPTION).c_str());
    SetCueBanners();
}
