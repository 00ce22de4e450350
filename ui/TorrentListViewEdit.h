#pragma once
// A row's numeric field (the hours): a committed edit posts WM_COMMAND
// (command id, the row's widget id). A committed text that is not a number from 0 to
// kMaxValue (a paste can bring any text) is refused: the last good caption
// comes back and nothing is posted.
#include <string>

#include "toolkit/qbxUiEditWindow.h"
#include "ui/TorrentListView.h"

class CTorrentListView::TEdit : public qbxUiEditWindow {
public:
    // Hours whose seconds still fit into 32 bits.
    static constexpr unsigned kMaxValue = 1193046;

    bool IsKindOf(const char* className) const override;
    void OnTextChanged() override;
    // Sets the caption and remembers it as the last good one.
    void SetValueText(const std::wstring& text);

    // Digits only, not empty, at most kMaxValue.
    static bool ParseValue(const wchar_t* text, unsigned& value);

private:
    std::wstring m_lastGood = L"24";
};
