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
    const std::wstring base = TorrentFilePath(hash, L"");
    ::DeleteFileW((base + kStateExtension).c_str());
    ::DeleteFileW((base + kFastResumeExtension).c_str());
    boost::system::error_code ignored;
    boost::filesystem::remove_all(boost::filesystem::path(base), ignored);
    const std::wstring torrent = base + kTorrentExtension;
    ::SetFileAttributesW(torrent.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (::DeleteFileW(torrent.c_str()))
        return S_OK;
    return HRESULT_FROM_WIN32(::GetLastError());
}
