/*
 * Offers a newer version and, on Yes, downloads and starts its installer. The start-up check reads
 * the stored setting, then AskToUpdate compares versions and hands the offered one to
 * InstallUpdate, which blocks in a modal dialog while a worker thread downloads.
 */
#include "ui/Updater.h"

#include "core/InstallerDownload.h"
#include "core/LanguageManager.h"
#include "core/RegistrySettings.h"
#include "core/UpdateCheck.h"
#include "platform/ExceptionLog.h"
#include "resources/resource.h"
#include "ui/CustomMessageBox.h"
#include "ui/DlgProgressSimple.h"
#include "ui/DlgViewReleaseNotes.h"

int AskAboutNewVersion(HWND owner, const std::wstring& text, bool& checkForUpdates)
{
    Common::CCustomMessageBox<CDlgViewReleaseNotes> box;
    box.Child().ticked = checkForUpdates;
    box.Child().SetHyperLink(GetReleaseNotesUrl());
    const int answer =
        box.MessageBox(text, TranslateString(IDS_PRODUCT_NAME), MB_YESNO | MB_ICONINFORMATION, owner);
    checkForUpdates = box.Child().ticked;
    return answer;
}

bool CUpdater::AskToUpdate(bool checkForUpdate, VersionTriple& latest)
{
    // Stays 0.0.0 unless the read fills it, and 0.0.0 counts as no installed client. With 2.1.0
    // installed, an offer of 2.1.0 or 2.0.9 asks nothing; 2.1.1 does.
    VersionTriple installed{0, 0, 0};
    // The registered installed client's version, not the running program's.
    if (!CRegistrySettings::ReadInstalledCopy(nullptr, &installed) || !VersionLess(VersionTriple{0, 0, 0}, installed))
        return false;
    const VersionTriple offered = GetLatestVersionCheck()(installed);
    if (!VersionLess(installed, offered))
        return false;
    bool check = checkForUpdate;
    const int answer = AskAboutNewVersion(nullptr, FormatNewVersionText(installed, offered), check);
    // Stored whatever the answer, so No with the box cleared still turns off later start-up
    // checks.
    GetSettings()->SetBool(L"Options", L"CheckForUpdate", check);
    latest = offered;
    return answer == IDYES;
}

bool CUpdater::InstallUpdate(HWND owner, const VersionTriple& version)
{
    m_started = false;
    CDlgProgressSimple progress;
    progress.SetStatusId(IDS_DOWNLOADING_COMPONENTS);
    progress.SetFormatId(IDS_DOWNLOADING_COMPONENTS_OF);
    try {
        // RunModal joins the download thread before it returns.
        progress.RunModal(owner, [this, &version](CDlgProgressSimple& dialog) {
            dialog.SetStatus(IDS_DOWNLOADING_COMPONENTS);
            // Written on the download thread and read only after the join. Any progress result but
            // S_OK returns false to the downloader.
            m_started = DownloadAndRunUpdate(version, dialog.m_hWnd, [&dialog](uint64_t done, uint64_t total) {
                return dialog.OnProgress(static_cast<ULONG>(done), static_cast<ULONG>(total), 0, nullptr) == S_OK;
            });
        });
    } catch (...) {
        // A throw skips the assignment to m_started, so the caller gets false and carries on.
        platform::LogCurrentException(L"Installer download");
    }
    return m_started;
}

bool CheckForUpdateAtStartup()
{
    bool check = true;
    // An unreadable setting counts as on.
    if (FAILED(GetSettings()->GetBool(L"Options", L"CheckForUpdate", &check)))
        check = true;
    if (!check)
        return false;
    CUpdater updater;
    VersionTriple latest{0, 0, 0};
    return updater.AskToUpdate(check, latest) && updater.InstallUpdate(nullptr, latest);
}
