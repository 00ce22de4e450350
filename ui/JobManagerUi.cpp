#include "ui/JobManagerUi.h"

#include "core/LanguageManager.h"
#include "engine/JobManager.h"
#include "resources/resource.h"
#include "ui/DlgCreateTorrent.h"
#include "ui/DlgFiles.h"
#include "ui/DlgTorrents.h"
#include "ui/DlgUrl.h"
#include "ui/MainWindowEntry.h"
#include "ui/MessageBoxes.h"

CJobManagerUi::CJobManagerUi()
{
    SetMainWindowPlacementSavedHandler([] {
        if (CJobManager* manager = PeekJobManager())
            manager->FitToWorkArea();
    });
}

FilesDialogResult CJobManagerUi::AskForNewTorrent(HWND owner, const std::shared_ptr<const lt::torrent_info>& info)
{
    CDlgFiles dialog(info);
    dialog.DoModal(owner);
    return dialog.GetResult();
}

bool CJobManagerUi::AskForUrlDownload(HWND owner, const std::wstring& address, std::wstring& file,
                                      std::wstring& downloadedFrom)
{
    CDlgUrl dialog;
    dialog.SetAddress(address);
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
    auto* previous = m_openQuestion;
    m_openQuestion = &box;
    const int answer = box.MessageBox(text, TranslateString(IDS_PRODUCT_NAME), type, owner);
    m_openQuestion = previous;
    ticked = box.Child().ticked;
    return answer;
}

bool CJobManagerUi::ActivateOpenQuestion()
{
    if (!m_openQuestion || !m_openQuestion->IsWindow())
        return false;
    ::BringWindowToTop(m_openQuestion->m_hWnd);
    return true;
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

HWND CJobManagerUi::ShowMainWindow(HWND owner)
{
    CDlgTorrents* window = ::ShowMainWindow(owner);
    return window ? window->m_hWnd : nullptr;
}

void CJobManagerUi::ToggleMainWindow(HWND owner)
{
    ::ToggleMainWindow(owner);
}

HWND CJobManagerUi::GetMainWindow()
{
    CDlgTorrents* window = ::GetMainWindow();
    return window && window->IsWindow() ? window->m_hWnd : nullptr;
}

void CJobManagerUi::RefreshMainWindow()
{
    ::RefreshMainWindow();
}

void CJobManagerUi::SelectJobInMainWindow(unsigned id)
{
    ::SelectJobInMainWindow(id);
}

void CJobManagerUi::CloseMainWindow()
{
    ::CloseMainWindow();
}
