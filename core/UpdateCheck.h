#pragma once
// The update and translation server: its address, the request addresses and
// the reading of the latest-version reply. Any thread; CheckLatestVersion
// blocks on the network (worker threads, or the start-up before any window).
#include <cstddef>
#include <string>
#include <vector>

#include "core/VersionTriple.h"

// The maker's server, scheme and host without a trailing slash.
constexpr wchar_t kDefaultPackageServer[] = L"http://www.corvane.invalid";
// "a.b.c" is at most 32 characters: the server never chooses how much is read.
constexpr size_t kVersionReplyCap = 64;

// "PackageServer" under the settings key of HKEY_CURRENT_USER, unchanged; the
// built-in server when it cannot be read.
std::wstring GetPackageServer();
std::wstring GetReleaseNotesUrl();
// ".../bin/translation.php?version=2.0.120" and "&" with each code, in order.
std::wstring BuildTranslationUrl(const std::vector<std::wstring>& codes);
std::wstring BuildLatestVersionUrl(const VersionTriple& installed, bool betas);
std::wstring BuildInstallerUrl(const VersionTriple& version);

// "os=...&ov=...&arch=..." written into [begin, end) and NUL-terminated (cut
// at the buffer's end); the number of characters written.
size_t BuildSystemInfoQuery(wchar_t* begin, wchar_t* end);
std::wstring BuildSystemInfoQuery();

// The reply must be exactly "a.b.c" (decimal numbers, no line end, at most
// kVersionReplyCap bytes, nothing after a zero byte counts); else 0.0.0.
VersionTriple ParseVersionReply(const std::string& body);

// The latest version the server names for an installed version; 0.0.0 when
// it cannot be had (unreachable, not 2xx, empty, too long or malformed).
VersionTriple CheckLatestVersion(const VersionTriple& installed);

// String 523 with the installed and the latest version.
std::wstring FormatNewVersionText(const VersionTriple& installed, const VersionTriple& latest);

// What the update check of the job manager calls: CheckLatestVersion, or a
// test's stand-in. Null restores CheckLatestVersion; returns the previous one.
using LatestVersionCheck = VersionTriple (*)(const VersionTriple& installed);
LatestVersionCheck GetLatestVersionCheck();
LatestVersionCheck SetLatestVersionCheck(LatestVersionCheck check);
