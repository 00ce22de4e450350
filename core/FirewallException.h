#pragma once
// The program's entry on the Windows Firewall's list of authorized
// applications of the current profile: named "Corvane", enabled, the
// executable by its full path. Only an administrator may change the list; a
// standard user's run asks, then starts an elevated copy with
// "--firewall=true" and waits for it. User-interface thread, after
// OleInitialize. Failures are returned, never shown.
//
// The profile, the elevated start and the administrator test (core/UserAdmin.h)
// are seams, so that tests can walk every branch: Wine's firewall objects are
// stubs and every Wine user is an administrator.
#include <memory>
#include <string>
#include <windows.h>

// The authorized applications of one firewall profile.
class IFirewallProfile {
public:
    virtual ~IFirewallProfile() = default;
    // S_OK with `enabled` when the list has an entry for the image path; a
    // failure when it has none or the list cannot be had.
    virtual HRESULT FindApplication(const std::wstring& imagePath, bool& enabled) = 0;
    virtual HRESULT EnableApplication(const std::wstring& imagePath) = 0;
    // A new entry: image path and name, the other properties as a new entry has them.
    virtual HRESULT AddApplication(const std::wstring& name, const std::wstring& imagePath) = 0;
};

using FirewallProfile = std::unique_ptr<IFirewallProfile>;

// The current profile of the local policy (INetFwMgr); the first failure.
HRESULT OpenFirewallProfile(FirewallProfile& profile);
// S_OK: the entry exists and is enabled; S_FALSE: missing or disabled; a
// failure when the list cannot be had.
HRESULT FindAuthorizedApplication(IFirewallProfile& profile, const std::wstring& imagePath);
// The running executable's entry is present and enabled (false also when
// the path cannot be had).
bool IsFirewallExceptionPresent(IFirewallProfile& profile);
// A disabled entry is enabled, a missing one added.
HRESULT AddFirewallException(IFirewallProfile& profile, const std::wstring& name, const std::wstring& imagePath);
// Adds the running executable as "Corvane"; failures are not reported.
bool AddFirewallExceptionForSelf();
// Unless the entry is present already: starts this executable elevated with
// "--firewall=true" and waits until it ends, serving this thread's messages
// meanwhile (callers must bear re-entrant messages). A declined elevation or
// a failed start is not reported.
void AddFirewallExceptionElevated();
// An administrator adds the entry; a standard user is asked first (string
// 176, the shield on Yes), and on Yes the elevated copy adds it.
bool AddFirewallExceptionInteractive();
// The start-up check: "AddFirewallException" (true when absent, then
// written back); when on and the entry is missing, the interactive way.
void CheckFirewallExceptionAtStartup();

// Seams. Null restores the real one; the previous one back (null for the real one).
using FirewallProfileOpener = HRESULT (*)(FirewallProfile& profile);
FirewallProfileOpener SetFirewallProfileOpener(FirewallProfileOpener opener);
using ElevatedStarter = HRESULT (*)(const wchar_t* file, const wchar_t* parameters, HANDLE waitEvent);
ElevatedStarter SetFirewallElevatedStarter(ElevatedStarter starter);

constexpr wchar_t kFirewallEntryName[] = L"Corvane";
constexpr wchar_t kFirewallParameters[] = L"--firewall=true";
