/*
 * Collects facts about the system and the process and appends them to a string as labelled lines.
 * WriteSystemInfo sets the order of the lines and calls the helpers, which turn numeric codes into
 * short names and list keyboard languages and token groups. A failed version, desktop or group
 * query drops its own lines, and the rest are still written.
 */
#include "crash/SystemInfo.h"

#include <windows.h>

#include "crash/AppendFormat.h"

namespace halyard::crash {

namespace {

// Keeps the number so that a code without a name still reaches the report: architecture 12 becomes
// "unknown(12)".
std::wstring Unknown(int value)
{
    std::wstring text;
    AppendFormatW(text, L"unknown(%d)", value);
    return text;
}

std::wstring PlatformName(DWORD id)
{
    switch (id) {
    case 0: return L"win32s";
    case VER_PLATFORM_WIN32_WINDOWS: return L"windows";
    case VER_PLATFORM_WIN32_NT: return L"nt";
    default: return Unknown(static_cast<int>(id));
    }
}

std::wstring ArchitectureName(WORD id)
{
    switch (id) {
    case 0: return L"x86";
    case 6: return L"ia64";
    case 9: return L"amd64";
    default: return Unknown(id);
    }
}

std::wstring ProductTypeName(BYTE id)
{
    switch (id) {
    case 1: return L"wstation";
    case 2: return L"dc";
    case 3: return L"server";
    default: return Unknown(id);
    }
}

std::wstring KeyboardNames()
{
    HKL layouts[8] = {};
    // Takes at most eight layouts; a count of zero leaves the text empty.
    const int count = ::GetKeyboardLayoutList(8, layouts);
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        wchar_t name[260] = L"";
        // The low word of a layout handle is its language identifier: 0x04090409 gives 0x0409,
        // named "en". Two layouts of one language are listed twice.
        const LCID locale = MAKELCID(LOWORD(reinterpret_cast<ULONG_PTR>(layouts[i])), SORT_DEFAULT);
        if (::GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, 260) <= 0)
            continue;
        // Tests the text and not the index, because a skipped first layout would otherwise leave a
        // leading comma.
        if (!text.empty())
            text += L", ";
        text += name;
    }
    return text;
}

std::vector<std::wstring> GroupNames()
{
    std::vector<std::wstring> names;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return names;
    HANDLE heap = ::GetProcessHeap();
    DWORD size = 0;
    void* buffer = nullptr;
    bool read = false;
    // The first call has no buffer and only learns the size needed. The loop then allocates that
    // much and asks again, repeating if the list has grown in between.
    for (;;) {
        DWORD needed = 0;
        if (::GetTokenInformation(token, TokenGroups, buffer, size, &needed)) {
            read = buffer != nullptr;
            break;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size)
            break; // another error, or the size stopped growing
        if (buffer)
            ::HeapFree(heap, 0, buffer);
        size = needed;
        buffer = ::HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
        // The buffer is null here, so the release after the loop is skipped and no names are read.
        if (!buffer)
            break;
    }
    if (read) {
        const auto* groups = static_cast<const TOKEN_GROUPS*>(buffer);
        for (DWORD i = 0; i < groups->GroupCount; ++i) {
            std::wstring account(64, L'\0'), domain(64, L'\0');
            DWORD accountLength = 64, domainLength = 64;
            SID_NAME_USE use;
            BOOL ok = ::LookupAccountSidW(nullptr, groups->Groups[i].Sid, &account[0], &accountLength, &domain[0],
                                          &domainLength, &use);
            // Names that do not fit in 64 characters get a second lookup with the lengths the
            // first one reported.
            if (!ok && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
                account.assign(accountLength + 1, L'\0');
                domain.assign(domainLength + 1, L'\0');
                ok = ::LookupAccountSidW(nullptr, groups->Groups[i].Sid, &account[0], &accountLength, &domain[0],
                                         &domainLength, &use);
            }
            // Keeps well-known groups and aliases, such as "BUILTIN\Users"; ordinary domain groups
            // and identifiers that do not resolve are left out.
            if (!ok || (use != SidTypeWellKnownGroup && use != SidTypeAlias))
                continue;
            // On success the lengths exclude the terminator, so this cuts the padding off. A group
            // with an empty domain is then listed by its bare name.
            account.resize(accountLength);
            domain.resize(domainLength);
            names.push_back(domain.empty() ? account : domain + L"\\" + account);
        }
    }
    if (buffer)
        ::HeapFree(heap, 0, buffer);
    ::CloseHandle(token);
    return names;
}

} // namespace

