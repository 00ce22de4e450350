#include "engine/TorrentFiles.h"

#include <boost/filesystem/operations.hpp>

#include "core/RegistrySettings.h"
#include "core/InfoHash.h"

std::wstring TorrentFilePath(const lt::sha1_hash& hash, const wchar_t* extension)
{
    return GetSettings()->GetDataFolder() + TorrentHashText(hash) + extension;
}

HRESULT RemoveJobFiles(const lt::sha1_hash& hash)
{
    // The ".torrent" goes first: a ".torrent" left without its ".state" (a
    // kill in between, or a ".torrent" that cannot be deleted) would come back
    // at the next start as a new torrent, asking for its files again.
    const std::wstring base = TorrentFilePath(hash, L"");
    const std::wstring torrent = base + kTorrentExtension;
    ::SetFileAttributesW(torrent.c_str(), FILE_ATTRIBUTE_NORMAL);
    HRESULT result = S_OK;
    if (!::DeleteFileW(torrent.c_str())) {
        const DWORD error = ::GetLastError();
        result = HRESULT_FROM_WIN32(error);
        if (error != ERROR_FILE_NOT_FOUND)
            return result; // the torrent stays whole, with its state
    }
    ::DeleteFileW((base + kStateExtension).c_str());
    ::DeleteFileW((base + kFastResumeExtension).c_str());
    boost::system::error_code ignored;
    boost::filesystem::remove_all(boost::filesystem::path(base), ignored);
    return result;
}
