/*
 * Writes files through a temporary neighbour and a move, reads them back whole under a size limit,
 * and sweeps up temporaries that interrupted writes left behind. The writer and the sweep share
 * nothing but kAtomicTempSuffix, so a change in how the writer builds its name has to be matched
 * in the sweep. A write that fails midway deletes its own temporary; the sweep is for runs that
 * ended before they could.
 */
#include "core/AtomicFile.h"

#include <algorithm>
#include <iterator>

#include "platform/Handle.h"
#include "platform/Hresult.h"

HRESULT WriteFileAtomically(const std::wstring& path, const std::string& content, bool replace)
{
    const std::wstring temp = path + kAtomicTempSuffix;
    HRESULT hr = S_OK;
    {
        // Share mode 0 makes a second writer of the same path fail here. It returns before the
        // delete at the end, so it leaves the first writer's temporary alone.
        platform::CFileHandle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return platform::HResultFromLastError();
        size_t done = 0;
        while (done < content.size() && SUCCEEDED(hr)) {
            // At most 1 MiB per call: 2.5 MiB goes out as 1, 1 and 0.5 MiB when each write is
            // complete; a short write continues from `done`.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 20));
            DWORD written = 0;
            if (!::WriteFile(file.Get(), content.data() + done, chunk, &written, nullptr) || written == 0)
                hr = platform::HResultFromLastError();
            done += written;
        }
        if (SUCCEEDED(hr) && !::FlushFileBuffers(file.Get()))
            hr = platform::HResultFromLastError();
        // Closed by hand so that a failing close counts as a failed write. It must come before the
        // move, which the unshared handle would block.
        HANDLE raw = file.Detach();
        if (!::CloseHandle(raw) && SUCCEEDED(hr))
            hr = platform::HResultFromLastError();
    }
    const DWORD moveFlags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (SUCCEEDED(hr) && !::MoveFileExW(temp.c_str(), path.c_str(), moveFlags)) {
        const DWORD error = ::GetLastError();
        hr = platform::HResultFromWin32(error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error);
    }
    if (FAILED(hr))
        ::DeleteFileW(temp.c_str());
    return hr;
}

HRESULT ReadWholeFile(const std::wstring& path, std::string& content, size_t maxBytes, DWORD shareMode)
{
    platform::CFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return platform::HResultFromLastError();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size))
        return platform::HResultFromLastError();
    // Checked before the buffer is allocated. `content` keeps its old value on every failure.
    if (static_cast<ULONGLONG>(size.QuadPart) > maxBytes)
        return E_FAIL;
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!data.empty() && (!::ReadFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr) ||
                          read != data.size()))
        return platform::HResultFromLastError();
    content.swap(data);
    return S_OK;
}

size_t RemoveAtomicLeftovers(const std::wstring& folder, const std::function<bool(const std::wstring& name)>& isOurs,
                             const FILETIME& writtenBefore)
{
    // std::size counts the terminating null: 8 - 1 = 7 characters.
    const size_t suffixLength = std::size(kAtomicTempSuffix) - 1;
    size_t removed = 0;
    WIN32_FIND_DATAW data;
    // The pattern may match short names too: every long name is checked again.
    HANDLE find = ::FindFirstFileExW((folder + L"*" + kAtomicTempSuffix).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = data.cFileName;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (name.size() <= suffixLength ||
            _wcsicmp(name.c_str() + name.size() - suffixLength, kAtomicTempSuffix) != 0)
            continue;
        if (::CompareFileTime(&data.ftLastWriteTime, &writtenBefore) >= 0)
            continue;
        // An empty `isOurs` accepts no name, so nothing is deleted.
        if (!isOurs || !isOurs(name.substr(0, name.size() - suffixLength)))
            continue;
        if (::DeleteFileW((folder + name).c_str())) // fails while a writer holds it open
            ++removed;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return removed;
}
