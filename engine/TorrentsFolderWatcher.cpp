#include "engine/TorrentsFolderWatcher.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "core/SessionLock.h"
#include "platform/Hresult.h"

CTorrentsFolderWatcher::CTorrentsFolderWatcher(std::wstring dataFolder, Hooks hooks)
    : m_dataFolder(std::move(dataFolder)), m_pattern(m_dataFolder + L"?*.torrent"), m_hooks(std::move(hooks))
{
}

long CTorrentsFolderWatcher::Run(HANDLE stopEvent, HANDLE readyEvent)
{
    HANDLE start[] = {stopEvent, readyEvent};
    if (::WaitForMultipleObjects(2, start, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
        return 0;
    Scan();
    if (m_hooks.firstScanDone)
        m_hooks.firstScanDone();

    HANDLE change = ::FindFirstChangeNotificationW(m_dataFolder.c_str(), FALSE,
                                                   FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME);
    if (change == INVALID_HANDLE_VALUE)
        return platform::HResultFromLastError();
    HANDLE events[] = {stopEvent, change};
    for (;;) {
        const DWORD result = ::WaitForMultipleObjects(2, events, FALSE, kRescanPeriodMs);
        if (result == WAIT_OBJECT_0 + 1) {
            Scan();
            if (!::FindNextChangeNotification(change)) {
                m_hooks.quit();
                break;
            }
        } else if (result == WAIT_TIMEOUT) {
            Scan();
        } else {
            break; // the stop event, or a failed wait
        }
    }
    if (!::FindCloseChangeNotification(change))
        return platform::HResultFromLastError();
    return 0;
}

namespace {

// A stamp this much older than its reading: a change after the reading gets
// another, even on a file system that keeps whole seconds (FAT: two).
constexpr ULONGLONG kQuietStampAge = 3ull * 10000000; // 100 ns units

ULONGLONG Ticks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

void CTorrentsFolderWatcher::Scan()
{
    CSessionLock lock;
    bool forgotten = false;
    if (m_hooks.takeFailed) {
        std::vector<std::wstring> failed = m_hooks.takeFailed();
        std::sort(failed.begin(), failed.end());
        forgotten = !failed.empty();
        m_known.remove_if([&](const std::wstring& path) {
            return std::binary_search(failed.begin(), failed.end(), path);
        });
    }
    // Under Wine a listing of a folder of tens of thousands of files costs a
    // sizeable part of a second: skipped while nothing can have changed.
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    WIN32_FILE_ATTRIBUTE_DATA folder{};
    const bool stamped = ::GetFileAttributesExW(m_dataFolder.c_str(), GetFileExInfoStandard, &folder) != 0;
    if (stamped && m_listingCurrent && !forgotten && Ticks(folder.ftLastWriteTime) == Ticks(m_listedStamp)) {
        if (m_hooks.noJobs() && !m_hooks.isInstalled())
            m_hooks.quit();
        return;
    }
    m_listedStamp = folder.ftLastWriteTime;
    m_listingCurrent = stamped && Ticks(folder.ftLastWriteTime) + kQuietStampAge < Ticks(now);
    const std::list<std::wstring> current = ListFiles(m_pattern.c_str());
    std::vector<std::wstring> diff;
    std::set_symmetric_difference(current.begin(), current.end(), m_known.begin(), m_known.end(),
                                  std::back_inserter(diff));
    // Known stays what it was and is still listed; the paths of the
    // difference that are added join it in order at the end (linear, so a
    // first scan of a thousand files sorts nothing per file).
    std::list<std::wstring> kept;
    std::set_intersection(m_known.begin(), m_known.end(), current.begin(), current.end(), std::back_inserter(kept));
    std::list<std::wstring> added;
    std::vector<std::wstring> batch;
    const auto addBatch = [&] {
        if (batch.empty())
            return;
        // Other processes and the removal may take the lock while the torrents are added.
        lock.Unlock();
        const std::vector<bool> taken = m_hooks.addBatch(batch);
        lock.Relock();
        for (size_t i = 0; i < batch.size(); ++i) {
            if (i < taken.size() && taken[i])
                added.push_back(batch[i]);
            else
                m_listingCurrent = false; // tried again at the next scan
        }
        batch.clear();
    };
    for (const std::wstring& path : diff) {
        if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            m_listingCurrent = false; // gone meanwhile: the folder changed
            continue;                 // forgotten
        }
        batch.push_back(path);
        if (batch.size() >= kAddBatchSize)
            addBatch();
    }
    addBatch();
    kept.merge(added);
    m_known = std::move(kept);
    if (m_hooks.noJobs() && !m_hooks.isInstalled())
        m_hooks.quit(); // a downloader without torrents ends itself
}

std::list<std::wstring> ListFiles(const wchar_t* pattern)
{
    std::list<std::wstring> files;
    const std::wstring text = pattern;
    if (text.size() >= MAX_PATH)
        return files;
    wchar_t full[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameW(pattern, MAX_PATH * 2, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 2)
        return files;
    std::wstring folder(full, length);
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != L'.')
            files.push_back(folder + L"\\" + data.cFileName);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    files.sort();
    return files;
}
