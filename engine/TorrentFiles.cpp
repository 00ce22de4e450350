#include "engine/TorrentFiles.h"

#include "core/RegistrySettings.h"
#include "engine/InfoHash.h"

std::wstring TorrentFilePath(const lt::sha1_hash& hash, const wchar_t* extension)
{
    return GetSettings()->GetDataFolder() + TorrentHashText(hash) + extension;
}
