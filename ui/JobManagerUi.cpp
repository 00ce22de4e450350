/*
 * Carries out the job manager's requests for user interface by opening the dialogs, boxes and
 * windows concerned. Most questions build a dialog on the stack, run it modally and copy its
 * results out afterwards. Main-window requests are forwarded to free functions and reduced to
 * window handles. Two things outlive a single call: m_reports owns the report windows by job id,
 * and m_openQuestion points at the question box now running.
 */
#include "ui/JobManagerUi.h"

#include "ui/DlgDownloadLanguages.h"
#include "ui/Updater.h"

#include "core/LanguageManager.h"
#include "engine/JobManager.h"
#include "resources/resource.h"
#include "ui/DlgAbout.h"
#include "ui/DlgCreateTorrent.h"
#include "ui/DlgFiles.h"
#include "ui/DlgOptions.h"
#include "ui/DlgSplash.h"
#include "ui/DlgTorrents.h"
#include "ui/DlgUrl.h"
#include "ui/MainWindowEntry.h"
#include "ui/MessageBoxes.h"

CJobManagerUi::CJobManagerUi()
{
    SetMainWindowPlacementSavedHandler([] {
        // The handler looks the manager up at each call and captures nothing, so it does not
        // depend on this object and does nothing while there is no manager.
        if (CJobManager* manager = PeekJobManager())
            manager->FitToWorkArea();
    });
}

FilesDialogResult CJobManagerUi::AskForNewTorrent(HWND owner, const std::shared_ptr<const lt::torrent_info>& info)
{
    CDlgFiles dialog(info);
    dialog.DoModal(owner);
    // The answer is taken from the dialog object and not from DoModal's return value.
    return dialog.GetResult();
}

bool CJobManagerUi::AskForUrlDownload(HWND owner, const std::wstring& address, std::wstring& file,
                                      std::wstring& downloadedFrom)
{
    CDlgUrl dialog;
    dialog.SetAddress(address);
    // IDOK alone is not enough, as the dialog also returns it after a failed download; the path
    // decides. On false both output strings keep their old values.
    if (dialog.DoModal(owner) != IDOK || dialog.GetDownloadedFile().empty())
        return false;
    file = dialog.GetDownloadedFile();
    downloadedFrom = dialog.GetAddress();
    return true;
}

int CJobManagerUi::AskWithDoNotShowAgain(HWND owner, const std::wstring& text, UINT type, bool& ticked)
{
    Common::CCustomMessageBox<CDlgDoNotShowThisAgain> box;
    box.Child().ticked = false;
    // Questions can nest, since the box runs a modal loop. If B opens while A is up, the pointer
    // goes from A to B, back to A and then to its value before A. The box lives on this stack
    // frame, so the pointer must be restored before returning.
    auto* previous = m_openQuestion;
    m_openQuestion = &box;
    const int answer = box.MessageBox(text, TranslateString(IDS_PRODUCT_NAME), type, owner);
    m_openQuestion = previous;
    ticked = box.Child().ticked;
    return answer;
}

bool CJobManagerUi::ActivateOpenQuestion()
{
    // The pointer is set before the box has its window, so the object alone does not prove there
    // is something to bring forward.
    if (!m_openQuestion || !m_openQuestion->IsWindow())
        return false;
    ::BringWindowToTop(m_openQuestion->m_hWnd);
    return true;
}

void CJobManagerUi::ShowOptions(HWND owner, bool noMainWindow)
{
    CDlgOptions dialog;
    dialog.DoModal(owner, noMainWindow ? 1 : 0);
}

bool CJobManagerUi::ShowCreateTorrent(HWND owner, std::wstring& seedFile, std::wstring& contentFolder)
{
    CDlgCreateTorrent dialog;
    if (dialog.DoModal(owner) != IDOK)
        return false;
    seedFile = dialog.GetSavedTorrentPath();
    contentFolder = dialog.GetSourcePath(); // the content folder after a creation
    return true;
}

int CJobManagerUi::ShowMessage(HWND owner, const std::wstring& text, UINT type)
{
    return ShowMessageBox(owner, text, type);
}

int CJobManagerUi::AskAboutNewVersion(HWND owner, const std::wstring& text, bool& checkForUpdates)
{
    // The leading :: picks the free function; without it the member of the same name would call
    // itself without end. The same holds for the main-window calls below.
    return ::AskAboutNewVersion(owner, text, checkForUpdates);
}

