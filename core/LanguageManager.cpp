/*
 * Holds the known language packs and answers text lookups from the selected one, falling back to
 * the program's string table. A lookup goes from resource id to language string number through the
 * id table, then from number to text in the selected pack. Scanning fills the packs with headers
 * only; selecting one reads its texts and drops those of the pack before it. Each successful
 * switch raises the texts version and then notifies the registered windows. The lock is recursive
 * because the public methods call each other while holding it.
 */
#include "core/LanguageManager.h"

#include <filesystem>
#include <vector>

#include "core/LanguageFile.h"
#include "core/RegistrySettings.h"
#include "platform/AppModule.h"
#include "platform/Hresult.h"
#include "platform/ResourceString.h"

namespace {

struct IdPair {
    uint32_t id;
    uint32_t number;
};

// String-table (and menu command) ids to language string numbers.
const IdPair kIdTable[] = {
#include "core/LanguageIdTable.inc"
};

struct UiLanguage {
    LANGID language;
    const wchar_t* code;
};

// Windows user-interface languages, sorted by LANGID.
const UiLanguage kUiLanguages[] = {
#include "core/UiLanguageTable.inc"
};

} // namespace

// If the table lists an id twice, its first pair is kept, since emplace does not overwrite.
CLanguageManager::CLanguageManager()
{
    for (const IdPair& pair : kIdTable)
        m_idTable.emplace(pair.id, pair.number);
}

// Needs the exact LANGID: a sublanguage without its own row gives an empty code, with no fallback
// to its primary language.
std::wstring CLanguageManager::FindLanguageCode(LANGID language)
{
    for (const UiLanguage& row : kUiLanguages) {
        if (row.language == language)
            return row.code;
    }
    return std::wstring();
}

bool CLanguageManager::ReloadLanguages(const std::wstring& folder)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The scan fills a separate map, so a missing folder leaves the known languages and the
    // selection untouched.
    LanguageMap found;
    if (!ScanLanguageFiles(folder, found))
        return false;
    m_languages.swap(found);
    if (!m_currentCode.empty()) {
        // The code is taken out and cleared before selecting again. If the language has gone from
        // the folder or its file is no longer valid, SelectLanguage fails and the manager is left
        // on the built-in texts, not on a code without texts.
        const std::wstring code = std::move(m_currentCode);
        m_currentCode.clear();
        if (SelectLanguage(code))
            return true; // it told the windows
    }
    // Reached when no language was selected or the old one could not be selected again; a
    // successful selection has already sent its own broadcast.
    BroadcastLanguageChanged();
    return true;
}

bool CLanguageManager::SelectLanguage(const std::wstring& code)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = m_languages.find(code);
    if (it == m_languages.end())
        return false;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(it->second.path), error))
        return false;
    // The file is read into locals and checked in full before any member changes, which is what
    // keeps the previous language on failure.
    TLanguageInfo info;
    std::map<uint32_t, std::wstring> texts;
    std::wstring fileCode;
    if (!ReadLanguageFile(it->second.path, info, &texts, &fileCode))
        return false;
    // The file may have been replaced by one of another language since the scan.
    if (fileCode != code)
        return false;
    // The old texts must go before the new ones are stored. When the current language is selected
    // again, both iterators name the same entry, and the reverse order would empty what was just
    // loaded.
    auto current = m_languages.find(m_currentCode);
    if (current != m_languages.end())
        current->second.texts.clear();
    m_currentCode = code;
    it->second.info = std::move(info);
    it->second.texts = std::move(texts);
    BroadcastLanguageChanged();
    return true;
}

void CLanguageManager::ClearLanguage()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto current = m_languages.find(m_currentCode);
    if (current != m_languages.end())
        current->second.texts.clear();
    m_currentCode.clear();
    BroadcastLanguageChanged();
}

bool CLanguageManager::IsLanguageLoaded() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return !m_currentCode.empty() && m_languages.count(m_currentCode) != 0;
}

HRESULT CLanguageManager::Translate(HINSTANCE module, UINT id, std::wstring& out) const
{
    {
        // Held over both the test and the lookup, so the language cannot change between them. The
        // string table is read after the lock is released.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (IsLanguageLoaded() && TranslateById(id, out))
            return S_OK;
    }
    return platform::LoadStringResource(module, id, out);
}

// False when the id has no number or the selected pack lacks that number, so a partly translated
// pack falls back text by text.
bool CLanguageManager::TranslateById(UINT id, std::wstring& out) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto number = m_idTable.find(id);
    if (number == m_idTable.end())
        return false;
    std::optional<std::wstring> text = FindText(number->second);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

// Returns a copy, which stays valid after the lock is released and the language is switched. A
// number stored with an empty value counts as found, so it yields an empty text and not the
// built-in one.
std::optional<std::wstring> CLanguageManager::FindText(uint32_t number) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto language = m_languages.find(m_currentCode);
    if (m_currentCode.empty() || language == m_languages.end())
        return std::nullopt;
    auto text = language->second.texts.find(number);
    if (text == language->second.texts.end())
        return std::nullopt;
    return text->second;
}

void CLanguageManager::RegisterWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Null is ignored. The set keeps a handle once, so registering twice still means one message
    // per broadcast and one UnregisterWindow removes it.
    if (window)
        m_windows.insert(window);
}

void CLanguageManager::UnregisterWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_windows.erase(window);
}

bool CLanguageManager::IsWindowRegistered(HWND window) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_windows.count(window) != 0;
}

void CLanguageManager::BroadcastLanguageChanged()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_textsVersion.fetch_add(1, std::memory_order_acq_rel); // before the windows read again
    // A handler may register or unregister windows: walk a snapshot and skip
    // the ones that left meanwhile. Windows that join during the walk get
    // the next broadcast.
    const std::vector<HWND> windows(m_windows.begin(), m_windows.end());
    for (HWND window : windows) {
        if (m_windows.count(window))
            ::SendMessageW(window, WM_LANGUAGE_CHANGED, 0, 0);
    }
}

// A copy of the whole map, including the loaded texts of the selected language; changing it does
// not affect the manager.
CLanguageManager::LanguageMap CLanguageManager::GetLanguages() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_languages;
}

std::wstring CLanguageManager::GetCurrentCode() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_currentCode;
}

CLanguageManager* GetLanguageManager()
{
    static CLanguageManager manager;
    return &manager;
}

void SelectStartupLanguage(CLanguageManager& manager, const CRegistrySettings& settings, LANGID uiLanguage)
{
    // Without packs nothing is stored, so the detection below still happens at a later start that
    // finds some.
    if (manager.GetLanguages().empty())
        return;
    std::wstring code;
    if (settings.GetString(L"View", L"Language", code) == platform::kNotFound) {
        const std::wstring detected = CLanguageManager::FindLanguageCode(uiLanguage);
        if (!detected.empty())
            manager.SelectLanguage(detected);
        // Stores what was really selected. If detection or loading failed this is normally an
        // empty code, and later starts then find a stored value and do not detect again.
        settings.SetString(L"View", L"Language", manager.GetCurrentCode());
        return;
    }
    // A stored empty code means the built-in texts and selects nothing.
    if (!code.empty())
        manager.SelectLanguage(code);
}

std::wstring TranslateString(UINT id)
{
    std::wstring text;
    GetLanguageManager()->Translate(platform::AppModule().GetResourceInstance(), id, text);
    return text;
}
