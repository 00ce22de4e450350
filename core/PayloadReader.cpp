/*
 * Parses the bytes of a PE file and of the payload behind it. FindImageOverlay finds where the
 * image ends, and ReadPayloadRecords walks the chain, handing out records whose data points into
 * the caller's buffer, which must outlive their use. InflateZlib and IsSafeRecordName serve
 * whoever handles the records. Nothing is kept between calls.
 */
#include "core/PayloadReader.h"

#include <cstring>
#include <cwctype>
#include <zlib.h>

namespace {

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Only the part before the first dot counts, in upper case and without trailing blanks:
// "nul.tar.gz" gives "NUL" and "com1 .txt" gives "COM1", both device names.
bool IsDeviceName(const std::wstring& name)
{
    std::wstring stem = name.substr(0, name.find(L'.'));
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(std::towupper(c));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
        stem == L"CONOUT$")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

} // namespace

HRESULT FindImageOverlay(const uint8_t* file, uint64_t fileSize, const uint8_t** overlay, uint64_t* overlayLength)
{
    *overlay = nullptr;
    *overlayLength = 0;
    // The 4 bytes read at 0x3C end at 0x40, the smallest size accepted.
    if (!file || fileSize < 0x40)
        return E_FAIL;
    const uint64_t nt = Read32(file + 0x3C);
    // The offset is held in 64 bits, so the sum cannot wrap. 264 is the larger of the two header
    // sizes used below, so the fixed fields are in range for either.
    if (nt + 264 > fileSize || std::memcmp(file + nt, "PE\0\0", 4) != 0)
        return E_FAIL;
    const uint16_t machine = Read16(file + nt + 4);
    if (machine != 0x014C && machine != 0x8664 && machine != 0x0200)
        return E_FAIL;
    const uint64_t sections = nt + (machine == 0x014C ? 248 : 264);
    const uint16_t count = Read16(file + nt + 6);
    uint64_t bestPointer = 0, imageEnd = 0;
    bool found = false;
    for (uint16_t i = 0; i < count; ++i) {
        const uint64_t header = sections + 40ull * i;
        if (header + 40 > fileSize)
            return E_FAIL;
        const uint64_t pointer = Read32(file + header + 20);
        // The image ends with the section whose data starts last in the file, whatever the order
        // of the headers. With data at 0x400 and, 0x200 bytes long, at 0xA00, the end is 0xC00; a
        // file of 0xC10 bytes then has a 16-byte overlay.
        if (!found || pointer > bestPointer) {
            found = true;
            bestPointer = pointer;
            imageEnd = pointer + Read32(file + header + 16);
        }
    }
    if (!found)
        return E_FAIL;
    if (fileSize == imageEnd)
        return S_FALSE;
    if (fileSize < imageEnd)
        return E_FAIL;
    *overlay = file + imageEnd;
    *overlayLength = fileSize - imageEnd;
    return S_OK;
}

HRESULT ReadPayloadRecords(const uint8_t* chain, uint64_t size, const std::function<bool(const PayloadRecord&)>& onRecord)
{
    // Never passes size, because each step is checked against the bytes left; the subtractions
    // below therefore cannot wrap.
    uint64_t position = 0;
    for (;;) {
        // A cut header, data running past the end or a length of 0 end the
        // chain: what came before stays stored, the rest is ignored.
        if (size - position < kPayloadHeaderSize)
            return S_OK;
        const uint8_t* header = chain + position;
        const uint32_t length = Read32(header + 4);
        if (length == 0 || length > size - position - kPayloadHeaderSize)
            return S_OK;
        // Tested after the length, so zero padding behind the last record ends the chain with S_OK
        // instead of failing on the magic.
        if (std::memcmp(header, "CRVP", 4) != 0)
            return E_FAIL;
        PayloadRecord record;
        record.flags = Read16(header + 8);
        for (size_t i = 0; i < kPayloadNameUnits; ++i) {
            // The 32 units fill bytes 10 to 73 of the header. A name that uses all of them has no
            // terminator, and the loop count ends it.
            const wchar_t unit = static_cast<wchar_t>(Read16(header + 10 + 2 * i));
            if (unit == L'\0')
                break;
            record.name += unit;
        }
        record.data = header + kPayloadHeaderSize;
        record.length = length;
        if (!onRecord(record))
            return E_FAIL;
        // A record with 10 bytes of data moves the position by 84.
        position += kPayloadHeaderSize + length;
    }
}

bool InflateZlib(const uint8_t* data, size_t length, std::string& out, size_t cap)
{
    out.clear();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    unsigned char block[4096];
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(length);
    int status = Z_OK;
    bool whole = false;
    while (status == Z_OK) {
        stream.next_out = block;
        stream.avail_out = sizeof(block);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        const size_t produced = sizeof(block) - stream.avail_out;
        // The output never exceeds the cap, so the difference cannot wrap. With a cap of 5000, a
        // first full block leaves room for 904 bytes; a second full block is cut to that and the
        // result is false.
        if (produced > cap - out.size()) {
            out.append(reinterpret_cast<const char*>(block), cap - out.size());
            break; // past the cap: what fits is kept, the item counts as damaged
        }
        out.append(reinterpret_cast<const char*>(block), produced);
        if (status == Z_STREAM_END) {
            whole = stream.avail_in == 0;
            break;
        }
        // A full output block may mean that zlib still holds data, so the loop runs again even
        // with no input left. If nothing more comes, inflate returns an error status and the loop
        // ends.
        if (stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ended before the stream did
    }
    inflateEnd(&stream);
    return whole;
}

bool IsSafeRecordName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name) {
        if (c == L'\\' || c == L'/' || c == L':' || c < 0x20 || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
            return false;
    }
    // Windows drops trailing dots and blanks, so "a.txt." would open "a.txt", a different name
    // from the one checked.
    if (name.back() == L'.' || name.back() == L' ')
        return false;
    return !IsDeviceName(name);
}
