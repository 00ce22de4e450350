#pragma once
// The files dialog of a new torrent (dialog 208): save folder, the files to
// download, whether the torrent's window opens. User-interface thread.
//
// Entry for the folder watcher / job manager:
//     CDlgFiles dialog(torrentInfo);             // std::shared_ptr<const lt::torrent_info>
//     const INT_PTR answer = dialog.DoModal(owner);
//     IDOK     -> dialog.GetResult(): saveFolder, filePriorities (one per
//                 file, pad files included), openTorrentWindow
//     IDCANCEL -> the user refused the torrent
//     0        -> no answer (WM_QUIT ended the dialog, or it could not be
//                 created): keep the torrent and ask again later
// The result also carries the outcome. The dialog keeps the torrent alive
// until its list-filling worker has been joined, which happens before
// DoModal returns.
// The list is virtual: the rows, their order by path and their check boxes
// live in the dialog's own arrays, so a torrent of tens of thousands of files
// opens at once and every command over all rows is one pass over an array.
// The worker prepares rows (texts and sort keys) off the user-interface
// thread and hands them over in batches, which are merged into the order.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include <libtorrent/torrent_info.hpp>

#include "platform/CheckListViewCtrl.h"
#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"
#include "platform/Handle.h"
#include "resources/resource.h"
#include "ui/EditFilePath.h"
#include "engine/FilesDialogResult.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgFiles : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgFiles, platform::CDialogImpl<CDlgFiles>>,
                  public platform::CWinDataExchangeEx<CDlgFiles>,
                  public platform::CDialogResize<CDlgFiles> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, CDlgFiles, platform::CDialogImpl<CDlgFiles>>;

public:
    enum { IDD = IDD_FILES };
    static constexpr UINT_PTR kSpaceTimer = 2008;
    static constexpr UINT_PTR kListTimer = 2009;
    static constexpr UINT_PTR kRowsTimer = 2010;
    // Posted by the worker when it has added its last row.
    static constexpr UINT WM_FILES_LISTED = WM_APP + 0x140;
    // Posted by the worker when rows wait to be taken.
    static constexpr UINT WM_FILES_ROWS = WM_APP + 0x141;

    // torrent may be null: an empty list (OK stays disabled).
    explicit CDlgFiles(std::shared_ptr<const lt::torrent_info> torrent);
    ~CDlgFiles() override;

    INT_PTR DoModal(HWND owner);
    const FilesDialogResult& GetResult() const { return m_result; }
    const std::wstring& GetSaveFolder() const { return m_result.saveFolder; }
    const std::vector<lt::download_priority_t>& GetFilePriorities() const { return m_result.filePriorities; }
    bool GetOpenTorrentWindow() const { return m_result.openTorrentWindow; }

    // For tests: called on the worker before each listed file (file index).
    void SetFillHook(std::function<void(int)> hook) { m_fillHook = std::move(hook); }
    // For tests: the free space of a drive's root ("C:\\"); false when unknown.
    using FreeSpaceQuery = std::function<bool(const std::wstring& root, uint64_t& free)>;
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpaceQuery = std::move(query); }
    bool HasWorker() const { return m_worker != nullptr; }

    void Localize();
    bool DoDataExchange(bool save, UINT id = 0);
    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count);

    BEGIN_MSG_MAP(CDlgFiles)
        CHAIN_MSG_MAP(platform::CDialogResize<CDlgFiles>)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(ID_SELECT_ALL, OnSelectAll)
        COMMAND_ID_HANDLER(IDC_FILES_BROWSE, OnBrowse)
        COMMAND_ID_HANDLER(IDC_FILES_INVERT, OnInvertChoices)
        COMMAND_ID_HANDLER(IDC_FILES_SAVE_FOLDER, OnPathChanged)
        COMMAND_ID_HANDLER(ID_INVERT_SELECTION, OnInvertSelection)
        COMMAND_ID_HANDLER(ID_CHECK_SELECTED, OnCheckSelected)
        COMMAND_ID_HANDLER(ID_UNCHECK_SELECTED, OnUncheckSelected)
        MESSAGE_HANDLER(WM_FILES_LISTED, OnFilesListed)
        MESSAGE_HANDLER(WM_FILES_ROWS, OnFilesRows)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

    void SelectAll();
    void InvertSelection();
    void CheckSelected(bool check);
    void InvertChoices();

private:
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled);
    LRESULT OnItemChanged(const NMLISTVIEW& change);
    LRESULT OnGetDispInfo(NMLVDISPINFOW& info);
    LRESULT OnFindItem(const NMLVFINDITEMW& find);
    LRESULT OnContextMenu(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnInitDialog(UINT message, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnSelectAll(WORD, WORD, HWND, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);
    LRESULT OnInvertChoices(WORD, WORD, HWND, BOOL&);
    LRESULT OnPathChanged(WORD code, WORD, HWND, BOOL& handled);
    LRESULT OnInvertSelection(WORD, WORD, HWND, BOOL&);
    LRESULT OnCheckSelected(WORD, WORD, HWND, BOOL&);
    LRESULT OnUncheckSelected(WORD, WORD, HWND, BOOL&);
    LRESULT OnFilesListed(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnFilesRows(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    void FillFileList();
    // Merges the rows the worker prepared into the order; selection and
    // focus stay on their files.
    void TakeListedRows();
    // After a change of many checks at once.
    void UpdateOkButton();
    void StopWorker();
    void RestartSpaceTimer();
    void UpdateSpaceInfo();
    void UpdateCaption();
    bool IsValidSaveFolder() const;

    std::shared_ptr<const lt::torrent_info> m_torrent;
    std::atomic<bool> m_running{false};
    std::unique_ptr<std::thread> m_worker;
    platform::CHandle m_workerDone; // set by the worker as its last step
    std::recursive_mutex m_lock;
    // One file of the list: what its row shows and what orders it.
    struct TFileRow {
        std::wstring path; // native separators
        std::wstring size;
        std::string sortKey; // the platform's case-blind collation of the path
        int fileIndex = 0;   // in the torrent's file storage
    };
    std::mutex m_pendingLock;
    std::vector<TFileRow> m_pendingRows; // prepared by the worker, not yet taken
    std::vector<TFileRow> m_files;       // taken, in the order they came
    std::vector<uint8_t> m_checked;      // per entry of m_files
    std::vector<int> m_rows;             // row -> entry of m_files, ascending by path
    uint64_t m_lastTakeMs = 0;
    int m_checkedCount = 0;
    std::atomic<bool> m_defaultCheck{true};
    bool m_firstTickPending = false;
    platform::CCheckListViewCtrl m_list;
    std::wstring m_saveFolder;
    std::vector<int> m_filePriorities; // 1 download, 0 skip, per file
    bool m_openTorrentWindow = true;
    Common::CEditFilePath m_saveFolderEdit;
    std::wstring m_sizeText;
    bool m_lowSpace = false;
    std::wstring m_name;
    std::wstring m_comment;
    int64_t m_totalSize = 0;
    bool m_accepted = false;
    bool m_cancelled = false;
    FilesDialogResult m_result;
    std::function<void(int)> m_fillHook;
    FreeSpaceQuery m_freeSpaceQuery;
};
