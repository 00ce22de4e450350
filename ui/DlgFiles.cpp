/*
 * Asks where to save a torrent and which of its files to download. A worker thread turns the
 * torrent's file list into display rows and queues them under a lock; posted messages and timers
 * make the dialog's thread merge them into sorted order, so the list is usable while it fills.
 * Rows, checks and their order are touched only on the dialog's thread, while the pending queue
 * and the running flag are shared with the worker. OK stays disabled until the listing has ended
 * and at least one file is checked. Destroying the window stops and joins the worker.
 */
#include "ui/DlgFiles.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/Paths.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "platform/FolderDialog.h"
#include "platform/QuitKeepingPump.h"
#include "platform/StringConv.h"
#include "ui/MessageBoxes.h"
#include "core/PopupMenu.h"

namespace {

constexpr int64_t kSpaceReserve = 104857600; // 100 MiB beyond the torrent's size

// Reports the free bytes of the whole volume, the last value the call returns, not the share
// available to the calling user. On failure free is left as it was.
bool DriveFreeSpace(const std::wstring& root, uint64_t& free)
{
    ULARGE_INTEGER available{}, capacity{}, total{};
    if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &capacity, &total))
        return false;
    free = total.QuadPart;
    return true;
}

// UTF-8, else the ANSI code page, else empty.
std::wstring TorrentText(const std::string& text)
{
    std::wstring out;
    if (platform::MultiByteToWide(CP_UTF8, text, out) && !out.empty())
        return out;
    out.clear();
    if (platform::MultiByteToWide(CP_ACP, text, out))
        return out;
    return std::wstring();
}

// The check box is a state image kept in bits 12 to 15 of the item state: image 1 is unchecked,
// image 2 checked. A state of 0x2003 (checked, selected, focused) masks to 0x2000, which is index
// 2 shifted left by 12, so it counts as checked.
bool IsChecked(UINT state)
{
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

// Bytes that compare like the platform's case-blind comparison of the texts
// (lstrcmpi); made once per row on the worker, so sorting compares bytes.
std::string SortKey(const std::wstring& text)
{
    const int length = static_cast<int>(text.size());
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int bytes = ::LCMapStringW(LOCALE_USER_DEFAULT, flags, text.c_str(), length, nullptr, 0);
    // An empty text ends here too, because the mapping fails for a length of zero. Its empty key
    // sorts before all others.
    if (bytes <= 0)
        return std::string();
    // With LCMAP_SORTKEY the size is counted in bytes, not in wide characters, so the byte string
    // is exactly large enough despite the cast.
    std::string key(static_cast<size_t>(bytes), '\0');
    ::LCMapStringW(LOCALE_USER_DEFAULT, flags, text.c_str(), length, reinterpret_cast<wchar_t*>(&key[0]), bytes);
    return key;
}

// Each take merges and redraws the whole list, so a torrent with many files would keep the dialog
// busy if every posted message led to one.
constexpr UINT kRowsBatchMs = 50; // rows are taken at most this often while the list fills

} // namespace

// The event is manual-reset and starts unsignalled: once the worker sets it, it stays set until
// OnInitDialog resets it for the next run.
CDlgFiles::CDlgFiles(std::shared_ptr<const lt::torrent_info> torrent)
    : m_torrent(std::move(torrent)), m_workerDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    bool open = true;
    GetSettings()->GetBool(L"View", L"OpenProgressWindow", &open);
    m_openTorrentWindow = open;
}

CDlgFiles::~CDlgFiles()
{
    // Only when the window never got its WM_DESTROY; the list is gone, so
    // the worker's messages fail at once and it ends.
    if (m_worker) {
        m_running = false;
        m_worker->join();
    }
}

INT_PTR CDlgFiles::DoModal(HWND owner)
{
    // The answer flags are cleared for each run, so an earlier answer of the same object can't be
    // taken for this one.
    m_accepted = m_cancelled = false;
    const INT_PTR ended = platform::CDialogImpl<CDlgFiles>::DoModal(owner, reinterpret_cast<LPARAM>(m_torrent.get()));
    // The modal loop gives up on WM_QUIT and returns whatever result the
    // dialog holds (Wine: IDOK); only our own handlers decide the answer.
    if (ended == IDOK && m_accepted) {
        m_result.outcome = FilesDialogResult::Outcome::accepted;
        return IDOK;
    }
    // Anything but an accepted OK drops the whole result, so a caller never sees a folder or
    // priorities beside a cancelled or missing answer.
    m_result = FilesDialogResult{};
    if (ended == IDCANCEL && m_cancelled) {
        m_result.outcome = FilesDialogResult::Outcome::cancelled;
        return IDCANCEL;
    }
    m_result.outcome = FilesDialogResult::Outcome::noAnswer;
    return 0;
}

