#pragma once
// The language submenu of a menu: "Default (English)", a separator and one
// item per language pack. Owned in exactly one place: once attached, the
// parent menu owns the popup (destroying the menu frees it). A rebuild takes
// the old popup out and frees it only while it is still the parent's
// submenu, and the destructor frees nothing, so a freed handle that the
// system gave to another menu is never destroyed. User-interface thread only.
#include <map>
#include <string>
#include <windows.h>

#include "core/LanguageManager.h"

// Fills popup as the language menu: items from ID_FIRST_LANGUAGE upward
// entered into ids (command id -> code); the current language, or the
// default item, checked.
void FillLanguageMenu(HMENU popup, std::map<UINT, std::wstring>& ids,
                      const CLanguageManager::LanguageMap& languages, const std::wstring& currentCode);
// The same with the process's language manager.
void FillLanguageMenu(HMENU popup, std::map<UINT, std::wstring>& ids);
// Ends a filled language menu with a separator and the download-translations
// command (ID_DOWNLOAD_TRANSLATIONS).
void AppendDownloadTranslationsItem(HMENU popup);

class CLanguageMenu {
public:
    CLanguageMenu() = default;
    CLanguageMenu(const CLanguageMenu&) = delete;
    CLanguageMenu& operator=(const CLanguageMenu&) = delete;
    ~CLanguageMenu();

    // A new filled popup in place of the item at position of parent, with
    // text; the previous popup goes with the replaced item.
    bool Rebuild(HMENU parent, UINT position, const std::wstring& text, const CLanguageManager::LanguageMap& languages,
                 const std::wstring& currentCode);
    bool Rebuild(HMENU parent, UINT position, const std::wstring& text);
    // The code of a language command; false for any other id.
    bool FindCode(UINT id, std::wstring& code) const;
    const std::map<UINT, std::wstring>& GetIds() const { return m_ids; }
    HMENU GetPopup() const { return m_popup; }

private:
    std::map<UINT, std::wstring> m_ids;
    HMENU m_popup = nullptr; // not owned once attached
};
