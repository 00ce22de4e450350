#pragma once
// How the job manager drives the main window. One window at a time, built
// from scratch on demand, owned here, deleted after its last message.
// User-interface thread only.
#include <windows.h>

class CDlgTorrents;
class ITorrentJobSource;

// The window when it exists, else null.
CDlgTorrents* GetMainWindow();
// Creates the window (owner: the job manager's hidden window) when there is
// none, shows it, brings it (or the last popup it owns) forward and updates
// its status bar. source may be null: the job manager's own jobs.
CDlgTorrents* ShowMainWindow(HWND owner, ITorrentJobSource* source = nullptr);
// As the tray opens it: a window that exists is shown as above; a new one is
// created hidden and comes in steps over the next messages
// (CDlgTorrents::CreateInSteps), shown, brought forward and painted last.
CDlgTorrents* OpenMainWindow(HWND owner, ITorrentJobSource* source = nullptr);
// The status bar, every second and after DHT, limit and pause changes.
void RefreshMainWindow();
// True without a window or when it has a row for every job (see
// CDlgTorrents::ShowsEveryJob).
bool MainWindowShowsEveryJob();
// Selects the row of a job (a job's "show in main window").
void SelectJobInMainWindow(unsigned id);
// Destroys the window; the object goes after its last message.
void CloseMainWindow();
// Called after the user moved or sized the window and its rectangle was
// saved (the job manager refits its windows there).
void SetMainWindowPlacementSavedHandler(void (*handler)());