const platform::DlgResizeEntry* CDlgFiles::GetDlgResizeMap(size_t& count)
{
    using namespace platform;
    // Controls not named here keep their place and size. The table is static because the caller
    // receives a pointer to it.
    static const DlgResizeEntry map[] = {
        {IDC_FILES_SAVE_FOLDER, DLSZ_SIZE_X},
        {IDC_FILES_BROWSE, DLSZ_MOVE_X},
        {IDC_FILES_CONTENT_GROUP, DLSZ_SIZE_X | DLSZ_SIZE_Y},
        {IDC_FILES_NAME, DLSZ_SIZE_X},
        {IDC_FILES_COMMENT, DLSZ_SIZE_X},
        {IDC_FILES_SIZE, DLSZ_SIZE_X},
        {IDC_FILES_LIST, DLSZ_SIZE_X | DLSZ_SIZE_Y},
        {IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y},
        {IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    };
    count = std::size(map);
    return map;
}

// Moves data between controls and members: to the members when save is true, to the controls
// otherwise. An id of 0 means all controls, another id just that one. It stops at the first text
// that fails, leaving the later ones unexchanged.
bool CDlgFiles::DoDataExchange(bool save, UINT id)
{
    const auto wants = [id](UINT control) { return id == 0 || id == control; };
    // The window handle guards the subclassing, so repeated exchanges attach to each control only
    // once.
    if (wants(IDC_FILES_LIST) && !m_list.m_hWnd) {
        platform::CCheckListViewCtrl::Checks checks;
        // A row is a place in the sorted order, while checks are stored by index into m_files, so
        // both callbacks go through m_rows. They look it up at call time and stay right after a
        // merge has moved rows.
        checks.get = [this](int row) { return m_checked[static_cast<size_t>(m_rows[static_cast<size_t>(row)])] != 0; };
        // Only the stored check changes here. m_checkedCount is kept in step elsewhere: by
        // OnItemChanged for single changes, and by the bulk operations themselves.
        checks.set = [this](int row, bool checked) {
            m_checked[static_cast<size_t>(m_rows[static_cast<size_t>(row)])] = checked ? 1 : 0;
        };
        m_list.SubclassWindow(GetDlgItem(IDC_FILES_LIST), std::move(checks));
    }
    if (wants(IDC_FILES_SAVE_FOLDER) && !m_saveFolderEdit.m_hWnd)
        m_saveFolderEdit.SubclassWindow(GetDlgItem(IDC_FILES_SAVE_FOLDER));
    if (wants(IDC_FILES_SAVE_FOLDER) && !DDX_Text(IDC_FILES_SAVE_FOLDER, m_saveFolder, save))
        return false;
    if (wants(IDC_FILES_NAME) && !DDX_Text(IDC_FILES_NAME, m_name, save))
        return false;
    if (wants(IDC_FILES_COMMENT) && !DDX_Text(IDC_FILES_COMMENT, m_comment, save))
        return false;
    if (wants(IDC_FILES_SIZE) && !DDX_Text(IDC_FILES_SIZE, m_sizeText, save))
        return false;
    if (wants(IDC_FILES_OPEN_WINDOW))
        DDX_Check(IDC_FILES_OPEN_WINDOW, m_openTorrentWindow, save);
    return true;
}

LRESULT CDlgFiles::OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL&)
{
    // This first exchange attaches m_list to its control, which the column calls below need. The
    // second one further down shows the texts gathered in between.
    DoDataExchange(false);
    DlgResize_Init(true, true);
    CenterWindow(GetParent());
    SetWindowText(TranslateString(IDS_ADD_DOWNLOAD).c_str());
    ::SendMessageW(GetDlgItem(IDC_FILES_SAVE_FOLDER), EM_SETCUEBANNER, TRUE,
                   reinterpret_cast<LPARAM>(TranslateString(IDS_DESTINATION_CUE).c_str()));

    RECT client{};
    m_list.GetClientRect(&client);
    const int w = client.right - client.left;
    m_list.InsertColumn(0, TranslateString(IDS_COLUMN_NAME));
    m_list.InsertColumn(1, TranslateString(IDS_COLUMN_SIZE));
    m_list.SetColumnWidth(0, (w / 5) * 4);
    // The name column gets four fifths and the size column the rest less a scroll bar, so that a
    // vertical bar doesn't force a horizontal one. A width of 500 with a 17 pixel bar gives 400
    // and 83.
    m_list.SetColumnWidth(1, w / 5 - ::GetSystemMetrics(SM_CXVSCROLL));

    m_running = false;
    m_checkedCount = 0;
    m_files.clear();
    m_checked.clear();
    m_rows.clear();
    m_lastTakeMs = 0;
    if (m_torrent) {
        // One slot per file of the torrent, pad files included, all starting at 0. Pad files have
        // no row, so their slots keep the 0 and end up as not downloaded.
        m_filePriorities.assign(static_cast<size_t>(m_torrent->num_files()), 0);
        // Must be set before the thread starts: the worker leaves its loop as soon as it reads
        // false.
        m_running = true;
        m_defaultCheck = true;
        ::ResetEvent(m_workerDone.Get());
        m_worker = std::make_unique<std::thread>([this] { FillFileList(); });
        m_name = TorrentText(m_torrent->name());
        m_comment = TorrentText(m_torrent->comment());
        // Pad files are never written: the size is that of the shown files.
        const lt::file_storage& files = m_torrent->files();
        m_totalSize = 0;
        for (const lt::file_index_t i : files.file_range())
            if (!files.pad_file_at(i))
                m_totalSize += files.file_size(i);
    }
    m_list.SetSelected(0, TRUE);

    // The folder used last comes first, then the documents folder, then the program's own folder.
    GetSettings()->GetString(L"View", L"RecentFolder", m_saveFolder);
    if (m_saveFolder.empty())
        GetDocumentsFolder(m_saveFolder);
    if (m_saveFolder.empty())
        GetModuleFolder(nullptr, m_saveFolder);

    m_lowSpace = false;
    DoDataExchange(false);

    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // If the listing takes longer than this half second, the tick adds the loading text to the
    // caption. A shorter one re-arms the same timer in OnFilesListed first, so the text doesn't
    // flash up.
    SetTimer(kListTimer, 500);
    m_firstTickPending = true;
    ::EnableWindow(GetDlgItem(IDOK), FALSE);
    // The localization mix-in registers the window and applies the texts.
    LRESULT ignored = 0;
    TLocalized::ProcessWindowMessage(m_hWnd, message, wParam, lParam, ignored);
    return TRUE; // default focus
}

