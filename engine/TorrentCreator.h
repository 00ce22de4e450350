#pragma once
// Building a .torrent from a folder or a file: the files are listed, every
// piece is hashed on all cores (SHA-1, a plain v1 torrent: no v2 tree, no
// pad files) and the metadata is bencoded. Runs on a worker thread of the
// caller; the callbacks run on that thread too. Texts go into the torrent
// as UTF-8.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The smallest power of two from 16 KiB up to 4 MiB that gives at most 1024
// pieces; 4 MiB above 4 GiB, 16 KiB for 0.
int AutoPieceSize(uint64_t totalSize) noexcept;

// The folder that holds the source: its parent, or the source itself when
// it is a root ("C:\", "\"); "/" and "\" are equal, the result has "\".
// A trailing separator does not make the source a folder of its own.
std::wstring GetContentFolder(const std::wstring& source);

// The torrent's name: the source's last element, trailing separators left out.
std::wstring GetSourceName(const std::wstring& source);

// "Corvane/2.0.120 libtorrent/2.0.8" in UTF-8, from the product name as translated.
std::string GetCreatorText();

// One creation: input, then output.
struct create_context {
    std::vector<std::wstring> trackers; // all in tier 0, in this order
    std::wstring comment;
    std::wstring source;
    std::string creator;       // UTF-8; empty: no creator
    bool isPrivate = false;
    int pieceLength = 0;       // bytes, 0: AutoPieceSize; the length used after
    unsigned threads = 0;      // hashing threads, 0: one per core
    // Output.
    std::wstring name;
    std::wstring contentFolder;
    int pieceCount = 0;
    uint64_t totalSize = 0;
    std::string torrent;       // the bencoded .torrent; empty unless created
    std::string infoHashHex;   // 40 lower-case hex digits of the v1 info-hash
};

// What the worker reports while it runs; every member may be empty.
struct CreateProgress {
    std::function<bool()> isCancelled;                 // polled before each listed entry and while hashing
    std::function<void(int entries)> onListing;        // at every 128th entry found
    std::function<void(int done, int total)> onHashing;
    std::function<void()> onGenerating;
};

enum class CreateResult {
    created,
    cancelled,  // silent
    noData,     // no file, or all of them empty
    fileError,  // listing or reading failed: `error` holds the system's reason
    unexpected, // anything else
};

// Never throws. `error` gets the system's text of a file error.
CreateResult CreateTorrentData(create_context& context, const CreateProgress& progress, std::wstring& error);
