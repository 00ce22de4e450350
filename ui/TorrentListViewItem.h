#pragma once
// One row of the torrent list: a widget made of 27 child widgets (buttons,
// progress bar, labels, seeding options) that shows a job's state. It never
// calls the job engine: clicks become WM_COMMAND posted to the host window.
// Owned by the main window; the view only points to it. The 19 widgets only
// an expanded row shows (widgets 9 to 27) are made when the row is first
// selected or one of them is asked for; until then the row keeps their values.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/qbxUiProgressWindow.h"
#include "ui/TorrentListView.h"
#include "ui/TorrentListViewButton.h"
#include "ui/TorrentListViewEdit.h"
#include "ui/TorrentListViewLabel.h"

class qbxUiBitmap;

class CTorrentListView::TItem : public qbxUiWindow {
public:
    // The options column's width at the least, from its left to R.
    static constexpr int kMinOptionsWidth = 206;

    TItem(CTorrentListView* owner, int index);
    ~TItem() override;

    void OnLButtonUp(POINT point) override;
    void SetRect(int x, int y, int cx, int cy) override;
    void Paint(HDC dc) override;
    bool IsKindOf(const char* className) const override;
    virtual void SetSelected(bool selected);

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    CTorrentListView* GetOwner() const { return m_owner; }
    void SetOwner(CTorrentListView* owner) { m_owner = owner; }
    bool IsHiddenByFilter() const { return m_hiddenByFilter; }
    void SetHiddenByFilter(bool hidden) { m_hiddenByFilter = hidden; }
    unsigned GetJobId() const { return m_jobId; }
    void SetJobId(unsigned id) { m_jobId = id; }
    // The job source's row version the row shows (0: none yet) and the save
    // path of its last facts, for the disk check of an unchanged row.
    uint64_t GetFactsVersion() const { return m_factsVersion; }
    void SetFactsVersion(uint64_t version) { m_factsVersion = version; }
    const std::wstring& GetSavePath() const { return m_savePath; }
    void SetSavePath(const std::wstring& path) { m_savePath = path; }
    void SetClickHandled() { m_clickHandled = true; }
    // The next SetRect places the child widgets again (their texts' widths
    // changed); otherwise a row that only moves keeps them.
    void ForgetLayout() { m_laidOut = false; }

    void Select();
    void Remove();
    void ScrollIntoView();
    bool MatchesFilter() const;
    const std::wstring& GetFilterText() const { return m_filterText; }
    void SetFilterText(const wchar_t* text);
    void SetTitle(const wchar_t* text);
    void SetProgressText(const wchar_t* text);
    void SetRatesText(const wchar_t* text);
    void SetDownloadedText(const wchar_t* text);
    void SetRemainingText(const wchar_t* text);
    void SetUploadedText(const wchar_t* text);
    void SetPeersText(const wchar_t* text);
    void SetDownloadSpeedText(const wchar_t* text);
    void SetRatioText(const wchar_t* text);
    void SetUploadSpeedText(const wchar_t* text);
    void SetSeedsText(const wchar_t* text);
    // The eight detail lines, in the order of TDetailTexts.
    void SetDetailTexts(const TDetailTexts& texts);
    void SetDetailText(int i, const wchar_t* text);
    // What the main window made the row's texts from, so that a refresh
    // formats only those whose values changed; not known until the first.
    struct TShownValues {
        bool known = false;
        std::wstring stateText;
        std::wstring downloadRateText;
        std::wstring uploadRateText;
        std::wstring remainingText;
        int64_t totalDone = 0;
        int64_t totalWanted = 0;
        int64_t allTimeUpload = 0;
        double shareRatio = 0.0;
    };
    TShownValues& ShownValues() { return m_shownValues; }
    // Its texts made again at the next refresh (another language).
    void ForgetFacts()
    {
        m_factsVersion = 0;
        m_shownValues.known = false;
    }
    void SetRunning(bool running);
    bool IsRunning() const { return m_running; }
    void SetFinished(bool finished);
    bool IsFinished() const { return m_finished; }
    void UpdateProgressBitmap();
    UINT GetProgressBitmapId() const;
    void SetProgress(double progress);
    void SetSeedingOption(int option);
    int GetSeedingOption() const;
    void SetRemoveAfterSharing(bool remove);
    bool IsRemoveAfterSharing() const;
    void SetRatio(double ratio);
    void SetHours(unsigned hours);
    // False when the field does not hold a number in range.
    bool GetHours(unsigned& hours) const;
    bool IsSelected() const;
    int GetHeight() const;
    void ApplyTooltipTexts(CTorrentListView* view);
    void CreateTooltips(HWND host);
    // Whether widgets 9 to 27 exist yet.
    bool HasExpandedPart() const { return m_expanded != nullptr; }

    // The widgets, for the view's texts and for tests.
    TButton& PauseResumeButton() { return m_pauseResume; }
    TButton& RemoveButton() { return m_remove; }
    TButton& OpenFolderButton() { return m_openFolder; }
    qbxUiProgressWindow& ProgressBar() { return m_progress; }
    TLabel& TitleLabel() { return m_title; }
    TLabel& ProgressLabel() { return m_progressLine; }
    TLabel& ShareOptionsCaption() { return m_shareOptions; }
    TLabel& RatesLabel() { return m_rates; }
    // The expanded row's widgets, made when first asked for.
    TLabel& DetailLabel(int i); // 0..7: widgets 9 to 16
    TLabel& OptionLabel(int option);
    TLabel& HoursUnitLabel();
    TLabel& RemoveAfterSharingLabel();
    TButton& OptionRadio(int option);
    TButton& RatioButton();
    TEdit& HoursField();
    TButton& RemoveAfterSharingBox();

    // "%.2f" without trailing zeros, nor the point when none is left.
    static std::wstring FormatRatioCaption(double ratio);
    // The strip of a button, loaded once for the whole process.
    static qbxUiBitmap* GetStrip(UINT resourceId);

private:
    struct TExpanded;
    // Widgets 9 to 27, made and filled from the values below.
    TExpanded& Expanded();
    // Places widgets 9 to 27 in a row whose share-options caption ends at r.
    void LayOutExpanded(int r);

    int m_index = -1;
    CTorrentListView* m_owner = nullptr;
    bool m_hiddenByFilter = false;
    unsigned m_jobId = 0;
    bool m_running = false;
    bool m_finished = false;
    bool m_clickHandled = false;
    std::wstring m_filterText;
    double m_lastProgress = -1.0;
    uint64_t m_factsVersion = 0;
    TShownValues m_shownValues;
    std::wstring m_savePath;
    // The size and the view's layout generation the children were placed
    // for, measured in a hosted window.
    bool m_laidOut = false;
    int m_laidOutWidth = 0;
    int m_laidOutHeight = 0;
    unsigned m_laidOutGeneration = 0;

    TButton m_pauseResume;            // 1
    TButton m_remove;                 // 2
    qbxUiProgressWindow m_progress;   // 3
    TLabel m_title;                   // 4
    TLabel m_progressLine;            // 5
    TLabel m_shareOptions;            // 6
    TLabel m_rates;                   // 7
    TButton m_openFolder;             // 8
    std::unique_ptr<TExpanded> m_expanded; // 9 to 27
    // What widgets 9 to 27 show, kept while they do not exist.
    std::array<std::wstring, 8> m_detailTexts;
    int m_seedingOption = 0;
    bool m_removeAfterSharing = true;
    std::wstring m_ratioCaption = L"1.0";
    double m_ratio = 0.0;
    bool m_ratioSet = false;
    std::wstring m_hoursCaption = L"24";
    unsigned m_hours = 24;
};
