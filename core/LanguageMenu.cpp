/*
 * Builds the language popup and maps its command ids back to language codes. FillLanguageMenu
 * creates the entries and records an id for each language; CLanguageMenu puts a fresh popup into
 * the parent menu and keeps the matching ids, which FindCode uses when a command arrives. Ids are
 * handed out anew on each rebuild, so they are meaningful only for the latest menu.
 */
#include "core/LanguageMenu.h"

#include "platform/ResourceString.h"
#include "resources/resource.h"

// Every entry is inserted at position 0, so the menu is built from the bottom up and anything
// already in the popup stays below. With the codes deu and fra it reads fra, deu, separator,
// default entry, while deu has ID_FIRST_LANGUAGE and fra the id after it.
void FillLanguageMenu(HMENU popup, std::map<UINT, std::wstring>& ids, const CLanguageManager::LanguageMap& languages,
                      const std::wstring& currentCode)
{
    if (!popup)
        return;
    // Loaded from the string table and not through TranslateString, so it does not follow the
    // selected language.
    const std::wstring defaultText = platform::LoadResourceString(IDS_DEFAULT_LANGUAGE);
    ::InsertMenuW(popup, 0, MF_BYPOSITION | MF_STRING, ID_DEFAULT_LANGUAGE, defaultText.c_str());
    if (!languages.empty())
        ::InsertMenuW(popup, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    UINT id = ID_FIRST_LANGUAGE;
    bool checked = false;
    for (const auto& [code, language] : languages) {
        // A valid pack may lack a name, and its code is then shown.
        const std::wstring& name = language.info.name.empty() ? code : language.info.name;
        UINT flags = MF_BYPOSITION | MF_STRING;
        if (!currentCode.empty() && code == currentCode) {
            flags |= MF_CHECKED;
            checked = true;
        }
        ::InsertMenuW(popup, 0, flags, id, name.c_str());
        ids[id] = code;
        ++id;
    }
    // Also covers a current code that is not among the listed languages.
    if (!checked)
        ::CheckMenuItem(popup, ID_DEFAULT_LANGUAGE, MF_BYCOMMAND | MF_CHECKED);
}

void FillLanguageMenu(HMENU popup, std::map<UINT, std::wstring>& ids)
{
    CLanguageManager* manager = GetLanguageManager();
    FillLanguageMenu(popup, ids, manager->GetLanguages(), manager->GetCurrentCode());
}

void AppendDownloadTranslationsItem(HMENU popup)
{
    if (!popup)
        return;
    const std::wstring text = TranslateString(IDS_DOWNLOAD_TRANSLATIONS) + L"...";
    ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(popup, MF_STRING, ID_DOWNLOAD_TRANSLATIONS, text.c_str());
}

CLanguageMenu::~CLanguageMenu()
{
    m_popup = nullptr; // its parent menu owns it
}

bool CLanguageMenu::Rebuild(HMENU parent, UINT position, const std::wstring& text,
                            const CLanguageManager::LanguageMap& languages, const std::wstring& currentCode)
{
    // Cleared first, so after a failed rebuild FindCode finds nothing instead of answering from
    // the old menu.
    m_ids.clear();
    HMENU previous = parent ? ::GetSubMenu(parent, static_cast<int>(position)) : nullptr;
    // The submenu now at this position is destroyed below only if it is the one this object
    // attached. A popup put there by other code goes to ModifyMenuW instead.
    const bool previousIsOurs = previous && previous == m_popup;
    m_popup = nullptr;
    if (!parent)
        return false;
    HMENU popup = ::CreatePopupMenu();
    if (!popup)
        return false;
    std::map<UINT, std::wstring> ids;
    FillLanguageMenu(popup, ids, languages, currentCode);
    const UINT_PTR item = reinterpret_cast<UINT_PTR>(popup);
    bool attached;
    if (previousIsOurs) {
        // Whether ModifyMenu frees a replaced submenu differs between
        // systems: take ours out (RemoveMenu never frees) and free it here.
        ::RemoveMenu(parent, position, MF_BYPOSITION);
        ::DestroyMenu(previous);
        attached = ::InsertMenuW(parent, position, MF_BYPOSITION | MF_POPUP | MF_STRING, item, text.c_str()) != FALSE;
    } else {
        attached = ::ModifyMenuW(parent, position, MF_BYPOSITION | MF_POPUP | MF_STRING, item, text.c_str()) != FALSE;
    }
    if (!attached) {
        ::DestroyMenu(popup); // never attached: still ours
        return false;
    }
    // Stored only after attaching succeeded, so the popup and its ids always belong to a menu the
    // parent really has at that moment.
    m_popup = popup;
    m_ids = std::move(ids);
    return true;
}

bool CLanguageMenu::Rebuild(HMENU parent, UINT position, const std::wstring& text)
{
    CLanguageManager* manager = GetLanguageManager();
    return Rebuild(parent, position, text, manager->GetLanguages(), manager->GetCurrentCode());
}

// False, with code left as it was, for an id that the last successful rebuild did not hand out,
// which includes the default entry.
bool CLanguageMenu::FindCode(UINT id, std::wstring& code) const
{
    const auto it = m_ids.find(id);
    if (it == m_ids.end())
        return false;
    code = it->second;
    return true;
}
