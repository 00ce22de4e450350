#include "platform/DropFiles.h"

#include <shlobj.h>

namespace platform {

namespace {

// Counts the paths, never reading past `count` characters; false when the
// list does not end inside them.
template <class Char>
bool CountPaths(const Char* list, size_t count, UINT& paths)
{
    paths = 0;
    size_t at = 0;
    while (at < count) {
        if (list[at] == 0)
            return true; // the empty path that ends the list
        while (at < count && list[at] != 0)
            ++at;
        if (at == count)
            return false;
        ++at;
        ++paths;
    }
    return false;
}

// The paths of a well-formed block, or -1.
long long CheckedCount(HDROP drop)
{
    if (!drop)
        return -1;
    const HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
    const SIZE_T size = ::GlobalSize(block);
    if (size < sizeof(DROPFILES))
        return -1;
    const auto* header = static_cast<const DROPFILES*>(::GlobalLock(block));
    if (!header)
        return -1;
    bool valid = false;
    UINT paths = 0;
    const SIZE_T offset = header->pFiles;
    if (offset >= sizeof(DROPFILES) && offset < size) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(header) + offset;
        const size_t available = size - offset;
        valid = header->fWide
                    ? CountPaths(reinterpret_cast<const wchar_t*>(bytes), available / sizeof(wchar_t), paths)
                    : CountPaths(reinterpret_cast<const char*>(bytes), available, paths);
    }
    ::GlobalUnlock(block);
    return valid ? static_cast<long long>(paths) : -1;
}

} // namespace

bool IsWellFormedDrop(HDROP drop)
{
    return CheckedCount(drop) >= 0;
}

UINT DroppedFileCount(HDROP drop)
{
    // Our own count: Wine's DragQueryFileW reads past a list that holds no path.
    const long long count = CheckedCount(drop);
    return count > 0 ? static_cast<UINT>(count) : 0;
}

} // namespace platform
