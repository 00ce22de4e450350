#pragma once
// The process-wide settings: typed values under
// HKCU\Software\CorvaneWorks\Corvane\<subkey>, the data folder and its lock file.
// Every accessor opens and closes its key per call, so any thread may use it.
// Getters leave their output unchanged on failure; an absent value is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
#include <string>
#include <windows.h>

#include "core/VersionTriple.h"
#include "platform/Handle.h"

class CRegistrySettings {
public:
    CRegistrySettings(HKEY root, std::wstring baseKeyPath);

    HRESULT GetBool(const wchar_t* subkey, const wchar_t* name, bool* out) const;
    HRESULT SetBool(const wchar_t* subkey, const wchar_t* name, bool value) const;
    HRESULT GetDword(const wchar_t* subkey, const wchar_t* name, DWORD* out) const;
    HRESULT SetDword(const wchar_t* subkey, const wchar_t* name, DWORD value) const;
    HRESULT GetString(const wchar_t* subkey, const wchar_t* name, std::wstring& out) const;
    HRESULT SetString(const wchar_t* subkey, const wchar_t* name, const std::wstring& value) const;

    // The installed copy written by the installer: its folder (with a
    // trailing backslash) and version. Either pointer may be null.
    static bool ReadInstalledCopy(std::wstring* folder, VersionTriple* version);
    static bool IsInstalledCopyRegistered(std::wstring* folder);

    // The .torrent association under the root's "Software\Classes"
    // (core/TorrentAssociation.cpp). Writes the three keys for the installed
    // client, the open command with the path in quotes, and tells the shell;
    // S_FALSE and nothing written when no installed folder can be read.
    HRESULT AssociateTorrentFiles() const;
    // Some program owns .torrent (this user's classes or the machine's).
    bool IsTorrentAssociationPresent() const;
    // The association is this installed client's; an open command that an
    // older copy wrote without quotes counts and is rewritten with them.
    bool IsTorrentAssociatedWithUs() const;
    // "Options"/"DisplayTechInfo", false when absent.
    bool GetDisplayTechInfo() const;

    const std::wstring& GetBaseKeyPath() const { return m_baseKeyPath; }
    HKEY GetRootKey() const { return m_root; }
    // Ends with a backslash; empty when the folder could not be created.
    const std::wstring& GetDataFolder() const { return m_dataFolder; }
    // The data folder's lock file, when this object holds it.
    bool HoldsFolderLock() const { return static_cast<bool>(m_folderLock); }
    // Takes the lock file that another instance held at construction, waiting
    // up to waitMs for that instance's handle to close. True when held.
    bool TakeFolderLock(DWORD waitMs);

private:
    DWORD OpenFolderLock(); // ERROR_SUCCESS once held
    HRESULT OpenSubkey(const wchar_t* subkey, REGSAM access, platform::CRegKey& key) const;
    HRESULT QueryDword(const wchar_t* subkey, const wchar_t* name, DWORD& value) const;

    std::wstring m_baseKeyPath;
    HKEY m_root;
    platform::CFileHandle m_folderLock;
    std::wstring m_dataFolder;
};

extern const wchar_t kSettingsKeyPath[]; // "Software\CorvaneWorks\Corvane\"

// Built on first use; destroyed at exit, which deletes the lock file.
CRegistrySettings* GetSettings();

// The roaming application-data folder when an installed copy is registered,
// else the temporary folder; ends with a backslash.
std::wstring GetDataRoot();

// A REG_SZ or REG_EXPAND_SZ value (not expanded), up to its first NUL.
HRESULT QueryRegString(HKEY key, const wchar_t* name, std::wstring& out);
