/*
 * Finds the setup program by a full path and starts it through a replaceable launcher, asking for
 * elevation when the user is no administrator.
 */
#include "engine/SetupProgram.h"

#include <atomic>
#include <cwctype>

#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/ShellExecute.h"
#include "core/UserAdmin.h"

namespace {

HRESULT ShellLaunch(const wchar_t* path, bool elevate)
{
    return ShellExecuteAndWait(path, nullptr, nullptr, elevate);
}

// Atomic, so a launcher can be swapped while another thread starts one; it is not null, since
// SetSetupLauncher puts ShellLaunch in its place.
std::atomic<SetupLauncher> g_launcher{&ShellLaunch};

// "C:\..." or "\\server\share\...": a relative folder would be resolved
// against the current directory.
bool IsFullFolder(const std::wstring& folder)
{
    if (folder.size() >= 3 && std::iswalpha(folder[0]) && folder[1] == L':' && folder[2] == L'\\')
        return true;
    return folder.size() >= 3 && folder[0] == L'\\' && folder[1] == L'\\';
}

} // namespace

std::wstring GetSetupProgramPath()
{
    std::wstring folder;
    // A registered folder that is not full counts as none, and the executable's own folder has to
    // pass the same test.
    if (!CRegistrySettings::ReadInstalledCopy(&folder, nullptr) || !IsFullFolder(folder)) {
        folder.clear();
        if (FAILED(GetModuleFolder(nullptr, folder)) || !IsFullFolder(folder))
            return std::wstring();
    }
    return AddBackslash(folder) + kSetupProgramName;
}

HRESULT LaunchSetupProgram(const wchar_t* path, bool elevate)
{
    return g_launcher.load()(path, elevate);
}

SetupLauncher SetSetupLauncher(SetupLauncher launcher)
{
    // The shell start is reported as null, so handing the result back later restores exactly what
    // was there.
    const SetupLauncher previous = g_launcher.exchange(launcher ? launcher : &ShellLaunch);
    return previous == &ShellLaunch ? nullptr : previous;
}

HRESULT StartSetupProgram(std::wstring& path)
{
    // Only a full path: a bare name would be searched in the current folder and PATH.
    path = GetSetupProgramPath();
    // A folder of that name is refused like a missing file, before any elevation prompt appears.
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return LaunchSetupProgram(path.c_str(), !IsUserAdmin());
}
