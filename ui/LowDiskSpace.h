#pragma once
// The low-disk decision of the row refresh: a running, unfinished torrent
// whose save volume has less than 100 MiB free is paused.
#include <cstdint>
#include <functional>
#include <string>

constexpr uint64_t LOW_DISK_SPACE_LIMIT = 104857600;

// Free bytes of the volume whose root is given ("C:\"); throws on failure.
using FreeSpaceFunction = std::function<uint64_t(const std::wstring& root)>;

struct TLowDiskSpace {
    bool low = false;
    std::wstring rootName; // "C:"
    uint64_t freeBytes = 0;
};

// Not checked for a paused or finished torrent, nor for a save path without
// a root name and root directory or whose root does not exist.
TLowDiskSpace CheckLowDiskSpace(bool paused, bool finished, const std::wstring& savePath,
                                const FreeSpaceFunction& freeSpace);
// The volume's free bytes (0 on a full one); throws on failure.
uint64_t QueryFreeSpace(const std::wstring& root);
