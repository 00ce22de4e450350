#pragma once
// What the job manager asks of the person and of the windows: the files
// dialog of a new torrent, the add-from-web dialog, its questions and
// messages, and the main window. The windows implement it; the composition
// root installs it before the job manager is created, tests install a fake.
// User-interface thread only. Every call may run a modal loop: callers look
// their jobs up again by id afterwards.
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

#include <libtorrent/fwd.hpp>
#include <libtorrent/sha1_hash.hpp>

#include "core/VersionTriple.h"
#include "engine/FilesDialogResult.h"

class IJobManagerUi {
public:
    virtual ~IJobManagerUi() = default;

    // The files dialog of a torrent seen for the first time, owned by owner.
    virtual FilesDialogResult AskForNewTorrent(HWND owner, const std::shared_ptr<const lt::torrent_info>& info) = 0;
    // The add-from-web dialog pre-filled with address; true with the
    // downloaded file and the address it came from, false when cancelled.
    virtual bool AskForUrlDownload(HWND owner, const std::wstring& address, std::wstring& file,
                                   std::wstring& downloadedFrom) = 0;
    // A question with a "do not show this again" box (ticked starts cleared
    // and tells what the user left it at); the button pressed.
    virtual int AskWithDoNotShowAgain(HWND owner, const std::wstring& text, UINT type, bool& ticked) = 0;
    // Brings the open do-not-show-again question forward; false when none is open.
    virtual bool ActivateOpenQuestion() = 0;
    // The create-torrent dialog: true once a .torrent was written. Then
    // seedFile is that file when the user asked to seed it (else empty) and
    // contentFolder the folder that holds its content.
    virtual bool ShowCreateTorrent(HWND owner, std::wstring& seedFile, std::wstring& contentFolder) = 0;
    // The modal options dialog, owned by owner; noMainWindow gives it a
    // taskbar button of its own.
    virtual void ShowOptions(HWND owner, bool noMainWindow) = 0;
    // A message box with the product caption; the button pressed.
    virtual int ShowMessage(HWND owner, const std::wstring& text, UINT type) = 0;
    // The new-version question with the release-notes link and the box
    // "&Check for updates automatically" (set from checkForUpdates, which
    // tells what the user left it at); the button pressed.
    virtual int AskAboutNewVersion(HWND owner, const std::wstring& text, bool& checkForUpdates) = 0;
    // Downloads the installer of version behind the progress dialog, checks
    // and starts it; true once it was started.
    virtual bool InstallUpdate(HWND owner, const VersionTriple& version) = 0;
    // The download-translations dialog: true with the downloaded package and
    // the codes it was asked for; false when nothing was downloaded.
    virtual bool AskForTranslations(HWND owner, std::wstring& packageFile, std::vector<std::wstring>& codes) = 0;

    // The main window: created when there is none, shown and brought
    // forward; null when it cannot be created.
    virtual HWND ShowMainWindow(HWND owner) = 0;
    // The same as the tray opens it: a window made anew comes over the next
    // few messages (the program answers between them), so it is hidden
    // when this returns.
    virtual HWND OpenMainWindow(HWND owner) { return ShowMainWindow(owner); }
    // The window when it exists, else null.
    virtual HWND GetMainWindow() = 0;
    // The status bar after a change of limits, pause or DHT.
    virtual void RefreshMainWindow() = 0;
    // Whether the main window has a row for every job; when not, it creates
    // the missing ones soon and calls ReportStartupWhenShown once they are.
    virtual bool MainWindowShowsEveryJob() { return true; }
    virtual void SelectJobInMainWindow(unsigned id) = 0;
    virtual void CloseMainWindow() = 0;

    // The report window of job `id` (no owner, its own taskbar button):
    // created when there is none, else restored and brought forward. Its
    // window, which WM_REPORT_UPDATE reaches when the job logged a line for
    // it; null when it cannot be created.
    virtual HWND ShowReport(unsigned id) = 0;
    // Destroyed, its object freed; nothing when there is none.
    virtual void CloseReport(unsigned id) = 0;
    // Hidden once the posted command arrives; the object stays.
    virtual void PostCloseReport(unsigned id) = 0;
    // Restored and brought forward when its window exists.
    virtual void ActivateReport(unsigned id) = 0;
    // The modal About dialog.
    virtual void ShowAbout(HWND owner) = 0;
    // A torrent's splash window: its page before the download (or after it)
    // when the torrent's banner-link file names one. The window may exist
    // (hidden until its page completes) or not; the object outlives it.
    class ISplashWindow {
    public:
        virtual ~ISplashWindow() = default;
        // Null, or a window that may already be gone (the user closed it).
        virtual HWND GetWindow() const = 0;
    };
    virtual std::shared_ptr<ISplashWindow> CreateSplash(const lt::sha1_hash& hash, bool beforeDownload) = 0;
};

// Posted by a job to its report window after a line for it was logged; the
// window then reads the lines it has not shown (TJob::GetReportLinesFrom).
constexpr UINT WM_REPORT_UPDATE = WM_USER + 89;

// Installed by the composition root before the job manager exists; the
// previous one back. Without one the manager asks nothing and shows nothing.
IJobManagerUi* SetJobManagerUi(IJobManagerUi* ui);
IJobManagerUi& GetJobManagerUi();
