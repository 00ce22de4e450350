#pragma once
// What the files dialog of a new torrent answers; see ui/DlgFiles.h.
#include <string>
#include <vector>

#include <libtorrent/download_priority.hpp>

struct FilesDialogResult {
    enum class Outcome {
        accepted,  // OK with a valid save folder
        cancelled, // Cancel or the close box: the user refused the torrent
        noAnswer,  // ended by WM_QUIT or never shown: ask again at the next start
    };
    Outcome outcome = Outcome::noAnswer;
    // The rest is meaningful only when accepted.
    std::wstring saveFolder;
    // One per file of the torrent, pad files included, in the torrent's file
    // order: lt::default_priority for a ticked file, lt::dont_download else.
    std::vector<lt::download_priority_t> filePriorities;
    bool openTorrentWindow = true;
};
