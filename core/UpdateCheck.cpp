/*
 * Builds the addresses of the package server's pages and turns its version reply into three
 * numbers. CheckLatestVersion ties the parts together: it reads the beta option, puts the
 * installed version and a description of the system into the address, fetches the reply with
 * kVersionReplyCap as the limit and hands it to ParseVersionReply. A failure at any of these steps
 * ends as 0.0.0, so callers have one value to test. The state shared between threads is the atomic
 * pointer to the check, read by GetLatestVersionCheck and swapped by SetLatestVersionCheck.
 */
#include "core/UpdateCheck.h"

#include <windows.h>

#include <atomic>

#include "core/Application.h"
#include "core/Format.h"
#include "core/HttpGet.h"
#include "core/PlaceholderFormat.h"
#include "core/QueryTextWriter.h"
#include "core/RegistrySettings.h"
#include "platform/Handle.h"
#include "resources/resource.h"

namespace {

std::wstring Dotted(const VersionTriple& v)
{
    return VersionToString(v[0], v[1], v[2]);
}

using GetVersionExFunction = BOOL(WINAPI*)(OSVERSIONINFOW*);
using GetNativeSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);

// Never null: it starts as CheckLatestVersion, and SetLatestVersionCheck turns a null into that
// function, so the pointer can be called without a test.
std::atomic<LatestVersionCheck> g_latestVersionCheck{&CheckLatestVersion};

} // namespace

std::wstring GetPackageServer()
{
    // The registry is read on each call, so a changed server counts from the next address built,
    // without a restart.
    platform::CRegKey key;
    std::wstring server;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS &&
        SUCCEEDED(QueryRegString(key.Get(), L"PackageServer", server)))
        return server;
    return kDefaultPackageServer;
}

std::wstring GetReleaseNotesUrl()
{
    return GetPackageServer() + L"/bin/ReleaseNotes.txt";
}

std::wstring BuildTranslationUrl(const std::vector<std::wstring>& codes)
{
    std::wstring url = GetPackageServer() + L"/bin/translation.php?version=" +
                       VersionToString(kVersion[0], kVersion[1], kVersion[2]);
    // The codes are joined as they stand, so each must already be valid query text.
    for (const std::wstring& code : codes)
        url += L"&" + code;
    return url;
}

std::wstring BuildLatestVersionUrl(const VersionTriple& installed, bool betas)
{
    // When betas are off the parameter is left out rather than sent with another value.
    return GetPackageServer() + L"/bin/version.php?version=" + Dotted(installed) + (betas ? L"&betas=on" : L"") +
           L"&" + BuildSystemInfoQuery();
}

std::wstring BuildInstallerUrl(const VersionTriple& version)
{
    return GetPackageServer() + L"/bin/update.php?version=" + Dotted(version) + L"&" + BuildSystemInfoQuery();
}

