#pragma once
// The modal create-torrent dialog (218): source, announce URLs, comment,
// private flag, piece length and start seeding; Create hashes the content
// behind the progress dialog and writes the .torrent where the user saves
// it. User-interface thread.
//
//     CDlgCreateTorrent dialog;
//     if (dialog.DoModal(owner) == IDOK)   // only after a .torrent was written
//         dialog.GetSavedTorrentPath()     // that file when start seeding was on, else empty
//         dialog.GetSourcePath()           // now the folder that holds the content
// The hashing worker has been joined whenever Create returns to the dialog.
#include <functional>
#include <string>
#include <windows.h>

#include "platform/DataExchange.h"
#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"
#include "resources/resource.h"
#include "ui/EditFilePath.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

struct create_context;
class CDlgProgressSimple;

class CDlgCreateTorrent
    : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgCreateTorrent, platform::CDialogImpl<CDlgCreateTorrent>>,
      public platform::CWinDataExchangeEx<CDlgCreateTorrent>,
      public platform::CDialogResize<CDlgCreateTorrent> {
    using TLocalized =
        CLocalizedDialog<CMultiMonitorSystemWindow, CDlgCreateTorrent, platform::CDialogImpl<CDlgCreateTorrent>>;

public:
    enum { IDD = IDD_CREATE_TORRENT };
    // Asks where to save: the proposed file name in, the chosen path out;
    // false when the user cancelled. Tests replace the save dialog with it.
    using SavePathChooser = std::function<bool(HWND owner, const std::wstring& proposed, std::wstring& chosen)>;

    CDlgCreateTorrent() = default;
    ~CDlgCreateTorrent() override = default;

    INT_PTR DoModal(HWND owner);
    const std::wstring& GetSavedTorrentPath() const { return m_savedTorrentPath; }
    const std::wstring& GetSourcePath() const { return m_sourcePath; }

    void SetSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }
    // For tests: the hashing threads (0: one per core).
    void SetHashingThreads(unsigned threads) { m_threads = threads; }

    void Localize();
    bool DoDataExchange(bool save, UINT id = 0);
    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count);

    BEGIN_MSG_MAP(CDlgCreateTorrent)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnCreate)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_ID_HANDLER(IDC_CREATE_BROWSE, OnBrowse)
        CHAIN_MSG_MAP(TLocalized)
        CHAIN_MSG_MAP(platform::CDialogResize<CDlgCreateTorrent>)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnCreate(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnBrowse(WORD, WORD, HWND, BOOL&);

    // On the progress dialog's worker: fills the context, or the error text.
    void DoCreate(CDlgProgressSimple& progress, create_context& context, std::wstring& error);
    bool ChooseSavePath(const std::wstring& proposed, std::wstring& chosen);
    void SetCueBanners();
    void FillPieceLengths();

    std::wstring m_sourcePath;
    std::wstring m_savedTorrentPath;
    std::wstring m_trackersText;
    std::wstring m_comment;
    bool m_private = false;
    bool m_startSeeding = false;
    bool m_written = false;
    unsigned m_threads = 0;
    HWND m_pieceLengths = nullptr;
    Common::CEditFilePath m_sourceEdit;
    SavePathChooser m_chooseSavePath;
};