bool CJobManagerUi::InstallUpdate(HWND owner, const VersionTriple& version)
{
    CUpdater updater;
    return updater.InstallUpdate(owner, version);
}

bool CJobManagerUi::AskForTranslations(HWND owner, std::wstring& packageFile, std::vector<std::wstring>& codes)
{
    CDlgDownloadLanguages dialog;
    // Both outputs are written only when a package was downloaded, so on false the caller's values
    // are unchanged.
    if (dialog.DoModal(owner) != IDOK || dialog.GetDownloadedFile().empty())
        return false;
    packageFile = dialog.GetDownloadedFile();
    codes = dialog.GetRequestedCodes();
    return true;
}

HWND CJobManagerUi::ShowMainWindow(HWND owner)
{
    CDlgTorrents* window = ::ShowMainWindow(owner);
    return window ? window->m_hWnd : nullptr;
}

HWND CJobManagerUi::OpenMainWindow(HWND owner)
{
    CDlgTorrents* window = ::OpenMainWindow(owner);
    return window ? window->m_hWnd : nullptr;
}

HWND CJobManagerUi::GetMainWindow()
{
    CDlgTorrents* window = ::GetMainWindow();
    // The window object can exist while its window does not; callers then get null and not a stale
    // handle.
    return window && window->IsWindow() ? window->m_hWnd : nullptr;
}

void CJobManagerUi::RefreshMainWindow()
{
    ::RefreshMainWindow();
}

bool CJobManagerUi::MainWindowShowsEveryJob()
{
    return ::MainWindowShowsEveryJob();
}

void CJobManagerUi::SelectJobInMainWindow(unsigned id)
{
    ::SelectJobInMainWindow(id);
}

void CJobManagerUi::CloseMainWindow()
{
    ::CloseMainWindow();
}

// The pointer is borrowed from m_reports and is valid until the entry is erased or replaced.
CDlgReport* CJobManagerUi::FindReport(unsigned id)
{
    auto it = m_reports.find(id);
    return it == m_reports.end() ? nullptr : it->second.get();
}

HWND CJobManagerUi::ShowReport(unsigned id)
{
    // Creates an empty entry if the id is new, so one reference serves both the lookup and the
    // assignment below. An open report is brought forward, which keeps it to one window per job.
    std::unique_ptr<CDlgReport>& report = m_reports[id];
    if (report && report->IsWindow()) {
        report->Activate();
        return report->m_hWnd;
    }
    report = std::make_unique<CDlgReport>(m_reportSource, id); // a closed one is replaced
    if (!report->Create()) {
        // This destroys the object that the reference names, so report must not be touched
        // afterwards.
        m_reports.erase(id); // a later ShowReport tries again
        return nullptr;
    }
    return report->m_hWnd;
}

void CJobManagerUi::CloseReport(unsigned id)
{
    auto it = m_reports.find(id);
    if (it == m_reports.end())
        return;
    // Taken out of the map before the message is sent: calls that come back in while the window
    // closes find no entry, and the local pointer keeps the object alive until SendMessage has
    // returned.
    std::unique_ptr<CDlgReport> report = std::move(it->second);
    m_reports.erase(it);
    if (report->IsWindow())
        ::SendMessageW(report->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

// Posts the command and returns without waiting, so it can be used where closing at once would be
// too early. The entry stays in the map until CloseReport or a later ShowReport deals with it.
void CJobManagerUi::PostCloseReport(unsigned id)
{
    if (CDlgReport* report = FindReport(id); report && report->IsWindow())
        ::PostMessageW(report->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCLOSE, 0), 0);
}

void CJobManagerUi::ActivateReport(unsigned id)
{
    if (CDlgReport* report = FindReport(id); report && report->IsWindow())
        report->Activate();
}

void CJobManagerUi::ShowAbout(HWND owner)
{
    CDlgAbout dialog;
    dialog.DoModal(owner);
}

std::shared_ptr<IJobManagerUi::ISplashWindow> CJobManagerUi::CreateSplash(const lt::sha1_hash& hash,
                                                                        bool beforeDownload)
{
    // The caller receives the shared pointer and, unlike the reports, no reference is kept in this
    // class.
    return std::make_shared<CDlgSplash>(hash, beforeDownload);
}
