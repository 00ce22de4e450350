/*
 * Ties .torrent files to the installed client through three registry values, and asks the user at
 * start-up when they do not match. CheckTorrentAssociation drives it: the stored program id, icon
 * and open command are compared with values built from the installed executable's path, and on Yes
 * all three are written. The keys lie under m_root, and the installed path is looked up again for
 * every comparison or write, so a moved installation shows up as a mismatch.
 */
#include "core/TorrentAssociation.h"

#include <shlobj.h>

#include "core/LanguageManager.h"
#include "core/MessageSink.h"
#include "core/RegistrySettings.h"
#include "platform/Handle.h"
#include "platform/Hresult.h"
#include "resources/resource.h"

namespace {

constexpr wchar_t kExtensionKey[] = L"Software\\Classes\\.torrent";
constexpr wchar_t kProgId[] = L"Corvane.torrent";
constexpr wchar_t kIconKey[] = L"Software\\Classes\\Corvane.torrent\\DefaultIcon";
constexpr wchar_t kCommandKey[] = L"Software\\Classes\\Corvane.torrent\\Shell\\Open\\Command";

// The installed client's executable; empty when no folder can be read.
std::wstring InstalledClientPath()
{
    std::wstring folder;
    if (!CRegistrySettings::ReadInstalledCopy(&folder, nullptr) || folder.empty())
        return std::wstring();
    // Joined without a separator, so the folder has to come with its trailing backslash.
    return folder + L"CRV.exe";
}

std::wstring OpenCommand(const std::wstring& exe)
{
    // Both parts are quoted because either may contain blanks: C:\My Apps\CRV.exe gives "C:\My
    // Apps\CRV.exe" "%1".
    return L"\"" + exe + L"\" \"%1\"";
}

HRESULT WriteDefault(HKEY root, const wchar_t* path, const std::wstring& data)
{
    platform::CRegKey key;
    LONG error = ::RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr,
                                   key.Receive(), nullptr);
    // A null value name addresses the key's default value. The size is in bytes and counts the
    // terminator: the 15 characters of kProgId make 32 bytes.
    if (error == ERROR_SUCCESS)
        error = ::RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    return platform::HResultFromWin32(error);
}

bool ReadDefault(HKEY root, const wchar_t* path, std::wstring& data)
{
    platform::CRegKey key;
    if (::RegOpenKeyExW(root, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return false;
    return SUCCEEDED(QueryRegString(key.Get(), nullptr, data));
}

// Strictly longer, and case counts: for C:\A\CRV.exe the icon C:\A\CRV.exe,1 matches, while the
// path with nothing after it does not.
bool StartsLonger(const std::wstring& value, const std::wstring& prefix)
{
    return value.size() > prefix.size() && value.compare(0, prefix.size(), prefix) == 0;
}

// Stops re-entry through messages dispatched while the question is open. A plain bool is enough
// because the check stays on one thread.
bool g_checking = false;

} // namespace

HRESULT CRegistrySettings::AssociateTorrentFiles() const
{
    const std::wstring exe = InstalledClientPath();
    // S_FALSE passes SUCCEEDED, so only a comparison with S_OK tells that the values were written.
    if (exe.empty())
        return S_FALSE;
    HRESULT hr = WriteDefault(m_root, kExtensionKey, kProgId);
    if (SUCCEEDED(hr))
        hr = WriteDefault(m_root, kIconKey, exe + L",1");
    if (SUCCEEDED(hr))
        hr = WriteDefault(m_root, kCommandKey, OpenCommand(exe));
    if (FAILED(hr))
        return hr;
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

bool CRegistrySettings::IsTorrentAssociationPresent() const
{
    platform::CRegKey key;
    if (::RegOpenKeyExW(m_root, kExtensionKey, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS)
        return true;
    // HKEY_CLASSES_ROOT merges the user's and the machine's classes, so this also finds an
    // association made for all users.
    platform::CRegKey machine;
    return ::RegOpenKeyExW(HKEY_CLASSES_ROOT, L".torrent", 0, KEY_READ, machine.Receive()) == ERROR_SUCCESS;
}

// All three values must match. Despite the const it may write: an unquoted command of this client
// is replaced by the quoted form, and the answer is true whether or not that write succeeds.
bool CRegistrySettings::IsTorrentAssociatedWithUs() const
{
    std::wstring progId;
    if (!ReadDefault(m_root, kExtensionKey, progId) || progId != kProgId)
        return false;
    const std::wstring exe = InstalledClientPath();
    if (exe.empty())
        return false;
    std::wstring icon;
    if (!ReadDefault(m_root, kIconKey, icon) || !(StartsLonger(icon, exe) || StartsLonger(icon, L"\"" + exe + L"\"")))
        return false;
    std::wstring command;
    if (!ReadDefault(m_root, kCommandKey, command))
        return false;
    if (StartsLonger(command, L"\"" + exe + L"\""))
        return true;
    if (!StartsLonger(command, exe))
        return false;
    // An older copy wrote the path bare: with a blank in it, the shell would
    // run the first part of the path as a program of its own.
    WriteDefault(m_root, kCommandKey, OpenCommand(exe));
    return true;
}

bool CRegistrySettings::GetDisplayTechInfo() const
{
    bool value = false;
    GetBool(L"Options", L"DisplayTechInfo", &value);
    return value;
}

void CheckTorrentAssociation(HWND owner)
{
    if (g_checking)
        return;
    g_checking = true;
    const CRegistrySettings* settings = GetSettings();
    if (CRegistrySettings::IsInstalledCopyRegistered(nullptr)) {
        bool check = true;
        settings->GetBool(L"Options", L"CheckAssociation", &check);
        if (check && !settings->IsTorrentAssociatedWithUs()) {
            // When an association exists already, No is the default button, so a stray Enter does
            // not replace it.
            const UINT type =
                MB_YESNO | MB_ICONQUESTION | (settings->IsTorrentAssociationPresent() ? MB_DEFBUTTON2 : 0);
            bool ticked = true;
            const int answer = AskWithAssociationCheck(owner, TranslateString(IDS_ASSOCIATION_QUESTION), type, ticked);
            // Stored for either answer, so clearing the tick ends the question even after a No.
            settings->SetBool(L"Options", L"CheckAssociation", ticked);
            if (answer == IDYES)
                settings->AssociateTorrentFiles();
        }
    }
    g_checking = false;
}
