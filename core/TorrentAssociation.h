#pragma once
// The start-up check of the .torrent association: an installed client whose
// association is not its own asks (unless the user turned the check off)
// whether to take it. User-interface thread; the question is modal, and a
// second check while it is open returns at once.
#include <windows.h>

void CheckTorrentAssociation(HWND owner);