// Runs on the worker. It reads the torrent, which is const, and hands rows over through
// m_pendingRows; it touches neither the list control nor m_files, so no lock is needed for those.
// Clearing m_running makes it stop before the next file.
void CDlgFiles::FillFileList()
{
    const lt::file_storage& files = m_torrent->files();
    for (const lt::file_index_t index : files.file_range()) {
        if (!m_running)
            break;
        const int i = static_cast<int>(index);
        if (m_fillHook)
            m_fillHook(i);
        // v2 and hybrid torrents carry pad files: never shown, never chosen.
        if (files.pad_file_at(index))
            continue;
        TFileRow row;
        row.path = TorrentText(files.file_path(index));
        std::replace(row.path.begin(), row.path.end(), L'/', L'\\');
        row.size = FormatSize(static_cast<int64_t>(files.file_size(index)));
        row.sortKey = SortKey(row.path);
        // Rows and torrent files are numbered differently once a pad file is skipped: with files
        // a, pad, b the row of b is the second one but keeps file index 2.
        row.fileIndex = i;
        bool first;
        {
            std::lock_guard<std::mutex> guard(m_pendingLock);
            // Only the step from empty to filled posts a message. The dialog empties the queue
            // when it takes rows, so the next row posts again and none is left waiting
            // unannounced.
            first = m_pendingRows.empty();
            m_pendingRows.push_back(std::move(row));
        }
        // One message while rows wait: the dialog takes all of them at once.
        if (first)
            PostMessage(WM_FILES_ROWS);
    }
    {
        // Cleared before the message below is posted, so the tick that follows from it finds the
        // listing ended and can enable OK.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_running = false;
    }
    // The timer belongs to the dialog's thread: ask that thread to arm it.
    PostMessage(WM_FILES_LISTED);
    ::SetEvent(m_workerDone.Get());
}

