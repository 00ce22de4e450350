#pragma once
// The torrent list: the root widget of the main window's host. One row per
// job in display order, at most one selected (taller) row, rows hidden by the
// name filter, arrow keys with wrap-around, and a hint text when nothing is
// shown. Does not own its rows; the main window does. User-interface thread.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/qbxUiWindow.h"

class CDlgTorrents;

class CTorrentListView : public qbxUiWindow {
public:
    class TItem;
    class TButton;
    class TEdit;
    class TLabel;

    static constexpr int kRowHeight = 67;
    static constexpr int kSelectedRowHeight = 142;
    static constexpr COLORREF kSeparatorColour = 0xB1B1B1;
    static constexpr COLORREF kBackgroundColour = 0xEEEEEE;
    static constexpr COLORREF kHintColour = 0x482D14;

    CTorrentListView();
    ~CTorrentListView() override;

    void SetHoster(qbxUiWindowsHoster* host) override;
    void SetRect(int x, int y, int cx, int cy) override;
    void Paint(HDC dc) override;
    bool OnKeyDown(UINT virtualKey) override;
    bool IsKindOf(const char* className) const override;
    // Rows hidden by the filter keep a rectangle that overlaps the visible
    // ones: they are never hit, whatever the caller asks.
    qbxUiWindow* ChildFromPoint(POINT point, bool visibleEnabledOnly) override;

    void SetOwnerWindow(CDlgTorrents* owner) { m_owner = owner; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    TItem* GetItem(int index) const { return m_items[static_cast<size_t>(index)]; }
    int GetSelectedIndex() const { return m_selected; }
    void InsertItem(TItem* row, int index);
    void RemoveItem(TItem* row);
    // Every row out at once (before the owner deletes them all): no row
    // looks for itself among the others.
    void RemoveAllItems();
    void SelectItem(int index);
    void SetFilter(const wchar_t* text);
    const std::wstring& GetFilter() const { return m_filter; }
    int GetVisibleItemCount() const;
    // The rows [first, last) that may reach into the host window's client
    // area as it is scrolled now; none while unhosted.
    std::pair<int, int> GetRowsOnScreen() const;
    // The rectangle of the hint text painted last (host coordinates); empty
    // when a row was visible.
    const RECT& GetHintRect() const { return m_hintRect; }

    static TItem* FindItemOfWidget(qbxUiWindow* widget);

    // Between BeginUpdate and EndUpdate relayouts are collected into one at
    // the end, and so is the numbering of the rows after inserted or
    // removed ones (GetIndex is exact for the row just inserted only), so
    // that a refresh adding many rows stays linear.
    void BeginUpdate() { ++m_updateDepth; }
    void EndUpdate();
    // The host's relayout now, or at EndUpdate.
    void RequestLayout();

    void SetSavedInText(const wchar_t* text);
    void SetOpenFolderLinkText(const wchar_t* text);
    void SetNoteFirstText(const wchar_t* text);
    void SetNoteSecondText(const wchar_t* text);
    void SetShareOptionsText(const wchar_t* text);
    void SetShareAlwaysText(const wchar_t* text);
    void SetShareWhileRatioText(const wchar_t* text);
    void SetShareForText(const wchar_t* text);
    void SetHoursUnitText(const wchar_t* text);
    void SetRemoveAfterSharingText(const wchar_t* text);
    void SetEmptyListText(const wchar_t* text);
    void SetNoMatchText(const wchar_t* text);
    void SetStartText(const wchar_t* text);
    void SetPauseText(const wchar_t* text);
    void SetOpenFolderText(const wchar_t* text);
    void SetDeleteTorrentText(const wchar_t* text);
    std::wstring GetStartText() const { return m_startText; }
    std::wstring GetPauseText() const { return m_pauseText; }
    std::wstring GetOpenFolderText() const { return m_openFolderText; }
    std::wstring GetDeleteTorrentText() const { return m_deleteTorrentText; }
    const std::wstring& GetEmptyListText() const { return m_emptyListText; }
    const std::wstring& GetNoteFirstText() const { return m_noteFirstText; }
    const std::wstring& GetNoteSecondText() const { return m_noteSecondText; }
    const std::wstring& GetNoMatchText() const { return m_noMatchText; }

    void ApplyTextsToAllItems();
    void ApplyTexts(TItem* row);
    // The option texts of a row's expanded part (made later than the row).
    void ApplyExpandedTexts(TItem* row);

    // The expanded row's eight value lines (the row's SetDownloadedText to
    // SetSeedsText order) with the longest values they take: each column is
    // laid out as wide as its widest line in the labels' font.
    using TDetailTexts = std::array<std::wstring, 8>;
    void SetLongestDetailTexts(const TDetailTexts& texts);
    // The width of the widest of lines 0-3 (column 0) or 4-7 (column 1);
    // measured on the host window once per text set, 0 while unhosted.
    int GetDetailColumnWidth(int column);
    // Changes whenever the rows' columns may have to be placed again.
    unsigned GetLayoutGeneration() const { return m_layoutGeneration; }
    // The width an expanded row needs for both value columns at their
    // widest beside the options column at its narrowest.
    int GetPreferredRowWidth();

private:
    void Renumber(size_t from);
    // Renumber now, or at EndUpdate.
    void RenumberFrom(int index);
    // The rows [first, last) that may reach into the client area, the view's
    // top at viewTop (host coordinates).
    std::pair<size_t, size_t> RowsWithin(int viewTop, const RECT& client) const;

    std::vector<TItem*> m_items;
    int m_selected = -1;
    std::wstring m_filter;
    std::wstring m_savedInText = L"???";
    std::wstring m_openFolderLinkText = L"???";
    std::wstring m_noteFirstText = L"???";
    std::wstring m_noteSecondText = L"???";
    std::wstring m_shareOptionsText = L"???";
    std::wstring m_shareAlwaysText = L"???";
    std::wstring m_shareWhileRatioText = L"???";
    std::wstring m_shareForText = L"???";
    std::wstring m_hoursUnitText = L"???";
    std::wstring m_removeAfterSharingText = L"???";
    std::wstring m_emptyListText = L"???";
    std::wstring m_noMatchText = L"???";
    std::wstring m_startText = L"???";
    std::wstring m_pauseText = L"???";
    std::wstring m_openFolderText = L"???";
    std::wstring m_deleteTorrentText = L"???";
    CDlgTorrents* m_owner = nullptr;
    RECT m_hintRect{};
    TDetailTexts m_longestDetailTexts;
    int m_detailColumnWidths[2] = {-1, -1};
    unsigned m_layoutGeneration = 1;
    int m_updateDepth = 0;
    size_t m_renumberFrom = static_cast<size_t>(-1); // rows to number at EndUpdate
    bool m_layoutPending = false;
};

// The position in text where what begins when markup tags ("<" to ">") are
// skipped, compared without case; null when not found.
const wchar_t* FindTextIgnoringTags(const wchar_t* text, const wchar_t* what);
// A label text without the "&" mnemonic markers of a menu or dialog text
// ("&&" stays one "&").
std::wstring StripMnemonics(const std::wstring& text);
