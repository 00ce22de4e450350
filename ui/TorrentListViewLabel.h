#pragma once
// A row's label: a click on an allowed link marks the row as handled and
// posts WM_COMMAND (link id, the row); a click elsewhere on a label with a
// command id posts WM_COMMAND (command id, the label). Nothing outside a row.
#include "toolkit/qbxUiLabelWindow.h"
#include "ui/TorrentListView.h"

class CTorrentListView::TLabel : public qbxUiLabelWindow {
public:
    bool IsKindOf(const char* className) const override;
    void OnClick(UINT id) override;
    // Sets the text only when it differs (null counts as empty).
    void SetTextIfChanged(const wchar_t* text);
};
