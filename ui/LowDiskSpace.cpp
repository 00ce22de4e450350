#include "ui/LowDiskSpace.h"

#include <filesystem>
#include <system_error>
#include <windows.h>

TLowDiskSpace CheckLowDiskSpace(bool paused, bool finished, const std::wstring& savePath,
                                const FreeSpaceFunction& freeSpace)
{
    TLowDiskSpace result;
    if (paused || finished || !freeSpace)
        return result;
    const std::filesystem::path path(savePath);
    if (!path.has_root_name() || !path.has_root_directory())
        return result;
    const std::filesystem::path root = path.root_path();
    std::error_code error;
    if (!std::filesystem::exists(root, error))
        return result;
    result.rootName = path.root_name().wstring();
    result.freeBytes = freeSpace(root.wstring());
    result.low = result.freeBytes < LOW_DISK_SPACE_LIMIT;
    return result;
}

uint64_t QueryFreeSpace(const std::wstring& root)
{
    // Not std::filesystem::space: MinGW's reports a volume with no byte free
    // as having the most bytes free, so a full disk was never low.
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free))
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "GetDiskFreeSpaceExW");
    return free.QuadPart;
}
