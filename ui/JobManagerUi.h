#pragma once
// The windows' side of the job manager's interface: the files and
// add-from-web dialogs, the custom message boxes, the main window, the
// About dialog and the splash windows.
// User-interface thread only.
#include <map>
#include <memory>

#include "engine/JobManagerJobSource.h"
#include "engine/JobManagerUi.h"
#include "ui/CustomMessageBox.h"
#include "ui/DlgReport.h"
#include "ui/DlgDoNotShowThisAgain.h"

class CJobManagerUi final : public IJobManagerUi {
public:
    // Installs the main window's placement handler: the job manager follows
    // the main window to its monitor.
    CJobManagerUi();

    FilesDialogResult AskForNewTorrent(HWND owner, const std::shared_ptr<const lt::torrent_info>& info) override;
    bool AskForUrlDownload(HWND owner, const std::wstring& address, std::wstring& file,
                           std::wstring& downloadedFrom) override;
    int AskWithDoNotShowAgain(HWND owner, const std::wstring& text, UINT type, bool& ticked) override;
    bool ActivateOpenQuestion() override;
    bool ShowCreateTorrent(HWND owner, std::wstring& seedFile, std::wstring& contentFolder) override;
    void ShowOptions(HWND owner, bool noMainWindow) override;
    int ShowMessage(HWND owner, const std::wstring& text, UINT type) override;
    int AskAboutNewVersion(HWND owner, const std::wstring& text, bool& checkForUpdates) override;
    bool InstallUpdate(HWND owner, const VersionTriple& version) override;
    bool AskForTranslations(HWND owner, std::wstring& packageFile, std::vector<std::wstring>& codes) override;

    HWND ShowMainWindow(HWND owner) override;
    HWND OpenMainWindow(HWND owner) override;
    HWND GetMainWindow() override;
    void RefreshMainWindow() override;
    bool MainWindowShowsEveryJob() override;
    void SelectJobInMainWindow(unsigned id) override;
    void CloseMainWindow() override;

    // The report windows, one per job, owned here; they read the job
    // manager's jobs, or `source` when one is given (tests).
    HWND ShowReport(unsigned id) override;
    void CloseReport(unsigned id) override;
    void PostCloseReport(unsigned id) override;
    void ActivateReport(unsigned id) override;
    void SetReportSource(ITorrentJobSource* source) { m_reportSource = source; }
    // The report object of a job, null when none (tests).
    CDlgReport* FindReport(unsigned id);
    void ShowAbout(HWND owner) override;
    std::shared_ptr<ISplashWindow> CreateSplash(const lt::sha1_hash& hash, bool beforeDownload) override;

private:
    CJobManagerJobSource m_jobSource;
    ITorrentJobSource* m_reportSource = &m_jobSource;
    std::map<unsigned, std::unique_ptr<CDlgReport>> m_reports;
    Common::CCustomMessageBox<CDlgDoNotShowThisAgain>* m_openQuestion = nullptr; // while AskWithDoNotShowAgain runs
};
