#pragma once
// "Do not show this message again" under a question.
#include "ui/DlgMessageBoxExt.h"

class CDlgDoNotShowThisAgain : public CDlgMessageBoxExt<CDlgDoNotShowThisAgain, IDD_DO_NOT_SHOW_AGAIN> {
public:
    static constexpr UINT kCheckTextId = IDS_DO_NOT_SHOW_AGAIN;
};