LRESULT CDlgFiles::OnFilesListed(UINT, WPARAM, LPARAM, BOOL&)
{
    // The message comes after the last row was queued, so this take gets all that remain and a
    // pending batch timer has nothing left to do.
    KillTimer(kRowsTimer);
    TakeListedRows();
    // Replaces the 500 ms timer of the same id. The tick enables OK if something is checked and
    // removes the loading text from the caption.
    SetTimer(kListTimer, 1);
    return 0;
}

LRESULT CDlgFiles::OnFilesRows(UINT, WPARAM, LPARAM, BOOL&)
{
    // Batches of at least a few tens of milliseconds: each merge touches every row.
    if (::GetTickCount64() - m_lastTakeMs < kRowsBatchMs)
        SetTimer(kRowsTimer, kRowsBatchMs);
    else
        TakeListedRows();
    return 0;
}

// Merges the waiting rows into the sorted list. m_files and m_checked only grow at the end and
// share indexes; m_rows holds those indexes in display order. Sorting therefore moves plain
// integers, and a check stays with its file.
void CDlgFiles::TakeListedRows()
{
    std::vector<TFileRow> batch;
    {
        // The lock is held just for the swap, so the worker isn't blocked during the sorting
        // below.
        std::lock_guard<std::mutex> guard(m_pendingLock);
        batch.swap(m_pendingRows);
    }
    m_lastTakeMs = ::GetTickCount64();
    if (batch.empty() || !m_list.m_hWnd)
        return;
    // Selection and focus belong to the list by position: note their files.
    std::vector<int> selected;
    for (int row = m_list.GetNextSelected(-1); row >= 0; row = m_list.GetNextSelected(row))
        selected.push_back(m_rows[static_cast<size_t>(row)]);
    const int focusedRow = m_list.GetFocusedRow();
    const int focused = focusedRow >= 0 && static_cast<size_t>(focusedRow) < m_rows.size()
                            ? m_rows[static_cast<size_t>(focusedRow)]
                            : -1;

    const size_t first = m_files.size();
    for (TFileRow& row : batch)
        m_files.push_back(std::move(row));
    // Rows taken now get the check that "Invert choices" left.
    m_checked.resize(m_files.size(), m_defaultCheck ? 1 : 0);
    // Moving the rows out emptied the elements, not the vector, so batch.size() is still the
    // number of rows taken.
    if (m_defaultCheck)
        m_checkedCount += static_cast<int>(batch.size());
    const size_t old = m_rows.size();
    for (size_t i = first; i < m_files.size(); ++i)
        m_rows.push_back(static_cast<int>(i));
    // Paths that differ only in case have equal keys, so the exact path and then the file index
    // decide. Two different files never compare equal, which keeps the order the same however the
    // batches fall.
    const auto less = [this](int a, int b) {
        const TFileRow& x = m_files[static_cast<size_t>(a)];
        const TFileRow& y = m_files[static_cast<size_t>(b)];
        if (const int order = x.sortKey.compare(y.sortKey))
            return order < 0;
        if (const int order = x.path.compare(y.path))
            return order < 0;
        return x.fileIndex < y.fileIndex;
    };
    // The old rows are already in order, so just the new tail is sorted and then merged in. With
    // 10000 rows shown and 200 new ones, 200 are sorted and one pass joins them.
    std::sort(m_rows.begin() + static_cast<std::ptrdiff_t>(old), m_rows.end(), less);
    std::inplace_merge(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(old), m_rows.end(), less);
    m_list.SetItemCount(static_cast<int>(m_rows.size()));

    if (!selected.empty() || focused >= 0) {
        m_list.SetRedraw(false);
        // The inverse of m_rows, giving the new row of a file. With m_rows {2, 0, 1} it becomes
        // {1, 2, 0}: file 0 now stands in row 1.
        std::vector<int> rowOf(m_files.size());
        for (size_t row = 0; row < m_rows.size(); ++row)
            rowOf[static_cast<size_t>(m_rows[row])] = static_cast<int>(row);
        // The list still has the old positions selected, which may now show other files, so they
        // are cleared before the noted files are selected again.
        m_list.SetSelected(-1, FALSE);
        for (const int file : selected)
            m_list.SetSelected(rowOf[static_cast<size_t>(file)], TRUE);
        if (focused >= 0) {
            LVITEMW item{};
            item.stateMask = LVIS_FOCUSED;
            item.state = LVIS_FOCUSED;
            m_list.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(rowOf[static_cast<size_t>(focused)]),
                               reinterpret_cast<LPARAM>(&item));
        }
        m_list.SetRedraw(true);
    }
    m_list.RedrawAll();
}

