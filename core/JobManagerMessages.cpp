/*
 * Turns a message number into its name through a table indexed by the distance from WM_JM_QUIT, so
 * table order must follow the enum without gaps.
 */
#include "core/JobManagerMessages.h"

const char* JobManagerMessageName(UINT message)
{
    static const char* const kNames[] = {
        "WM_JM_QUIT",          "WM_JM_CLOSE_MAIN_WINDOW", "WM_JM_SHOW_JOB",         "WM_JM_CLOSE_JOB_REPORT",
        "WM_JM_ADD_TORRENT_FILE", "WM_JM_REMOVE_JOB",     "WM_JM_SHOW_MAIN_WINDOW", "WM_JM_ASK_TO_INSTALL",
        "WM_JM_TORRENT_FINISHED", "WM_JM_ABOUT",          "WM_JM_PING",             "WM_JM_ADD_URL",
        "WM_JM_CREATE_TORRENT", "WM_JM_SHOW_STATISTICS",  "WM_JM_CHECK_UPDATE",     "WM_JM_UPDATE_DONE",
        "WM_JM_UPDATE_AVAILABLE", "WM_JM_INSTALL_UPDATE", "WM_JM_UP_TO_DATE",
        "WM_JM_PRIVATE",       "WM_JM_TORRENTS_ADDED",   "WM_JM_ADD_TORRENT_FILES",
        "WM_JM_NEW_TORRENT_READY",
    };
    if (message < WM_JM_QUIT || message > WM_JM_NEW_TORRENT_READY)
        return nullptr;
    // WM_JM_PING, for example, gives (WM_USER + 119) - (WM_USER + 109) = 10, the eleventh name.
    return kNames[message - WM_JM_QUIT];
}
