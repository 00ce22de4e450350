/*
 * Maps a file read-only and turns the payload items found in a byte range into files on disk.
 * StoreOverlay takes a bare torrent or a chain; StoreChain passes each record to OnPayloadItem,
 * which inflates it where needed, and ExtractPayloadItem picks the store method from the flags.
 * The order of records matters: StoreTorrent sets g_currentTorrent, and StoreTorrentFile puts the
 * companion files that follow into that torrent's folder. A record name is checked before it
 * becomes part of a path.
 */
#include "core/PayloadExtractor.h"

#include <cstring>
#include <cwctype>

#include <libtorrent/torrent_info.hpp>

#include "platform/ExceptionLog.h"
#include "core/PlaceholderFormat.h"
#include "core/WinException.h"
#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "platform/Hresult.h"
#include "resources/resource.h"
#include "core/InternetShortcut.h"
#include "core/MessageSink.h"

HRESULT CImageFile::Map(const std::wstring& path)
{
    // Dropping the earlier mapping first lets one object map several files in turn without leaking
    // handles.
    Unmap();
    m_file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return platform::HResultFromLastError();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_file, &size)) {
        // The error is read before Unmap, whose own calls could change the thread's last error.
        const HRESULT hr = platform::HResultFromLastError();
        Unmap();
        return hr;
    }
    // Windows cannot map a file of zero bytes, so this is answered before the mapping is tried.
    // The file handle stays open until Unmap.
    if (size.QuadPart == 0)
        return S_FALSE;
    m_mapping = ::CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m_mapping)
        m_view = static_cast<const uint8_t*>(::MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, 0));
    // One test covers both failures: when the mapping could not be created, the view is still null
    // from Unmap.
    if (!m_view) {
        const HRESULT hr = platform::HResultFromLastError();
        Unmap();
        return hr;
    }
    m_size = static_cast<uint64_t>(size.QuadPart);
    return S_OK;
}

void CImageFile::Unmap()
{
    if (m_view)
        ::UnmapViewOfFile(m_view);
    if (m_mapping)
        ::CloseHandle(m_mapping);
    if (m_file != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_file);
    // Back to the initial values, so that a second Unmap, or the destructor after it, closes
    // nothing twice.
    m_view = nullptr;
    m_mapping = nullptr;
    m_file = INVALID_HANDLE_VALUE;
    m_size = 0;
}

namespace {

// The torrent whose companion files follow; process-wide, so it carries over
// from one chain to the next. Only the thread that stores payloads uses it.
lt::sha1_hash g_currentTorrent; // all zero: none

} // namespace

void CPayloadExtractor::ClearCurrentTorrent()
{
    g_currentTorrent.clear();
}

CPayloadExtractor::CPayloadExtractor(std::wstring dataFolder, std::wstring languageFolder, size_t inflateCap)
    : m_dataFolder(std::move(dataFolder)), m_languageFolder(std::move(languageFolder)), m_inflateCap(inflateCap)
{
}

HRESULT CPayloadExtractor::StoreOverlay(const uint8_t* overlay, uint64_t length)
{
    if (length == 0)
        return S_OK;
    // Without the magic the whole overlay is taken as one torrent. Its length is tested first,
    // since memcmp reads 4 bytes.
    if (length < 4 || std::memcmp(overlay, "CRVP", 4) != 0) {
        OnPayloadItem(overlay, static_cast<size_t>(length), PAYLOAD_TORRENT, std::wstring());
        return S_OK;
    }
    return StoreChain(overlay, length);
}

HRESULT CPayloadExtractor::StoreChain(const uint8_t* chain, uint64_t length)
{
    return ReadPayloadRecords(chain, length, [this](const PayloadRecord& record) {
        OnPayloadItem(record.data, record.length, record.flags, record.name);
        return true; // a damaged item fails alone
    });
}

bool CPayloadExtractor::OnPayloadItem(const uint8_t* data, size_t length, uint16_t flags, const std::wstring& name)
{
    if (flags & PAYLOAD_SKIP)
        return true;
    if (!(flags & PAYLOAD_COMPRESSED)) {
        ExtractPayloadItem(data, length, flags, name);
        return true;
    }
    // Of the compressed items only those with PAYLOAD_ZLIB are inflated. For the others the buffer
    // stays empty and the message below is shown, as it is for a stream that yields no bytes at
    // all.
    std::string inflated;
    bool whole = false;
    if (flags & PAYLOAD_ZLIB)
        whole = InflateZlib(data, length, inflated, m_inflateCap);
    if (inflated.empty()) {
        ReportMessage(nullptr, IDS_UNSUPPORTED_COMPRESSION, MB_ICONWARNING);
        return false;
    }
    // A cut stream, or one past the cap, stores what was inflated until then.
    ExtractPayloadItem(reinterpret_cast<const uint8_t*>(inflated.data()), inflated.size(), flags & 0x7FFE, name);
    return whole;
}

