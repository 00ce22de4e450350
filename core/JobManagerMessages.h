#pragma once
// The private messages of the job manager's hidden window, and the class name
// by which a second instance finds it.
#include <windows.h>

constexpr wchar_t kJobManagerWindowClass[] = L"Corvane\\643C679883EE4f1d8E1894F6A490D155";

enum JobManagerMessage : UINT {
    WM_JM_QUIT = WM_USER + 109,
    WM_JM_CLOSE_MAIN_WINDOW = WM_USER + 110,
    WM_JM_SHOW_JOB = WM_USER + 111,
    WM_JM_CLOSE_JOB_REPORT = WM_USER + 112,
    WM_JM_ADD_TORRENT_FILE = WM_USER + 113,
    WM_JM_REMOVE_JOB = WM_USER + 114,
    WM_JM_SHOW_MAIN_WINDOW = WM_USER + 115,
    WM_JM_ASK_TO_INSTALL = WM_USER + 116,
    WM_JM_TORRENT_FINISHED = WM_USER + 117,
    WM_JM_ABOUT = WM_USER + 118,
    WM_JM_PING = WM_USER + 119,
    WM_JM_ADD_URL = WM_USER + 120,
    WM_JM_CREATE_TORRENT = WM_USER + 121,
    WM_JM_SHOW_STATISTICS = WM_USER + 122,
    WM_JM_CHECK_UPDATE = WM_USER + 123,
    WM_JM_UPDATE_DONE = WM_USER + 124,
    WM_JM_UPDATE_AVAILABLE = WM_USER + 125,
    WM_JM_INSTALL_UPDATE = WM_USER + 126,
    WM_JM_UP_TO_DATE = WM_USER + 127,
    // Carries a message of the program's own threads; see CPrivateMessageChannel.
    WM_JM_PRIVATE = WM_USER + 128,
    // Only ever a request inside the channel: the session's answers to adds.
    WM_JM_TORRENTS_ADDED = WM_USER + 129,
    // Only ever a request inside the channel: several files of the data folder to add.
    WM_JM_ADD_TORRENT_FILES = WM_USER + 130,
    // Only ever a request inside the channel: a new torrent's parameters are made.
    WM_JM_NEW_TORRENT_READY = WM_USER + 131,
};

// The reply to WM_JM_PING of an instance that is ending (a running one
// replies with its process id, never 0).
constexpr LRESULT kPingReplyStopping = 0;

// "WM_JM_PING" and the like, for log lines; null for other numbers.
const char* JobManagerMessageName(UINT message);
