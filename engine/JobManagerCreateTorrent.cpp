// The create-torrent command of the job manager.
#include "engine/JobManager.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <libtorrent/torrent_info.hpp>

#include "core/InfoHash.h"
#include "core/PlaceToIncomingFolder.h"
#include "engine/TorrentState.h"
#include "platform/StringConv.h"

// The dialog leaves seedFile empty when the torrent was written but is not to be seeded. The
// creation is logged and counted either way; the rest runs only for a torrent to seed.
void CJobManager::OnCreateTorrent()
{
    std::wstring seedFile, contentFolder;
    if (!GetJobManagerUi().ShowCreateTorrent(m_hWnd, seedFile, contentFolder))
        return;
    m_log.Write(seedFile.empty() ? L"Create torrent: written" : (L"Create torrent: seeding " + seedFile).c_str());
    m_statistic.OnTorrentCreated();
    // The program may have begun to end while the dialog was open; the torrent then stays written
    // and counted, but is not added.
    if (seedFile.empty() || m_stopping || m_quitRequested)
        return;
    try {
        lt::error_code ec;
        const lt::torrent_info info(platform::WideToUtf8(seedFile), ec);
        if (ec)
            return;
        // The state comes first: the watcher then adds the torrent without
        // the files dialog, saved where its content already lies.
        const lt::sha1_hash hash = TorrentHash(info.info_hashes());
        TorrentState state;
        // A state already stored for this info-hash is kept as it is, with its save path and
        // place, and the torrent is not counted as added again.
        if (FAILED(LoadTorrentState(hash, state))) {
            state = TorrentState();
            state.save_path = contentFolder;
            state.completion = true;
            state.added_on = boost::posix_time::second_clock::local_time();
            // Without a stored state the watcher would ask with the files dialog, so the torrent
            // file is not placed when the save fails.
            if (FAILED(SaveTorrentState(hash, state)))
                return;
            m_statistic.OnTorrentAdded();
        }
        CRV::PlaceToIncomingFolder(seedFile, std::wstring(), nullptr);
    } catch (...) {
        m_log.Write(L"Create torrent: the created torrent could not be added");
    }
}