// Does nothing while files are being listed; OK is then left disabled for the tick that follows
// the listing.
void CDlgFiles::UpdateOkButton()
{
    if (!m_running)
        ::EnableWindow(GetDlgItem(IDOK), m_checkedCount > 0);
}

// Needs a started worker. The event is the worker's last act, so the join after the loop hardly
// waits, while the loop keeps dispatching this thread's messages.
void CDlgFiles::StopWorker()
{
    m_running = false;
    // The worker's list messages are handled here while we wait for it.
    platform::CQuitKeepingPump pump; // a WM_QUIT is posted again on the way out
    while (::WaitForSingleObject(m_workerDone.Get(), 1) != WAIT_OBJECT_0)
        pump.DispatchQueued();
    m_worker->join();
    m_worker.reset();
}

LRESULT CDlgFiles::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == IDC_FILES_LIST) {
        if (header->code == LVN_GETDISPINFOW)
            return OnGetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
        if (header->code == LVN_ODFINDITEMW)
            return OnFindItem(*reinterpret_cast<const NMLVFINDITEMW*>(lParam));
        if (header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // A virtual list reports a change to all items at once with an index of -1. That names
            // no row, so it isn't counted.
            if (change->iItem >= 0)
                return OnItemChanged(*change);
        } else if (header->code == LVN_KEYDOWN) {
            const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lParam);
            if (key->wVKey == 'A') {
                if (::GetKeyState(VK_CONTROL) < 0)
                    SelectAll();
                return 0;
            }
        }
    }
    handled = FALSE;
    return 0;
}

// Keeps m_checkedCount in step with single check changes. Changes of selection or focus leave the
// state image alone and are passed over. OK is switched only when the count reaches 1 or 0, and
// not while the listing runs.
LRESULT CDlgFiles::OnItemChanged(const NMLISTVIEW& change)
{
    if (!(change.uChanged & LVIF_STATE) || !((change.uOldState ^ change.uNewState) & LVIS_STATEIMAGEMASK))
        return 0;
    const bool complete = !m_running;
    if (IsChecked(change.uNewState)) {
        ++m_checkedCount;
        if (complete && m_checkedCount == 1)
            ::EnableWindow(GetDlgItem(IDOK), TRUE);
    } else if (IsChecked(change.uOldState)) {
        --m_checkedCount;
        if (complete && m_checkedCount == 0)
            ::EnableWindow(GetDlgItem(IDOK), FALSE);
    }
    return 0;
}

LRESULT CDlgFiles::OnGetDispInfo(NMLVDISPINFOW& info)
{
    LVITEMW& item = info.item;
    if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= m_rows.size())
        return 0;
    const size_t file = static_cast<size_t>(m_rows[static_cast<size_t>(item.iItem)]);
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        // The last branch makes the whole expression a temporary copy; binding it to the const
        // reference keeps it alive to the end of the block.
        const std::wstring& text =
            item.iSubItem == 0 ? m_files[file].path : item.iSubItem == 1 ? m_files[file].size : std::wstring();
        // One character is kept for the terminator: a buffer of 260 takes at most 259 characters
        // of a longer path.
        const size_t length = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(text.c_str(), length, item.pszText);
        item.pszText[length] = L'\0';
    }
    if (item.mask & LVIF_STATE) {
        // Only the state image bits are replaced; the other bits of the request pass through
        // unchanged.
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(m_checked[file] ? 2 : 1);
        item.stateMask |= LVIS_STATEIMAGEMASK;
    }
    return 0;
}

LRESULT CDlgFiles::OnFindItem(const NMLVFINDITEMW& find)
{
    // Typing in the list goes to the next row whose path begins with the text.
    if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz || m_rows.empty())
        return -1;
    const std::wstring prefix = find.lvfi.psz;
    const size_t count = m_rows.size();
    const size_t start = find.iStart >= 0 && static_cast<size_t>(find.iStart) < count ? find.iStart : 0;
    for (size_t step = 0; step < count; ++step) {
        // The search wraps by remainder. With 5 rows and a start of 3 it visits 3, 4, 0, 1, 2;
        // without LVFI_WRAP it ends after row 4, where 3 + 1 + 1 equals 5.
        const size_t row = (start + step) % count;
        const std::wstring& path = m_files[static_cast<size_t>(m_rows[row])].path;
        if (path.size() >= prefix.size() &&
            ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, path.c_str(), static_cast<int>(prefix.size()),
                             prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL)
            return static_cast<LRESULT>(row);
        if (!(find.lvfi.flags & LVFI_WRAP) && start + step + 1 == count)
            break;
    }
    return -1;
}

