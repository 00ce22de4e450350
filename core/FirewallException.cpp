/*
 * Keeps an enabled entry for this executable in the Windows Firewall's list of authorized
 * programs. At startup the current profile is opened and searched; if no enabled entry is found,
 * an administrator's run adds it directly, while any other run asks first and then starts an
 * elevated copy. The logic sees only IFirewallProfile, and both the opening of a profile and the
 * elevated start go through replaceable function pointers. The built-in opener creates COM
 * objects, so COM must be initialised on the calling thread, as wWinMain does before Run.
 */
#include "core/FirewallException.h"

#include <atomic>
#include <netfw.h>

#include "core/LanguageManager.h"
#include "core/MessageSink.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/ShellExecute.h"
#include "core/UserAdmin.h"
#include "platform/ComPtr.h"
#include "platform/Handle.h"
#include "platform/Hresult.h"
#include "resources/resource.h"

namespace {

constexpr CLSID kNetFwMgr = {0x304CE942, 0x6E39, 0x40D8, {0x94, 0x3A, 0xB9, 0x13, 0xC4, 0x0C, 0x9C, 0xD4}};
constexpr CLSID kNetFwAuthorizedApplication = {
    0xEC9846B3, 0x2762, 0x4A6B, {0xA2, 0x14, 0x6A, 0xCB, 0x60, 0x34, 0x62, 0xD2}};

// Owns a BSTR for the length of a call, since the firewall interfaces take no plain wide strings.
// Copying is deleted because two owners would free the same string twice.
class CBstr {
public:
    explicit CBstr(const std::wstring& text)
        : m_text(::SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())))
    {
    }
    ~CBstr() { ::SysFreeString(m_text); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR Get() const { return m_text; }

private:
    BSTR m_text;
};

// The Windows Firewall's own objects.
class CComFirewallProfile final : public IFirewallProfile {
public:
    explicit CComFirewallProfile(platform::CComPtr<INetFwProfile> profile) : m_profile(std::move(profile)) {}

    // `enabled` is written only on success; a missing entry comes back as the failure code of the
    // list's own lookup.
    HRESULT FindApplication(const std::wstring& imagePath, bool& enabled) override
    {
        platform::CComPtr<INetFwAuthorizedApplication> application;
        HRESULT hr = Find(imagePath, application);
        if (FAILED(hr))
            return hr;
        VARIANT_BOOL value = VARIANT_FALSE;
        hr = application->get_Enabled(&value);
        if (FAILED(hr))
            return hr;
        enabled = value == VARIANT_TRUE;
        return S_OK;
    }

    HRESULT EnableApplication(const std::wstring& imagePath) override
    {
        platform::CComPtr<INetFwAuthorizedApplication> application;
        const HRESULT hr = Find(imagePath, application);
        return FAILED(hr) ? hr : application->put_Enabled(VARIANT_TRUE);
    }

    HRESULT AddApplication(const std::wstring& name, const std::wstring& imagePath) override
    {
        platform::CComPtr<INetFwAuthorizedApplications> applications;
        HRESULT hr = GetApplications(applications);
        if (FAILED(hr))
            return hr;
        platform::CComPtr<INetFwAuthorizedApplication> application;
        hr = ::CoCreateInstance(kNetFwAuthorizedApplication, nullptr, CLSCTX_ALL, __uuidof(INetFwAuthorizedApplication),
                                reinterpret_cast<void**>(&application));
        if (FAILED(hr))
            return hr;
        if (!application)
            return E_POINTER;
        const CBstr path(imagePath);
        const CBstr entryName(name);
        if (FAILED(hr = application->put_ProcessImageFileName(path.Get())))
            return hr;
        if (FAILED(hr = application->put_Name(entryName.Get())))
            return hr;
        // Only this call puts the entry into the list. Until here it is a loose object, so an
        // earlier failure leaves the list as it was.
        return applications->Add(application.Get());
    }

private:
    // The profile's list of authorized programs; E_POINTER for success without one.
    HRESULT GetApplications(platform::CComPtr<INetFwAuthorizedApplications>& applications)
    {
        const HRESULT hr = m_profile->get_AuthorizedApplications(&applications);
        if (SUCCEEDED(hr) && !applications)
            return E_POINTER;
        return hr;
    }

    // Looks up by image path, not by display name, so an executable that has moved counts as
    // missing.
    HRESULT Find(const std::wstring& imagePath, platform::CComPtr<INetFwAuthorizedApplication>& application)
    {
        platform::CComPtr<INetFwAuthorizedApplications> applications;
        HRESULT hr = GetApplications(applications);
        if (FAILED(hr))
            return hr;
        const CBstr path(imagePath);
        hr = applications->Item(path.Get(), &application);
        if (SUCCEEDED(hr) && !application)
            return E_POINTER; // success without an object (Wine's firewall objects answer so)
        return hr;
    }

    platform::CComPtr<INetFwProfile> m_profile;
};

// Goes from the manager to the local policy to its current profile, and sets `profile` only when
// all three exist. Entries in a profile that is not current are not seen.
HRESULT OpenComProfile(FirewallProfile& profile)
{
    platform::CComPtr<INetFwMgr> manager;
    HRESULT hr = ::CoCreateInstance(kNetFwMgr, nullptr, CLSCTX_ALL, __uuidof(INetFwMgr), reinterpret_cast<void**>(&manager));
    if (FAILED(hr))
        return hr;
    if (!manager)
        return E_POINTER;
    platform::CComPtr<INetFwPolicy> policy;
    if (FAILED(hr = manager->get_LocalPolicy(&policy)))
        return hr;
    if (!policy)
        return E_POINTER;
    platform::CComPtr<INetFwProfile> current;
    if (FAILED(hr = policy->get_CurrentProfile(&current)))
        return hr;
    if (!current)
        return E_POINTER;
    profile = std::make_unique<CComFirewallProfile>(std::move(current));
    return S_OK;
}

