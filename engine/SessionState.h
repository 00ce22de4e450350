#pragma once
// "session.state" in the data folder: the global rate limits and the pause
// flag, carried between runs. User-interface thread.
#include <string>
#include <windows.h>

#include <libtorrent/fwd.hpp>

struct SessionStateValues {
    int downloadRateLimit = -1; // bytes per second; -1 unlimited
    int uploadRateLimit = -1;
    bool paused = false;
};

// Exactly the three keys: "d19:download_rate_limiti-1e6:pausedi0e17:upload_rate_limiti-1ee".
std::string EncodeSessionState(const SessionStateValues& values);
// False when the content is neither empty nor a dictionary, or a limit is
// not an integer; what was read before the failure stays in `values`.
bool DecodeSessionState(const std::string& content, SessionStateValues& values);

// The session's limits as the file keeps them: libtorrent's 0 (unlimited) is -1.
SessionStateValues ReadSessionValues(lt::session& session);
// Applies limits above 0 and a set pause flag; 0 and -1 leave the session unlimited.
void ApplySessionValues(lt::session& session, const SessionStateValues& values);

std::wstring SessionStatePath();
// A file that holds the content already is not written again (S_FALSE):
// it lives in the data folder, where every write wakes the folder watcher.
HRESULT SaveSessionState(lt::session& session);
// The values as they are known without asking the session (any thread).
HRESULT SaveSessionState(const SessionStateValues& values);
void LoadSessionState(lt::session& session);
