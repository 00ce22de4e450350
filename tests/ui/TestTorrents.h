#pragma once
// Torrents made in memory for the dialog tests, pad files included.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/torrent_info.hpp>

struct TestFile {
    std::string path; // inside the torrent's folder, "/" separated
    int64_t size;
    bool pad = false;
};

// A v1 torrent named `name` with the files in this order; piece hashes are
// dummies (nothing is ever checked against them).
inline std::shared_ptr<const lt::torrent_info> MakeTestTorrent(const std::string& name,
                                                             const std::vector<TestFile>& files,
                                                             const std::string& comment = "")
{
    lt::file_storage storage;
    int64_t total = 0;
    for (const TestFile& file : files) {
        storage.add_file(name + "/" + file.path, file.size,
                         file.pad ? lt::file_storage::flag_pad_file : lt::file_flags_t{});
        total += file.size;
    }
    int pieceSize = 16384;
    while (total / pieceSize > 20000 && pieceSize < (1 << 29))
        pieceSize *= 2;
    lt::create_torrent creator(storage, pieceSize, lt::create_torrent::v1_only);
    for (lt::piece_index_t piece(0); piece < creator.files().end_piece(); ++piece)
        creator.set_hash(piece, lt::sha1_hash("0123456789abcdefghij"));
    if (!comment.empty())
        creator.set_comment(comment.c_str());
    std::vector<char> buffer;
    lt::bencode(std::back_inserter(buffer), creator.generate());
    return std::make_shared<const lt::torrent_info>(buffer, lt::from_span);
}