void CPayloadExtractor::ExtractPayloadItem(const uint8_t* data, size_t length, uint16_t flags,
                                           const std::wstring& name)
{
    if (flags & PAYLOAD_SKIP)
        return;
    // OnPayloadItem masks the flags of an inflated item with 0x7FFE, which clears
    // PAYLOAD_COMPRESSED and PAYLOAD_ZLIB, so it passes this test: 0x8101 arrives as 0x0100. Data
    // handed in directly while still marked as compressed is refused.
    if (flags & PAYLOAD_COMPRESSED) {
        ReportMessage(nullptr, IDS_UNSUPPORTED_COMPRESSION, MB_ICONWARNING);
        return;
    }
    // The tests have a priority: an item marked both language and torrent is stored as a language
    // file, and one with neither mark counts as a companion file.
    if (flags & PAYLOAD_LANGUAGE)
        StoreLanguage(data, length, name);
    else if (flags & PAYLOAD_TORRENT)
        StoreTorrent(data, length, name);
    else
        StoreTorrentFile(data, length, flags, name);
}

void CPayloadExtractor::StoreLanguage(const uint8_t* data, size_t length, const std::wstring& name)
{
    if (!IsSafeRecordName(name))
        return;
    ::CreateDirectoryW(m_languageFolder.c_str(), nullptr);
    // The scanner loads "*.lng": a stored ".LNG" becomes ".lng".
    const std::wstring path = m_languageFolder + LanguageFileStem(name) + L".lng";
    // An existing file is replaced (a read-only one too), so an updated
    // translation reaches the user.
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The results of creating the folder and resetting the attributes are ignored; if either
    // matters, this write fails and the user is told.
    const HRESULT hr = WriteFileAtomically(path, std::string(reinterpret_cast<const char*>(data), length));
    if (FAILED(hr)) {
        const CWinException error(hr);
        ReportMessage(nullptr,
                       FormatString(IDS_CANNOT_OPEN_FOR_WRITING, {path, static_cast<unsigned long>(hr), error.GetText()}),
                       MB_ICONWARNING);
    }
}

void CPayloadExtractor::StoreTorrent(const uint8_t* data, size_t length, const std::wstring& name)
{
    // Cleared before anything can fail: after a torrent that is invalid or already stored, the
    // companion files that follow are skipped instead of landing in the previous torrent's folder.
    g_currentTorrent.clear();
    lt::error_code ec;
    std::shared_ptr<lt::torrent_info> info;
    try {
        info = std::make_shared<lt::torrent_info>(
            lt::span<const char>(reinterpret_cast<const char*>(data), static_cast<std::ptrdiff_t>(length)), ec,
            lt::from_span);
    } catch (...) {
        platform::LogCurrentException(L"Payload torrent");
        ReportMessage(nullptr, FormatString(IDS_INVALID_TORRENT_FILE, {name}), MB_ICONWARNING);
        return;
    }
    // Parse errors arrive in ec, while the catch above handles what is thrown. The pointer is set
    // here, because the catch returns.
    if (ec || !info->is_valid()) {
        ReportMessage(nullptr, std::wstring(L"invalid torrent file"), MB_ICONWARNING);
        return;
    }
    // The same hash text names the torrent file here and the companion folder in StoreTorrentFile,
    // so both must come from TorrentHash.
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());
    const std::wstring path = m_dataFolder + TorrentHashText(hash) + L".torrent";
    // Never over a stored torrent; its companion files are then skipped too.
    if (SUCCEEDED(WriteFileAtomically(path, std::string(reinterpret_cast<const char*>(data), length), false)))
        g_currentTorrent = hash;
}

void CPayloadExtractor::StoreTorrentFile(const uint8_t* data, size_t length, uint16_t flags, const std::wstring& name)
{
    if (g_currentTorrent.is_all_zeros() || !IsSafeRecordName(name))
        return;
    const std::wstring hashText = TorrentHashText(g_currentTorrent);
    const std::wstring folder = m_dataFolder + hashText + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + name;
    // Replaced when it exists, as a fresh copy of the payload would.
    if (FAILED(WriteFileAtomically(path, std::string(reinterpret_cast<const char*>(data), length))))
        return;
    // Items with a link flag are also entered in a shortcut named after the hash. It is read,
    // changed and written back, so a PAYLOAD_URL item and a later PAYLOAD_URLPOST item fill one
    // shortcut. An item with both flags sets both fields to its own path.
    if (flags & (PAYLOAD_URL | PAYLOAD_URLPOST)) {
        const std::wstring shortcutPath = folder + hashText + L".url";
        InternetShortcut shortcut = ReadInternetShortcut(shortcutPath);
        if (flags & PAYLOAD_URL)
            shortcut.url = path;
        if (flags & PAYLOAD_URLPOST)
            shortcut.urlPost = path;
        WriteInternetShortcut(shortcut, shortcutPath);
    }
}

std::wstring LanguageFileStem(const std::wstring& name)
{
    // The size must exceed 4, so a name that is just ".lng" keeps its text instead of giving an
    // empty stem.
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".lng") == 0)
        return name.substr(0, name.size() - 4);
    return name;
}
