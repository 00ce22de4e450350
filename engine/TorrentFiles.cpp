/*
 * Builds the paths of a torrent's files from its info-hash and deletes what is no longer wanted: a
 * removed torrent's set, a hand-placed ".torrent", and temporaries left by interrupted atomic
 * writes. The two removal functions go through TorrentFilePath, as the state file's path does, so
 * names agree. The start-up sweep works from directory listings instead, and the name checks at
 * the top decide what it may touch. Nothing is cached here: the data folder is asked of the
 * settings or passed in.
 */
#include "engine/TorrentFiles.h"

#include <boost/filesystem/operations.hpp>

#include <cwctype>

#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "core/RegistrySettings.h"

namespace {

// 40 hex digits, as TorrentHashText writes them (any case: names compare without it).
bool IsHashText(const std::wstring& text)
{
    if (text.size() != 40)
        return false;
    for (wchar_t c : text)
        if (!std::iswxdigit(c))
            return false;
    return true;
}

// The name is split at its first dot, so everything behind it must be a known extension: forty hex
// digits with ".state" pass, with ".state.bak" they do not.
bool IsStateFileName(const std::wstring& name)
{
    static const wchar_t* const kSessionFiles[] = {L"session.state", L"session.dht", L"statistic.crv"};
    for (const wchar_t* file : kSessionFiles)
        if (_wcsicmp(name.c_str(), file) == 0)
            return true;
    const size_t dot = name.find(L'.');
    if (dot == std::wstring::npos || !IsHashText(name.substr(0, dot)))
        return false;
    const std::wstring extension = name.substr(dot);
    for (const wchar_t* known : {kTorrentExtension, kStateExtension, kFastResumeExtension})
        if (_wcsicmp(extension.c_str(), known) == 0)
            return true;
    return false;
}

} // namespace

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
        // A missing ".torrent" does not stop the clean-up, but its error is still what the caller
        // gets.
        if (error != ERROR_FILE_NOT_FOUND)
            return result; // the torrent stays whole, with its state
    }
    ::DeleteFileW((base + kStateExtension).c_str());
    ::DeleteFileW((base + kFastResumeExtension).c_str());
    boost::system::error_code ignored;
    boost::filesystem::remove_all(boost::filesystem::path(base), ignored);
    return result;
}

HRESULT RemoveAddedFromFile(const lt::sha1_hash& hash, const std::wstring& path)
{
    const std::wstring folder = GetSettings()->GetDataFolder();
    // The prefix test relies on the folder ending in a separator, and the search starts right
    // behind it: with "C:\data\" (8 characters), "C:\data\a.torrent" passes and
    // "C:\data\sub\a.torrent" does not.
    const bool inFolder = !folder.empty() && path.size() > folder.size() &&
                          _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
                          path.find_first_of(L"\\/", folder.size()) == std::wstring::npos;
    if (!inFolder || _wcsicmp(path.c_str(), TorrentFilePath(hash, kTorrentExtension).c_str()) == 0)
        return S_OK;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (::DeleteFileW(path.c_str()))
        return S_OK;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

size_t RemoveDataFolderLeftovers(const std::wstring& dataFolder, const FILETIME& writtenBefore)
{
    // With an empty folder the pattern below would be a bare "*", which lists the current
    // directory.
    if (dataFolder.empty())
        return 0;
    size_t removed = RemoveAtomicLeftovers(dataFolder, IsStateFileName, writtenBefore);
    // The torrents' own folders: payload files and their links, all written by us.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW((dataFolder + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return removed;
    do {
        // Junctions and symbolic links are left out: the sweep below accepts every name and would
        // otherwise delete in the link's target.
        const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                            !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (folder && IsHashText(data.cFileName))
            removed += RemoveAtomicLeftovers(
                dataFolder + data.cFileName + L"\\", [](const std::wstring&) { return true; }, writtenBefore);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return removed;
}
