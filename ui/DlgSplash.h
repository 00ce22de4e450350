#pragma once
// The splash window of a payload torrent (dialog 202): its page before the
// download or after it, in the browser host, with OK; sized to the page's
// own size record and centred on the cursor's monitor once the page has
// completed, hidden until then. The banner-link file names the pages; a
// page is shown once (its key is emptied), and only a canonical .htm or
// .html file inside the torrent's own folder is shown at all. Owned by its
// job through IJobManagerUi; the window never outlives the object.
// User-interface thread only.
#include <string>
#include <windows.h>

#include <libtorrent/sha1_hash.hpp>

#include "engine/JobManagerUi.h"
#include "platform/DialogImpl.h"
#include "platform/DialogResize.h"
#include "platform/WindowIcons.h"
#include "resources/resource.h"
#include "ui/DHTMLControl.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgSplash : public CMultiMonitorSystemWindow<platform::CDialogImpl<CDlgSplash>>,
                   public platform::CDialogResize<CDlgSplash>,
                   public IJobManagerUi::ISplashWindow {
public:
    enum { IDD = IDD_SPLASH };
    static constexpr UINT kBrowserId = 1974;
    static constexpr UINT_PTR kTimer = 2008;
    static constexpr UINT kTimerMs = 5000;

    // Reads the torrent's banner-link file and, when it names a page to
    // show, creates the (hidden) window; the key is written back emptied.
    CDlgSplash(const lt::sha1_hash& hash, bool beforeDownload);
    ~CDlgSplash() override;

    HWND GetWindow() const override { return m_hWnd; }
    CDHTMLControlImpl& GetBrowser() { return m_browser; }

    // The banner-link file of a torrent: <data folder><HEX>\<HEX>.url.
    static std::wstring ShortcutPath(const lt::sha1_hash& hash);
    // The window size for a page size record (text of the page's first
    // comment), a host client size and the window's frame around it; false
    // when the record gives no size (the window keeps its own). framed: the
    // size is the page area plus the window's frame.
    static bool SizeForRecord(const std::wstring& record, const RECT& hostClient, const RECT& window, SIZE& size,
                              bool* framed = nullptr);

    static const platform::DlgResizeEntry* GetDlgResizeMap(size_t& count);

    BEGIN_MSG_MAP(CDlgSplash)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_HTML_TITLECHANGE, OnTitleChange)
        MESSAGE_HANDLER(WM_HTML_DOCUMENTCOMPLETE, OnDocumentComplete)
        CHAIN_MSG_MAP(platform::CDialogResize<CDlgSplash>)
    END_MSG_MAP()

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM page, BOOL&);
    LRESULT OnClose(WORD, WORD, HWND, BOOL&);
    LRESULT OnTimer(UINT, WPARAM id, LPARAM, BOOL&);
    LRESULT OnTitleChange(UINT, WPARAM title, LPARAM, BOOL&);
    LRESULT OnDocumentComplete(UINT, WPARAM, LPARAM url, BOOL&);
    // Sizes the window so that the host's client area is page; false when it was.
    bool FitPageArea(SIZE page);

    CDHTMLControlImpl m_browser;
    platform::CWindowIcons m_icons; // the window goes first (the destructor)
};