HRESULT ShellStartElevated(const wchar_t* file, const wchar_t* parameters, HANDLE waitEvent)
{
    return ShellExecuteAndWait(file, parameters, waitEvent, true);
}

// Atomic, so that a setter and a caller on different threads do not race on the pointer. Neither
// ever holds null, because the setters store the built-in function instead; callers may therefore
// call without a check.
std::atomic<FirewallProfileOpener> g_opener{&OpenComProfile};
std::atomic<ElevatedStarter> g_starter{&ShellStartElevated};

} // namespace

HRESULT OpenFirewallProfile(FirewallProfile& profile)
{
    // Cleared first, so that an opener that fails without touching `profile` does not leave the
    // caller with an earlier one.
    profile.reset();
    return g_opener.load()(profile);
}

// S_OK means an enabled entry, S_FALSE a missing or disabled one, and a failure code anything
// else. S_FALSE passes SUCCEEDED, so callers have to compare with S_OK.
HRESULT FindAuthorizedApplication(IFirewallProfile& profile, const std::wstring& imagePath)
{
    bool enabled = false;
    const HRESULT hr = profile.FindApplication(imagePath, enabled);
    if (hr == platform::kNotFound)
        return S_FALSE; // the list answers a missing entry so
    if (FAILED(hr))
        return hr;
    return enabled ? S_OK : S_FALSE;
}

// False also covers a failed lookup or an unknown module path, not just an absent entry.
bool IsFirewallExceptionPresent(IFirewallProfile& profile)
{
    std::wstring path;
    if (FAILED(GetModulePath(nullptr, path)) || path.empty())
        return false;
    return FindAuthorizedApplication(profile, path) == S_OK;
}

HRESULT AddFirewallException(IFirewallProfile& profile, const std::wstring& name, const std::wstring& imagePath)
{
    bool enabled = false;
    // A disabled entry is switched on instead of being added again. A failed lookup of any kind
    // leads to an attempt to add.
    if (SUCCEEDED(profile.FindApplication(imagePath, enabled)))
        return enabled ? S_OK : profile.EnableApplication(imagePath);
    return profile.AddApplication(name, imagePath);
}

bool AddFirewallExceptionForSelf()
{
    FirewallProfile profile;
    std::wstring path;
    // Only the full path: a bare name would authorize whatever program carries it.
    if (SUCCEEDED(OpenFirewallProfile(profile)) && profile && SUCCEEDED(GetModulePath(nullptr, path)) &&
        !path.empty())
        AddFirewallException(*profile, kFirewallEntryName, path);
    return true;
}

void AddFirewallExceptionElevated()
{
    FirewallProfile profile;
    // Searched again here, so that a direct call requests no elevation for an entry that already
    // exists.
    if (FAILED(OpenFirewallProfile(profile)) || !profile || IsFirewallExceptionPresent(*profile))
        return;
    std::wstring path;
    if (FAILED(GetModulePath(nullptr, path)) || path.empty())
        return;
    // Nothing sets the event: the wait ends with the elevated copy.
    platform::CHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event)
        return;
    // No result is taken from the elevated copy; the next startup check looks the entry up afresh.
    g_starter.load()(path.c_str(), kFirewallParameters, event.Get());
}

bool AddFirewallExceptionInteractive()
{
    if (IsUserAdmin())
        return AddFirewallExceptionForSelf();
    if (AskWithShield(nullptr, TranslateString(IDS_FIREWALL_QUESTION), MB_ICONWARNING | MB_YESNO) == IDYES)
        AddFirewallExceptionElevated();
    // A declined question changes no setting here, so the startup check can ask again on a later
    // run.
    return true;
}

void CheckFirewallExceptionAtStartup()
{
    bool add = true;
    // Only a value that is not stored yet is written, as true. A stored false ends the check
    // before any firewall object is opened.
    if (GetSettings()->GetBool(L"Options", L"AddFirewallException", &add) == platform::kNotFound)
        GetSettings()->SetBool(L"Options", L"AddFirewallException", add);
    if (!add)
        return;
    FirewallProfile profile;
    // When the profile cannot be opened there is no question, since nothing is known about the
    // entry.
    if (SUCCEEDED(OpenFirewallProfile(profile)) && profile && !IsFirewallExceptionPresent(*profile))
        AddFirewallExceptionInteractive();
}

FirewallProfileOpener SetFirewallProfileOpener(FirewallProfileOpener opener)
{
    // Null selects the built-in opener, and null is returned when that one was in place, so
    // handing the returned value back restores the earlier state.
    const FirewallProfileOpener previous = g_opener.exchange(opener ? opener : &OpenComProfile);
    return previous == &OpenComProfile ? nullptr : previous;
}

ElevatedStarter SetFirewallElevatedStarter(ElevatedStarter starter)
{
    // Same exchange for the starter: with the built-in one in place, setting X returns null, and
    // setting null afterwards returns X.
    const ElevatedStarter previous = g_starter.exchange(starter ? starter : &ShellStartElevated);
    return previous == &ShellStartElevated ? nullptr : previous;
}
