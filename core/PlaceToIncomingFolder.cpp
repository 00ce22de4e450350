#include "core/PlaceToIncomingFolder.h"

#include <libtorrent/torrent_info.hpp>

#include "platform/ExceptionLog.h"
#include "core/AtomicFile.h"
#include "core/Format.h"
#include "core/PlaceholderFormat.h"
#include "core/RegistrySettings.h"
#include "core/SingleInstance.h"
#include "core/InfoHash.h"
#include "core/JobManagerMessages.h"
#include "core/SessionLock.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "core/MessageSink.h"

namespace CRV {

bool IsCompletePath(const std::wstring& path)
{
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && isSeparator(path[2]))
        return true;
    // UNC: two separators, a server name, a separator, a share name.
    if (path.size() >= 5 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
        const size_t share = path.find_first_of(L"\\/", 2);
        return share != std::wstring::npos && share + 1 < path.size() && !isSeparator(path[share + 1]);
    }
    return false;
}

namespace {

// libtorrent's bound for a torrent file it loads by name (its load_file);
// the 10 MB of load_torrent_limits bound only buffers handed to it.
constexpr size_t kMaxTorrentFileBytes = 80000000;

// The whole file, or false. Others may still hold it open for writing, as
// for the library's own read.
bool ReadTorrentFile(const std::wstring& path, std::string& bytes)
{
    return SUCCEEDED(ReadWholeFile(path, bytes, kMaxTorrentFileBytes, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

} // namespace

bool PlaceToIncomingFolder(const std::wstring& path, const std::wstring& displayName, HWND owner)
{
    const std::wstring name = displayName.empty() ? path : displayName;
    std::wstring failure;
    std::wstring hashText;
    {
        // Held around the validation and the copy only: a message box open
        // under it would freeze every watcher and placement of the session.
        CSessionLock lock;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (!IsCompletePath(path) || attributes == INVALID_FILE_ATTRIBUTES) {
            failure = FormatString(IDS_UNABLE_TO_OPEN_FILE, {name});
        } else {
            // The bytes validated are the bytes stored: read once.
            std::string bytes;
            lt::error_code ec;
            std::shared_ptr<lt::torrent_info> info;
            try {
                if (!ReadTorrentFile(path, bytes))
                    ec = lt::errors::make_error_code(lt::errors::torrent_file_parse_failed);
                else
                    info = std::make_shared<lt::torrent_info>(lt::span<const char>(bytes.data(), bytes.size()), ec,
                                                              lt::from_span);
                if (!ec && !info->is_valid())
                    ec = lt::errors::make_error_code(lt::errors::torrent_file_parse_failed);
            } catch (...) {
                platform::LogCurrentException(L"Torrent file");
                failure = FormatString(IDS_INVALID_TORRENT_FILE, {name});
            }
            // Whatever libtorrent found wrong, the user reads the library's
            // classic text for a file that is no torrent.
            if (failure.empty() && ec)
                failure = std::wstring(L"invalid torrent file\r\n") + name;
            if (failure.empty()) {
                hashText = TorrentHashText(TorrentHash(info->info_hashes()));
                const std::wstring target = GetSettings()->GetDataFolder() + hashText + L".torrent";
                // Written aside and renamed: the watcher never meets a part
                // of it under its name, and a failed write leaves nothing.
                HRESULT hr = WriteFileAtomically(target, bytes, false);
                if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) {
                    // A file under that name that is no torrent at all (an
                    // interrupted copy) holds no job: the torrent replaces it.
                    std::string stored;
                    lt::error_code storedError;
                    if (ReadTorrentFile(target, stored))
                        lt::torrent_info(lt::span<const char>(stored.data(), stored.size()), storedError,
                                         lt::from_span);
                    if (storedError)
                        hr = WriteFileAtomically(target, bytes, true);
                    else
                        hr = S_FALSE; // already stored
                }
                if (hr == S_OK)
                    return true;
                if (FAILED(hr))
                    return false; // disk full, access denied, no data folder: no message
            }
        }
    }
    if (!failure.empty()) {
        ReportMessage(owner, failure, MB_ICONWARNING);
        return false;
    }
    // Already stored: the running instance shows it.
    if (HWND window = FindFirstInstanceWindow()) {
        COPYDATASTRUCT data{0, static_cast<DWORD>((hashText.size() + 1) * sizeof(wchar_t)),
                            const_cast<wchar_t*>(hashText.c_str())};
        SendToFirstInstance(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), nullptr);
    }
    return true;
}

} // namespace CRV
