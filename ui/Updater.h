#pragma once
// The new-version question and the installer download behind the progress
// dialog, for the start-up check and the job manager's check from the menu.
// User-interface thread.
#include <string>
#include <windows.h>

#include "core/VersionTriple.h"

// The custom box with the release-notes child dialog (200): the link to the
// release notes and "&Check for updates automatically", set from and left in
// checkForUpdates. Yes/No with the information icon; the button pressed.
int AskAboutNewVersion(HWND owner, const std::wstring& text, bool& checkForUpdates);

class CUpdater {
public:
    // An installed client is registered and the server names a newer
    // version: the question is asked, its box stored as "CheckForUpdate".
    // True when the user wants to install; latest goes out.
    bool AskToUpdate(bool checkForUpdate, VersionTriple& latest);
    // The download thread behind the modal progress dialog (status 535,
    // format 550); true when the installer was started.
    bool InstallUpdate(HWND owner, const VersionTriple& version);

private:
    bool m_started = false;
};

// Step 7 of the main routine: true when an installer was started (the
// program then ends).
bool CheckForUpdateAtStartup();
