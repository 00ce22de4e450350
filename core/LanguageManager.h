#pragma once
// The process-wide language manager: the language packs found in a folder,
// the selected one, the table from string-table ids to language string
// numbers and the windows that hear of language switches. Any thread may call
// Translate; languages are switched and windows registered on the
// user-interface thread. One recursive lock guards all of it.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <windows.h>

#include "core/VersionTriple.h"

class CRegistrySettings;

// Sent to every registered window after a language switch; wParam, lParam 0.
constexpr UINT WM_LANGUAGE_CHANGED = WM_APP + 0x6E;

class CLanguageManager {
public:
    struct TLanguageInfo {
        VersionTriple version{0, 0, 0};
        std::wstring translatorNote;
        std::wstring locale;
        std::wstring name;
    };
    struct TLanguage {
        std::wstring path;
        TLanguageInfo info;
        std::map<uint32_t, std::wstring> texts; // filled for the selected language only
    };
    using LanguageMap = std::map<std::wstring, TLanguage>;

    CLanguageManager();

    // Rescans folder (no trailing backslash needed) and re-selects the
    // current language; false and nothing changed when the folder is missing.
    // Each of these tells the registered windows once when it changed the texts.
    bool ReloadLanguages(const std::wstring& folder);
    // Reads the language's file completely and selects it; false leaves the
    // previous language.
    bool SelectLanguage(const std::wstring& code);
    // Back to the built-in texts.
    void ClearLanguage();
    bool IsLanguageLoaded() const;

    // The text of id in the current language, else the string-table text of
    // module; a failure leaves out untouched.
    HRESULT Translate(HINSTANCE module, UINT id, std::wstring& out) const;
    bool TranslateById(UINT id, std::wstring& out) const;
    std::optional<std::wstring> FindText(uint32_t number) const;

    void RegisterWindow(HWND window);
    void UnregisterWindow(HWND window);
    bool IsWindowRegistered(HWND window) const;
    // Sends WM_LANGUAGE_CHANGED to every registered window, in ascending
    // handle order; windows may register or unregister meanwhile.
    void BroadcastLanguageChanged();
    // Counts the broadcasts: a text kept with another count is made again.
    // Any thread.
    uint64_t GetTextsVersion() const { return m_textsVersion.load(std::memory_order_acquire); }

    LanguageMap GetLanguages() const;
    std::wstring GetCurrentCode() const;
    const std::map<uint32_t, uint32_t>& GetIdTable() const { return m_idTable; }

    // The code of the user-interface language table for a LANGID; empty when none.
    static std::wstring FindLanguageCode(LANGID language);

private:
    LanguageMap m_languages;
    std::wstring m_currentCode;
    std::map<uint32_t, uint32_t> m_idTable;
    std::set<HWND> m_windows;
    mutable std::recursive_mutex m_lock;
    std::atomic<uint64_t> m_textsVersion{0};
};

// Built on the first call (on the user-interface thread); destroyed at exit.
CLanguageManager* GetLanguageManager();

// The start-up choice: with languages loaded, the stored View\Language code,
// or at the first start the code of uiLanguage, which is then stored.
void SelectStartupLanguage(CLanguageManager& manager, const CRegistrySettings& settings, LANGID uiLanguage);

// Translate of the program's own module; empty when the id has no text.
std::wstring TranslateString(UINT id);