LRESULT CDlgFiles::OnContextMenu(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (reinterpret_cast<HWND>(wParam) != m_list.m_hWnd) {
        handled = FALSE;
        return 0;
    }
    // The casts to short keep the sign, as monitors left of or above the primary one have negative
    // coordinates. A menu opened from the keyboard arrives as -1, -1 and is shown at the list's
    // top left corner.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (point.x == -1 && point.y == -1) {
        point = {0, 0};
        ::ClientToScreen(m_list, &point);
    }
    ShowFileListMenu(m_hWnd, &point);
    return 0;
}

// Checks the folder before anything is stored, so a refused path leaves the settings and the
// result alone and the dialog open.
LRESULT CDlgFiles::OnOK(WORD, WORD, HWND, BOOL&)
{
    DoDataExchange(true);
    if (!IsValidSaveFolder()) {
        ShowMessageBox(m_hWnd, IDS_INVALID_PATH, MB_ICONWARNING);
        ::SetFocus(GetDlgItem(IDC_FILES_SAVE_FOLDER));
        return 0;
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        // Checks are by row entry, priorities by torrent file index. For files a, pad, b with both
        // shown ones checked the priorities become 1, 0, 1.
        const size_t file = static_cast<size_t>(m_files[i].fileIndex);
        if (file < m_filePriorities.size())
            m_filePriorities[file] = m_checked[i] ? 1 : 0;
    }
    GetSettings()->SetString(L"View", L"RecentFolder", m_saveFolder);
    GetSettings()->SetBool(L"View", L"OpenProgressWindow", m_openTorrentWindow);

    m_result.saveFolder = m_saveFolder;
    m_result.openTorrentWindow = m_openTorrentWindow;
    m_result.filePriorities.clear();
    for (const int priority : m_filePriorities)
        m_result.filePriorities.push_back(priority ? lt::default_priority : lt::dont_download);
    m_accepted = true;
    // Hiding the dialog takes the list's focus: a list of many selected rows
    // would invalidate them one by one.
    m_list.SetRedraw(false);
    EndDialog(IDOK);
    return 0;
}

bool CDlgFiles::IsValidSaveFolder() const
{
    const std::filesystem::path path(m_saveFolder);
    if (!path.has_root_name() || !path.has_root_directory())
        return false;
    std::error_code error;
    return std::filesystem::exists(path.root_path(), error) && !error;
}

