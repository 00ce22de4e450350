#include "engine/JobManagerUi.h"

namespace {

// No windows: no answer to any question, nothing shown.
class CSilentJobManagerUi final : public IJobManagerUi {
public:
    FilesDialogResult AskForNewTorrent(HWND, const std::shared_ptr<const lt::torrent_info>&) override { return {}; }
    bool AskForUrlDownload(HWND, const std::wstring&, std::wstring&, std::wstring&) override { return false; }
    int AskWithDoNotShowAgain(HWND, const std::wstring&, UINT, bool&) override { return IDCANCEL; }
    bool ActivateOpenQuestion() override { return false; }
    bool ShowCreateTorrent(HWND, std::wstring&, std::wstring&) override { return false; }
    void ShowOptions(HWND, bool) override {}
    int ShowMessage(HWND, const std::wstring&, UINT) override { return IDCANCEL; }
    // IDNO makes OnUpdateAvailable return FALSE, so no installation follows; `checkForUpdates`
    // stays as the caller set it.
    int AskAboutNewVersion(HWND, const std::wstring&, bool&) override { return IDNO; }
    bool InstallUpdate(HWND, const VersionTriple&) override { return false; }
    bool AskForTranslations(HWND, std::wstring&, std::vector<std::wstring>&) override { return false; }
    HWND ShowMainWindow(HWND) override { return nullptr; }
    HWND GetMainWindow() override { return nullptr; }
    void RefreshMainWindow() override {}
    void SelectJobInMainWindow(unsigned) override {}
    void CloseMainWindow() override {}
    HWND ShowReport(unsigned) override { return nullptr; }
    void CloseReport(unsigned) override {}
    void PostCloseReport(unsigned) override {}
    void ActivateReport(unsigned) override {}
    void ShowAbout(HWND) override {}
    std::shared_ptr<ISplashWindow> CreateSplash(const lt::sha1_hash&, bool) override { return nullptr; }
};

CSilentJobManagerUi g_silent;
IJobManagerUi* g_ui = nullptr;

} // namespace

IJobManagerUi* SetJobManagerUi(IJobManagerUi* ui)
{
    // The pointer is only borrowed: the installed object must outlive its use. Handing the
    // previous one back lets a caller restore it, and null brings the silent one back.
    IJobManagerUi* previous = g_ui;
    g_ui = ui;
    return previous;
}

IJobManagerUi& GetJobManagerUi()
{
    return g_ui ? *g_ui : g_silent;
}
