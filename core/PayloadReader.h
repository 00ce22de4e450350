#pragma once
// Reading the payload appended to the executable: the PE overlay, the chain
// of "CRVP" records, inflating compressed items and checking record names.
// Everything here is outside input: every offset is checked against the
// size in 64-bit arithmetic, and nothing is written.
#include <cstdint>
#include <functional>
#include <string>
#include <windows.h>

enum PayloadFlags : uint16_t {
    PAYLOAD_ZLIB = 0x0001,
    PAYLOAD_URLPOST = 0x0010,
    PAYLOAD_LANGUAGE = 0x0020,
    PAYLOAD_TORRENT = 0x0100,
    PAYLOAD_URL = 0x0400,
    PAYLOAD_SKIP = 0x0800,
    PAYLOAD_COMPRESSED = 0x8000,
};

constexpr size_t kPayloadHeaderSize = 74;
constexpr size_t kPayloadNameUnits = 32;
// Past this an inflated item counts as damaged: far above any real torrent,
// banner or language file.
constexpr size_t kPayloadInflateCap = 64u << 20;

struct PayloadRecord {
    uint16_t flags = 0;
    std::wstring name;        // up to the first NUL of the 32-unit field
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// S_OK with the bytes after the PE image, S_FALSE when the file ends with the
// image, E_FAIL when it is no PE image of a known machine or shorter than it.
HRESULT FindImageOverlay(const uint8_t* file, uint64_t fileSize, const uint8_t** overlay, uint64_t* overlayLength);

// Walks the chain and hands each record to `onRecord`. A record of length 0,
// a header cut by the end of the bytes or data running past it end the chain
// with S_OK (a truncated last record is ignored). A wrong magic, or a
// callback that returns false: E_FAIL; the records before stay handled.
HRESULT ReadPayloadRecords(const uint8_t* chain, uint64_t size, const std::function<bool(const PayloadRecord&)>& onRecord);

// Inflates a zlib stream into `out`, at most `cap` bytes. True only for a
// whole stream within the cap with nothing after it; a cut or damaged stream,
// or one past the cap, gives false with what was inflated until then in `out`.
bool InflateZlib(const uint8_t* data, size_t length, std::string& out, size_t cap = kPayloadInflateCap);

// A plain file name that stays inside its folder: not empty, not "." or "..",
// no "\", "/" or ":", no control characters, no Windows device name (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension), not ending in
// a dot or a blank.
bool IsSafeRecordName(const std::wstring& name);