std::wstring JoinWrapped(const std::vector<std::wstring>& names)
{
    std::wstring text;
    // Counts each name plus 2 for its separator, without the indent. Two names of 28 characters
    // reach exactly 60 and share a line; a third starts the next one. A name is never split, even
    // when longer than 60.
    size_t line = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += L", ";
            if (line > 0 && line + names[i].size() + 2 > 60) {
                // Seventeen spaces are the width of "Process Groups : ", so continued lines align
                // with the first name.
                text += L"\n" + std::wstring(17, L' ');
                line = 0;
            }
        }
        text += names[i];
        line += names[i].size() + 2;
    }
    return text;
}

void WriteSystemInfo(std::wstring& out, const std::wstring& version)
{
    AppendFormatW(out, L"Version : %ls (%ls)\n", version.c_str(), L"amd64");

    OSVERSIONINFOEXW ex{};
    // The size tells Windows which structure it gets, so it must be set before the call. If the
    // extended form is refused, the shorter one still supplies the OS line, and haveEx keeps the
    // fields it lacks out of the report.
    ex.dwOSVersionInfoSize = sizeof(ex);
    bool haveEx = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)) != FALSE;
    bool haveVersion = haveEx;
    if (!haveEx) {
        ex = OSVERSIONINFOEXW{};
        ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        haveVersion = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)) != FALSE;
    }
    if (haveVersion)
        AppendFormatW(out, L"OS : %ls-%d.%d.%d%ls\n", PlatformName(ex.dwPlatformId).c_str(),
                      static_cast<int>(ex.dwMajorVersion), static_cast<int>(ex.dwMinorVersion),
                      static_cast<int>(ex.dwBuildNumber), L"");

    SYSTEM_INFO system{};
    using NativeInfo = void(WINAPI*)(SYSTEM_INFO*);
    // Looked up at run time, with GetSystemInfo as the fallback. kernel32 is already loaded in the
    // process, so the handle needs no release.
    auto native = reinterpret_cast<NativeInfo>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
    if (native)
        native(&system);
    else
        ::GetSystemInfo(&system);
    AppendFormatW(out, L"Arch : %ls\n", ArchitectureName(system.wProcessorArchitecture).c_str());

    if (haveEx) {
        AppendFormatW(out, L"OS Role: %ls%ls\n", ProductTypeName(ex.wProductType).c_str(), L"");
        AppendFormatW(out, L"OS Trimming : 0x%04X\n", static_cast<unsigned>(ex.wSuiteMask));
        // Without a service pack this reads "0.0 ()".
        AppendFormatW(out, L"Service Pack : %d.%d (%ls)\n", static_cast<int>(ex.wServicePackMajor),
                      static_cast<int>(ex.wServicePackMinor), ex.szCSDVersion);
    }

    RECT desktop{};
    if (::GetWindowRect(::GetDesktopWindow(), &desktop))
        AppendFormatW(out, L"Desktop : %dx%d\n", static_cast<int>(desktop.right - desktop.left),
                      static_cast<int>(desktop.bottom - desktop.top));

    // Written even when no language was found. The temporary string lives until the call has
    // ended, so its pointer stays valid.
    AppendFormatW(out, L"Keyboards : %ls\n", KeyboardNames().c_str());

    const std::vector<std::wstring> groups = GroupNames();
    if (!groups.empty())
        AppendFormatW(out, L"Process Groups : %ls\n", JoinWrapped(groups).c_str());
}

} // namespace halyard::crash