size_t BuildSystemInfoQuery(wchar_t* begin, wchar_t* end)
{
    // An empty or reversed range has no room even for the terminator, so nothing is written.
    if (!begin || end <= begin)
        return 0;
    QueryTextWriter writer(begin);
    OSVERSIONINFOEXW extended{};
    extended.dwOSVersionInfoSize = sizeof(extended);
    bool haveVersion = false, haveExtended = false;
    // GetVersionExW is deprecated but still answers; looked up so no
    // manifest-dependent import is needed.
    if (auto getVersion = reinterpret_cast<GetVersionExFunction>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "GetVersionExW")))) {
        // The size field tells Windows which structure it gets. The extended one is tried first
        // because only it carries the product type and suite mask.
        haveExtended = getVersion(reinterpret_cast<OSVERSIONINFOW*>(&extended)) != FALSE;
        haveVersion = haveExtended;
        if (!haveVersion) {
            // The structure is zeroed again so that nothing from the refused call remains, then
            // offered with the smaller size. haveExtended stays false, which leaves "or" and "ol"
            // out of the query.
            extended = OSVERSIONINFOEXW{};
            extended.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
            haveVersion = getVersion(reinterpret_cast<OSVERSIONINFOW*>(&extended)) != FALSE;
        }
    }
    if (haveVersion) {
        writer.AppendText(L"os=", end);
        switch (extended.dwPlatformId) {
        case 0:
            writer.AppendText(L"win32s", end);
            break;
        case VER_PLATFORM_WIN32_WINDOWS:
            writer.AppendText(L"win32", end);
            break;
        case VER_PLATFORM_WIN32_NT:
            writer.AppendText(L"nt", end);
            break;
        default:
            // A value without a word of its own is sent as its number; the product type and the
            // processor below do the same.
            writer.AppendDecimal(static_cast<int32_t>(extended.dwPlatformId), end);
        }
        writer.AppendText(L"&ov=", end);
        writer.AppendDecimal(static_cast<int32_t>(extended.dwMajorVersion), end);
        writer.AppendText(L".", end);
        writer.AppendDecimal(static_cast<int32_t>(extended.dwMinorVersion), end);
        if (haveExtended) {
            writer.AppendText(L"&or=", end);
            switch (extended.wProductType) {
            case 1:
                writer.AppendText(L"ws", end);
                break;
            case 2:
                writer.AppendText(L"dc", end);
                break;
            case 3:
                writer.AppendText(L"srv", end);
                break;
            default:
                writer.AppendDecimal(extended.wProductType, end);
            }
            writer.AppendText(L"&ol=", end);
            writer.AppendHex(extended.wSuiteMask, end);
        }
        writer.AppendText(L"&sp=", end);
        // The service pack name is free text with spaces, such as "Service Pack 1", so it needs
        // escaping.
        writer.AppendEscaped(extended.szCSDVersion, end);
    }
    SYSTEM_INFO system{};
    // In a 32-bit process on 64-bit Windows, GetSystemInfo describes the emulated x86 processor;
    // the native call gives the real one, for example 9 for amd64.
    if (auto native = reinterpret_cast<GetNativeSystemInfoFunction>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "GetNativeSystemInfo"))))
        native(&system);
    else
        ::GetSystemInfo(&system);
    writer.AppendText(L"&arch=", end);
    switch (system.wProcessorArchitecture) {
    case 0:
        writer.AppendText(L"x86", end);
        break;
    case 6:
        writer.AppendText(L"ia64", end);
        break;
    case 9:
        writer.AppendText(L"amd64", end);
        break;
    default:
        writer.AppendDecimal(system.wProcessorArchitecture, end);
    }
    RECT desktop{};
    if (::GetWindowRect(::GetDesktopWindow(), &desktop)) {
        writer.AppendText(L"&scr=", end);
        writer.AppendDecimal(desktop.right - desktop.left, end);
        writer.AppendText(L"x", end);
        writer.AppendDecimal(desktop.bottom - desktop.top, end);
    }
    HKL layouts[3] = {};
    const int count = ::GetKeyboardLayoutList(3, layouts);
    // The list is capped at three layouts, the size of the array.
    for (int i = 0; i < count && i < 3; ++i) {
        wchar_t name[16] = L"";
        // The low word of a layout handle is its language: 0x04070407 gives 0x0407, whose ISO name
        // is "de", so "&L=de" is added.
        const LCID locale = MAKELCID(LOWORD(reinterpret_cast<UINT_PTR>(layouts[i])), SORT_DEFAULT);
        if (::GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, 16) > 0) {
            writer.AppendText(L"&L=", end);
            writer.AppendEscaped(name, end);
        }
    }
    *writer.Position() = L'\0';
    return static_cast<size_t>(writer.Position() - begin);
}

std::wstring BuildSystemInfoQuery()
{
    wchar_t buffer[260];
    // The 260 characters include the terminator. The returned length leaves it out and so fits the
    // string constructor directly.
    const size_t length = BuildSystemInfoQuery(buffer, buffer + 260);
    return std::wstring(buffer, length);
}

VersionTriple ParseVersionReply(const std::string& body)
{
    // The whole body is measured before the cut at a zero byte, so 65 bytes are refused even if
    // the zero comes early.
    if (body.size() > kVersionReplyCap)
        return VersionTriple{0, 0, 0};
    const std::string text = body.substr(0, body.find('\0'));
    // Digits and dots only, so the ANSI code page cannot matter.
    std::wstring wide;
    for (char c : text) {
        if ((c < '0' || c > '9') && c != '.')
            return VersionTriple{0, 0, 0};
        wide += static_cast<wchar_t>(c);
    }
    for (size_t start = 0;;) {
        // Every number has a digit, and none overflows 32 bits.
        const size_t dot = wide.find(L'.', start);
        const size_t length = (dot == std::wstring::npos ? wide.size() : dot) - start;
        // Nine digits reach at most 999999999, while ten could pass 4294967295. A length of 0
        // catches "1..23" and "1.2.3.", the first of which ParseVersion would accept.
        if (length == 0 || length > 9)
            return VersionTriple{0, 0, 0};
        if (dot == std::wstring::npos)
            break;
        start = dot + 1;
    }
    // The number of dots is left to ParseVersion: "1.2" passes the loop above but becomes 0.0.0
    // here.
    return ParseVersion(wide);
}

VersionTriple CheckLatestVersion(const VersionTriple& installed)
{
    bool betas = false;
    if (FAILED(GetSettings()->GetBool(L"Options", L"UpdateToBeta", &betas)))
        betas = false;
    std::string body;
    // No installed version is less than 0.0.0, so a failed request can't look like a newer
    // version.
    if (FAILED(HttpGetBody(BuildLatestVersionUrl(installed, betas), kVersionReplyCap, body)))
        return VersionTriple{0, 0, 0};
    return ParseVersionReply(body);
}

std::wstring FormatNewVersionText(const VersionTriple& installed, const VersionTriple& latest)
{
    return FormatString(IDS_NEW_VERSION_QUESTION, {Dotted(installed), Dotted(latest)});
}

LatestVersionCheck GetLatestVersionCheck()
{
    return g_latestVersionCheck.load();
}

LatestVersionCheck SetLatestVersionCheck(LatestVersionCheck check)
{
    // The exchange is one atomic step, so the returned pointer is exactly the one replaced, even
    // if another thread sets a check at the same time.
    return g_latestVersionCheck.exchange(check ? check : &CheckLatestVersion);
}
