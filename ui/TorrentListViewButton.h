#pragma once
// A row's image button: a click marks the row as handled and posts
// WM_COMMAND (command id, the row's widget id) to the host window. Nothing outside a row.
#include "toolkit/qbxUiButtonWindow.h"
#include "ui/TorrentListView.h"

class CTorrentListView::TButton : public qbxUiButtonWindow {
public:
    bool IsKindOf(const char* className) const override;
    void OnClick() override;
};
