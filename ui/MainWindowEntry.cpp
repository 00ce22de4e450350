#include "ui/MainWindowEntry.h"

#include <memory>

#include "ui/DlgTorrents.h"
#include "engine/JobManager.h"
#include "engine/JobManagerJobSource.h"

namespace {

struct TMainWindowSlot {
    std::unique_ptr<CJobManagerJobSource> defaultSource;
    CDlgTorrents* window = nullptr;
    void (*placementSaved)() = nullptr;
};

TMainWindowSlot& Slot()
{
    static TMainWindowSlot slot;
    return slot;
}

} // namespace

CDlgTorrents* GetMainWindow()
{
    return Slot().window;
}

namespace {

// The window, not yet created, with its handlers; kept in the slot.
CDlgTorrents* MakeWindow(ITorrentJobSource* source)
{
    TMainWindowSlot& slot = Slot();
    if (!source) {
        if (!slot.defaultSource)
            slot.defaultSource = std::make_unique<CJobManagerJobSource>();
        source = slot.defaultSource.get();
    }
    auto* window = new CDlgTorrents(*source);
    // The close box and Escape close it as the tray does: the job
    // manager hides the report windows with it.
    window->SetCloseHandler([] {
        if (CJobManager* manager = PeekJobManager())
            manager->PostCloseMainWindow();
        else
            CloseMainWindow();
    });
    window->SetFinalHandler([window] {
        if (Slot().window == window)
            Slot().window = nullptr;
        delete window;
    });
    window->SetEveryJobShownHandler([] {
        if (CJobManager* manager = PeekJobManager())
            manager->ReportStartupWhenShown();
    });
    window->SetPlacementSavedHandler([] {
        if (Slot().placementSaved)
            Slot().placementSaved();
    });
    slot.window = window;
    return window;
}

// Shown and brought forward; a box or dialog it owns comes with it.
void BringForward(CDlgTorrents* window)
{
    const HWND main = window->m_hWnd;
    window->ShowWindow(SW_SHOW);
    // A box or dialog the window owns comes forward with it, on top.
    const HWND popup = ::GetLastActivePopup(main);
    ::BringWindowToTop(main);
    ::SetForegroundWindow(popup);
    if (::IsIconic(main))
        window->ShowWindow(SW_RESTORE);
    if (popup != main)
        ::SetForegroundWindow(popup);
}

// Created: false (and nothing kept) when it cannot be.
bool Created(CDlgTorrents* window, bool created)
{
    if (created)
        return true;
    Slot().window = nullptr;
    delete window;
    return false;
}

} // namespace

CDlgTorrents* ShowMainWindow(HWND owner, ITorrentJobSource* source)
{
    TMainWindowSlot& slot = Slot();
    if (!slot.window) {
        CDlgTorrents* made = MakeWindow(source);
        if (!Created(made, made->Create(owner) != nullptr))
            return nullptr;
    }
    CDlgTorrents* window = slot.window;
    BringForward(window);
    ::UpdateWindow(window->m_hWnd);
    window->UpdateStatusBar();
    return window;
}

CDlgTorrents* OpenMainWindow(HWND owner, ITorrentJobSource* source)
{
    if (Slot().window)
        return ShowMainWindow(owner, source);
    CDlgTorrents* window = MakeWindow(source);
    return Created(window, window->CreateInSteps(owner, [window] { BringForward(window); }) != nullptr) ? window
                                                                                                       : nullptr;
}

void RefreshMainWindow()
{
    if (CDlgTorrents* window = GetMainWindow())
        window->UpdateStatusBar();
}

bool MainWindowShowsEveryJob()
{
    CDlgTorrents* window = GetMainWindow();
    return !window || window->ShowsEveryJob();
}

void SelectJobInMainWindow(unsigned id)
{
    if (CDlgTorrents* window = GetMainWindow())
        window->SelectJob(id);
}

void CloseMainWindow()
{
    if (CDlgTorrents* window = GetMainWindow(); window && window->m_hWnd)
        window->DestroyWindow(); // the final message deletes it
}

void SetMainWindowPlacementSavedHandler(void (*handler)())
{
    Slot().placementSaved = handler;
}