LRESULT CDlgFiles::OnCancel(WORD, WORD, HWND, BOOL&)
{
    // The worker runs free of the list: ask it to stop now, not when the window goes.
    m_running = false;
    m_cancelled = true;
    m_list.SetRedraw(false); // as on OK
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CDlgFiles::OnSelectAll(WORD, WORD, HWND, BOOL&)
{
    SelectAll();
    return 0;
}

LRESULT CDlgFiles::OnBrowse(WORD, WORD, HWND, BOOL&)
{
    platform::CFolderDialog dialog(m_hWnd, FormatString(IDS_SELECT_DOWNLOAD_FOLDER, {m_name}));
    if (dialog.DoModal() == IDOK) {
        m_saveFolder = dialog.GetFolderPath();
        DoDataExchange(false, IDC_FILES_SAVE_FOLDER);
    }
    return 0;
}

LRESULT CDlgFiles::OnInvertChoices(WORD, WORD, HWND, BOOL&)
{
    InvertChoices();
    return 0;
}

LRESULT CDlgFiles::OnPathChanged(WORD code, WORD, HWND, BOOL& handled)
{
    if (code != EN_CHANGE) {
        handled = FALSE;
        return 0;
    }
    DoDataExchange(true, IDC_FILES_SAVE_FOLDER);
    RestartSpaceTimer();
    // UpdateSpaceInfo writes the control itself only when the free space is known; this shows the
    // plain size in the other case.
    DoDataExchange(false, IDC_FILES_SIZE);
    return TRUE;
}

LRESULT CDlgFiles::OnInvertSelection(WORD, WORD, HWND, BOOL&)
{
    InvertSelection();
    return 0;
}

LRESULT CDlgFiles::OnCheckSelected(WORD, WORD, HWND, BOOL&)
{
    CheckSelected(true);
    return 0;
}

LRESULT CDlgFiles::OnUncheckSelected(WORD, WORD, HWND, BOOL&)
{
    CheckSelected(false);
    return 0;
}

void CDlgFiles::SelectAll()
{
    m_list.SetRedraw(false);
    m_list.SetSelected(-1, TRUE);
    m_list.SetRedraw(true);
}

// Turns the selection over with as few list calls as it can. Of 10 rows with 2 selected, it
// selects all and clears those 2; with 8 selected, it clears all and selects the other 2. None or
// all selected takes a single call.
void CDlgFiles::InvertSelection()
{
    // The list keeps its selection by position: a few changes, never one per row.
    const int rows = static_cast<int>(m_rows.size());
    const int selectedCount = m_list.GetSelectedCount();
    struct TQuiet {
        platform::CCheckListViewCtrl& list;
        explicit TQuiet(platform::CCheckListViewCtrl& l) : list(l) { list.SetRedraw(false); }
        ~TQuiet() { list.SetRedraw(true); }
    } quiet(m_list);
    if (selectedCount == 0 || selectedCount == rows) {
        m_list.SetSelected(-1, selectedCount == 0 ? TRUE : FALSE);
        return;
    }
    std::vector<uint8_t> selected(m_rows.size(), 0);
    for (int row = m_list.GetNextSelected(-1); row >= 0; row = m_list.GetNextSelected(row))
        selected[static_cast<size_t>(row)] = 1;
    // Select all and clear the old ones, or clear all and select the others.
    const bool fromAll = selectedCount <= rows / 2;
    m_list.SetSelected(-1, fromAll ? TRUE : FALSE);
    for (int row = 0; row < rows; ++row)
        if ((selected[static_cast<size_t>(row)] != 0) == fromAll)
            m_list.SetSelected(row, fromAll ? FALSE : TRUE);
}

void CDlgFiles::CheckSelected(bool check)
{
    const int selectedCount = m_list.GetSelectedCount();
    if (selectedCount > 0 && static_cast<size_t>(selectedCount) == m_rows.size()) {
        // Every row: no walk through the list's selection (a query per row).
        std::fill(m_checked.begin(), m_checked.end(), check ? 1 : 0);
        m_checkedCount = check ? static_cast<int>(m_checked.size()) : 0;
    } else if (selectedCount > 0) {
        for (int row = m_list.GetNextSelected(-1); row >= 0; row = m_list.GetNextSelected(row)) {
            uint8_t& checked = m_checked[static_cast<size_t>(m_rows[static_cast<size_t>(row)])];
            // Only rows whose check really changes move the count, so checking an already checked
            // row doesn't count it twice.
            if ((checked != 0) != check) {
                checked = check ? 1 : 0;
                m_checkedCount += check ? 1 : -1;
            }
        }
    }
    m_list.RedrawAll();
    UpdateOkButton();
}

void CDlgFiles::InvertChoices()
{
    // Rows still to come from the worker follow the inverted default, so the inversion holds for
    // the whole torrent even when used during the listing.
    m_defaultCheck = !m_defaultCheck;
    for (uint8_t& checked : m_checked)
        checked = checked ? 0 : 1;
    // What was unchecked is now checked: with 3 of 10 checked the count becomes 7.
    m_checkedCount = static_cast<int>(m_checked.size()) - m_checkedCount;
    m_list.RedrawAll();
    UpdateOkButton();
}

LRESULT CDlgFiles::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    if (wParam == kSpaceTimer) {
        RestartSpaceTimer();
        return 0;
    }
    if (wParam == kRowsTimer) {
        KillTimer(kRowsTimer);
        TakeListedRows();
        return 0;
    }
    // Serves two ticks: the one 500 ms after opening and the one right after the listing ended.
    // Each re-evaluates OK and the caption once, then the timer is dropped.
    if (wParam == kListTimer) {
        bool running;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            running = m_running;
        }
        ::EnableWindow(GetDlgItem(IDOK), !running && m_checkedCount > 0);
        KillTimer(kListTimer);
        m_firstTickPending = false;
        UpdateCaption();
        return 0;
    }
    handled = FALSE;
    return 0;
}

