#pragma once
// Stores the items of a payload where the program expects them: torrents in
// the data folder, their companion files and banner links in the folder named
// by the torrent's info-hash text, language files in "Language" beside the
// executable. Each item is written to a temporary name and renamed when
// whole: a stored torrent is never overwritten, companion and language files
// are replaced. User-interface thread (the current torrent is process-wide).
#include <cstdint>
#include <string>
#include <windows.h>

#include <libtorrent/sha1_hash.hpp>

#include "core/PayloadReader.h"

// The executable (or the sfx file) mapped read-only.
class CImageFile {
public:
    CImageFile() = default;
    CImageFile(const CImageFile&) = delete;
    CImageFile& operator=(const CImageFile&) = delete;
    ~CImageFile() { Unmap(); }

    // S_FALSE for an empty file (no view).
    HRESULT Map(const std::wstring& path);
    void Unmap();
    const uint8_t* Data() const { return m_view; }
    uint64_t Size() const { return m_size; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    HANDLE m_mapping = nullptr;
    const uint8_t* m_view = nullptr;
    uint64_t m_size = 0;
};

class CPayloadExtractor {
public:
    // `dataFolder` and `languageFolder` end with a backslash; an inflated
    // item stops at `inflateCap` bytes.
    CPayloadExtractor(std::wstring dataFolder, std::wstring languageFolder, size_t inflateCap = kPayloadInflateCap);

    // An overlay: one bare .torrent, or a chain of records. E_FAIL when the
    // chain is damaged (items stored before the damage stay).
    HRESULT StoreOverlay(const uint8_t* overlay, uint64_t length);
    // A chain from its first byte (translation packages too).
    HRESULT StoreChain(const uint8_t* chain, uint64_t length);

    // False when the item is damaged (a compressed stream that does not
    // inflate whole); what was inflated is still stored, and the chain goes on.
    bool OnPayloadItem(const uint8_t* data, size_t length, uint16_t flags, const std::wstring& name);
    void ExtractPayloadItem(const uint8_t* data, size_t length, uint16_t flags, const std::wstring& name);

    // The current torrent back to none (tests: as in a fresh process).
    static void ClearCurrentTorrent();

private:
    void StoreLanguage(const uint8_t* data, size_t length, const std::wstring& name);
    void StoreTorrent(const uint8_t* data, size_t length, const std::wstring& name);
    void StoreTorrentFile(const uint8_t* data, size_t length, uint16_t flags, const std::wstring& name);

    std::wstring m_dataFolder;
    std::wstring m_languageFolder;
    size_t m_inflateCap;
};

// A language record's name without a ".lng" of any case ("de.LNG" gives "de").
std::wstring LanguageFileStem(const std::wstring& name);
