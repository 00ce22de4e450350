#pragma once
// The modal download-translations dialog (217): the languages the program
// offers (TEXT resource 216) beside the installed ones; the ticked ones are
// requested in one package behind the progress dialog. User-interface
// thread; the download's worker has been joined when DoModal returns.
//
//     CDlgDownloadLanguages dialog;
//     if (dialog.DoModal(owner) == IDOK && !dialog.GetDownloadedFile().empty())
//         ... install dialog.GetDownloadedFile() for dialog.GetRequestedCodes() ...
#include <map>
#include <string>
#include <vector>
#include <windows.h>

#include "core/LanguageManager.h"
#include "platform/CheckListViewCtrl.h"
#include "platform/DialogImpl.h"
#include "resources/resource.h"
#include "ui/LocalizedDialog.h"
#include "ui/MultiMonitorSystemWindow.h"

class CDlgProgressSimple;

class CDlgDownloadLanguages
    : public CLocalizedDialog<CMultiMonitorSystemWindow, CDlgDownloadLanguages,
                              platform::CDialogImpl<CDlgDownloadLanguages>> {
    using TLocalized = CLocalizedDialog<CMultiMonitorSystemWindow, CDlgDownloadLanguages,
                                        platform::CDialogImpl<CDlgDownloadLanguages>>;

public:
    enum { IDD = IDD_DOWNLOAD_LANGUAGES };

    struct TEntry {
        std::wstring name;
        bool installed = false;
    };
    using LanguageMap = std::map<std::wstring, TEntry>;

    CDlgDownloadLanguages() = default;
    ~CDlgDownloadLanguages() override;

    // The offered languages: "code=name" lines of a UTF-8 text (a leading
    // byte-order mark skipped, ";" lines are comments), then the installed
    // ones over them.
    static LanguageMap ReadOfferedLanguages(const std::string& text);
    static void AddInstalledLanguages(LanguageMap& map, const CLanguageManager::LanguageMap& installed);

    // The local path of the downloaded package; empty unless a download succeeded.
    const std::wstring& GetDownloadedFile() const { return m_downloadedFile; }
    const std::vector<std::wstring>& GetRequestedCodes() const { return m_requested; }
    const LanguageMap& GetLanguages() const { return m_languages; }

    void Localize();

    BEGIN_MSG_MAP(CDlgDownloadLanguages)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        CHAIN_MSG_MAP(TLocalized)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    // The list's NM_CUSTOMDRAW, LVN_ITEMCHANGED and LVN_KEYDOWN.
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled);
    LRESULT OnListCustomDraw(LPNMHDR header);
    void OnListItemChanged(LPNMHDR header);
    bool OnListKeyDown(LPNMHDR header);
    // The entry of a row; null outside the list.
    const TEntry* EntryOfItem(int item) const;
    LRESULT OnGetDispInfo(NMLVDISPINFOW& info);
    // On the progress dialog's worker; writes m_downloadedFile only.
    void DownloadTranslationPackage(CDlgProgressSimple& progress, const std::wstring& url);

    platform::CCheckListViewCtrl m_list;
    LanguageMap m_languages;
    std::vector<std::wstring> m_codes; // by row: the codes in the order of their names
    std::vector<bool> m_checked;       // by row
    std::vector<std::wstring> m_requested;
    std::wstring m_downloadedFile;
    HFONT m_listFont = nullptr; // owned
};