// Refreshes at once and starts the 3 seconds anew. Both an edited path and each tick come here, so
// the shown free space follows other programs' use of the drive.
void CDlgFiles::RestartSpaceTimer()
{
    KillTimer(kSpaceTimer);
    UpdateSpaceInfo();
    SetTimer(kSpaceTimer, 3000);
}

// The size is that of all shown files, whether checked or not. The path tests come first, so the
// drive is queried only for a full path with an existing root, and the error code keeps a failing
// lookup from throwing.
void CDlgFiles::UpdateSpaceInfo()
{
    const std::filesystem::path path(m_saveFolder);
    std::error_code error;
    uint64_t free = 0;
    if (path.has_root_name() && path.has_root_directory() && std::filesystem::exists(path.root_path(), error) &&
        !error &&
        (m_freeSpaceQuery ? m_freeSpaceQuery : DriveFreeSpace)(path.root_path().wstring(), free)) {
        m_sizeText = FormatString(IDS_SIZE_AND_FREE_SPACE, {FormatSize(m_totalSize), FormatSize(free)});
        // For a torrent of 1000000000 bytes the limit is 1104857600, so 1100000000 free bytes
        // count as low although the files would fit. OnCtlColorStatic then paints the line red; OK
        // isn't blocked by it.
        m_lowSpace = free < static_cast<uint64_t>(m_totalSize + kSpaceReserve);
        DoDataExchange(false, IDC_FILES_SIZE);
        ::InvalidateRect(GetDlgItem(IDC_FILES_SIZE), nullptr, TRUE);
        return;
    }
    m_sizeText = FormatSize(m_totalSize);
}

void CDlgFiles::UpdateCaption()
{
    std::wstring text = TranslateString(IDS_ADD_DOWNLOAD);
    // The loading text waits for the first tick, so a language change just after opening doesn't
    // show it early either.
    if (m_running && !m_firstTickPending)
        text += L". " + TranslateString(IDS_LOADING_TORRENT_FILE);
    SetWindowText(text.c_str());
}

LRESULT CDlgFiles::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    if (reinterpret_cast<HWND>(lParam) != GetDlgItem(IDC_FILES_SIZE) || !m_lowSpace) {
        handled = FALSE;
        return 0;
    }
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, RGB(255, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    // A system brush belongs to the system and must not be deleted. The transparent text
    // background lets it show through behind the letters.
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CDlgFiles::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
{
    KillTimer(kRowsTimer);
    // The window and its children still exist at this point, so the worker's last messages have a
    // valid target while it is being stopped.
    if (m_worker)
        StopWorker();
    handled = FALSE;
    return 0;
}

// Sets every fixed text again in the current language. Name, comment and size hold the torrent's
// data and are left to DoDataExchange; the caption goes through UpdateCaption to keep a loading
// text that is showing.
void CDlgFiles::Localize()
{
    static const struct {
        int control;
        UINT text;
    } texts[] = {
        {IDOK, IDS_OK},
        {IDCANCEL, IDS_CANCEL},
        {IDC_FILES_BROWSE, IDS_BROWSE},
        {IDC_FILES_CONTENT_GROUP, IDS_TORRENT_CONTENT},
        {IDC_FILES_SAVED_IN_LABEL, IDS_SAVED_IN},
        {IDC_FILES_OPEN_WINDOW, IDS_OPEN_TORRENT_WINDOW},
        {IDC_FILES_NAME_LABEL, IDS_NAME_LABEL},
        {IDC_FILES_COMMENT_LABEL, IDS_COMMENT_LABEL},
        {IDC_FILES_SIZE_LABEL, IDS_SIZE_LABEL},
        {IDC_FILES_INVERT, IDS_INVERT_CHOICES},
    };
    for (const auto& t : texts)
        SetDlgItemText(t.control, TranslateString(t.text).c_str());
    UpdateCaption();
    ::SendMessageW(GetDlgItem(IDC_FILES_SAVE_FOLDER), EM_SETCUEBANNER, TRUE,
                   reinterpret_cast<LPARAM>(TranslateString(IDS_DESTINATION_CUE).c_str()));
    m_list.SetColumnText(0, TranslateString(IDS_COLUMN_NAME));
    m_list.SetColumnText(1, TranslateString(IDS_COLUMN_SIZE));
}
