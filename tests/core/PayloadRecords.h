#pragma once
// Builds what the payload tests feed the readers: "CRVP" records, zlib
// streams, a small torrent and a minimal PE image. Any thread.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include "core/PayloadReader.h"

inline std::string Record(uint16_t flags, const std::wstring& name, const std::string& data, const char* magic = "CRVP",
                          int64_t length = -1)
{
    std::string r(magic, 4);
    const uint32_t n = length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        r += static_cast<char>(n >> (8 * i));
    r += static_cast<char>(flags & 0xFF);
    r += static_cast<char>(flags >> 8);
    for (size_t i = 0; i < kPayloadNameUnits; ++i) {
        const wchar_t c = i < name.size() ? name[i] : L'\0';
        r += static_cast<char>(c & 0xFF);
        r += static_cast<char>(c >> 8);
    }
    return r + data;
}

// `data` as one zlib stream at the best compression.
inline std::string Compress(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// A bencoded v1 torrent of one 16 KiB file.
inline std::string MakeTorrent(const std::string& fileName)
{
    lt::file_storage files;
    files.add_file(fileName, 16384);
    lt::create_torrent creator(files, 16384, lt::create_torrent::v1_only);
    creator.set_hash(lt::piece_index_t(0), lt::sha1_hash("01234567890123456789"));
    std::string out;
    lt::bencode(std::back_inserter(out), creator.generate());
    return out;
}

// A minimal PE file of `fileSize` bytes: DOS header, NT headers at 0x40, one
// section header per (PointerToRawData, SizeOfRawData) pair.
inline std::string Pe(uint16_t machine, std::vector<std::pair<uint32_t, uint32_t>> sections, size_t fileSize)
{
    std::string file(fileSize, '\0');
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'M';
    file[1] = 'Z';
    put32(0x3C, 0x40);
    std::memcpy(&file[0x40], "PE\0\0", 4);
    file[0x44] = static_cast<char>(machine & 0xFF);
    file[0x45] = static_cast<char>(machine >> 8);
    file[0x46] = static_cast<char>(sections.size());
    const size_t table = 0x40 + (machine == 0x014C ? 248 : 264);
    for (size_t i = 0; i < sections.size(); ++i) {
        put32(table + 40 * i + 16, sections[i].second); // SizeOfRawData
        put32(table + 40 * i + 20, sections[i].first);  // PointerToRawData
    }
    return file;
}
