// The job manager: the update check from the menu and the download of
// translations.
#include "engine/JobManager.h"

#include "core/LanguageManager.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/TranslationPackage.h"
#include "core/UpdateCheck.h"
#include "platform/ExceptionLog.h"
#include "resources/resource.h"

void CJobManager::OnCheckUpdate()
{
    if (m_updateThread || m_stopping)
        return; // a check is under way or not yet joined
    auto thread = std::make_unique<platform::CWorkerThread>();
    if (thread->Start([this] { CheckForUpdateThread(); }, THREAD_PRIORITY_BELOW_NORMAL))
        m_updateThread = std::move(thread);
}

void CJobManager::CheckForUpdateThread()
{
    // Reaches the manager only through the channel to its window.
    try {
        VersionTriple installed{0, 0, 0};
        if (CRegistrySettings::ReadInstalledCopy(nullptr, &installed) &&
            VersionLess(VersionTriple{0, 0, 0}, installed)) {
            const VersionTriple latest = GetLatestVersionCheck()(installed);
            if (VersionLess(installed, latest)) {
                const std::wstring text = FormatNewVersionText(installed, latest);
                if (m_channel.Send(m_hWnd, WM_JM_UPDATE_AVAILABLE, reinterpret_cast<WPARAM>(text.c_str())))
                    m_channel.Send(m_hWnd, WM_JM_INSTALL_UPDATE, reinterpret_cast<WPARAM>(&latest));
            } else {
                m_channel.Send(m_hWnd, WM_JM_UP_TO_DATE, IDS_UP_TO_DATE);
            }
        }
    } catch (...) {
        platform::LogCurrentException(L"Update check");
    }
    m_channel.Post(m_hWnd, WM_JM_UPDATE_DONE);
}

BOOL CJobManager::OnUpdateAvailable(const wchar_t* text)
{
    if (!text || m_stopping || m_quitRequested)
        return FALSE;
    bool check = true;
    if (FAILED(GetSettings()->GetBool(L"Options", L"CheckForUpdate", &check)))
        check = true;
    const int answer = GetJobManagerUi().AskAboutNewVersion(m_hWnd, text, check);
    GetSettings()->SetBool(L"Options", L"CheckForUpdate", check);
    if (RepostQuitAfterModalLoop())
        return FALSE;
    return answer == IDYES;
}

void CJobManager::OnInstallUpdate(const VersionTriple* version)
{
    if (!version || m_stopping || m_quitRequested)
        return;
    const VersionTriple wanted = *version; // the sender's copy lives only while it waits
    if (GetJobManagerUi().InstallUpdate(m_hWnd, wanted))
        RequestQuit(); // the installer replaces the running copy
    else
        RepostQuitAfterModalLoop();
}

void CJobManager::OnUpToDate()
{
    if (m_stopping || m_quitRequested)
        return;
    GetJobManagerUi().ShowMessage(m_hWnd, TranslateString(IDS_UP_TO_DATE), MB_ICONINFORMATION);
    RepostQuitAfterModalLoop();
}

void CJobManager::OnUpdateDone()
{
    if (!m_updateThread)
        return;
    // It posted this as its last act: the join is short.
    m_updateThread->JoinServingSentMessages(kWorkerJoinMs);
    m_updateThread.reset();
}

void CJobManager::OnDownloadLanguages()
{
    if (ExitBoxIsOpen() || m_languagesDialogOpen || m_stopping || m_quitRequested)
        return;
    m_languagesDialogOpen = true;
    std::wstring package;
    std::vector<std::wstring> codes;
    const HWND main = GetJobManagerUi().GetMainWindow();
    const bool downloaded = GetJobManagerUi().AskForTranslations(main ? main : m_hWnd, package, codes);
    m_languagesDialogOpen = false;
    if (RepostQuitAfterModalLoop() || !downloaded)
        return;
    std::wstring folder;
    if (FAILED(GetModuleFolder(nullptr, folder)))
        return;
    InstallTranslationPackage(package, codes, folder + L"Language\\",
                              [this](const std::wstring& line) { m_log.Write(line.c_str()); });
    ::DeleteFileW(package.c_str()); // the dialog's download, read whole
    // Re-selects the current language and tells every window.
    GetLanguageManager()->ReloadLanguages(folder + L"Language");
}
