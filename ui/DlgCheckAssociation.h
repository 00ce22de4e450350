#pragma once
// "Check file associations at start-up" under the association question.
#include "ui/DlgMessageBoxExt.h"

class CDlgCheckAssociation : public CDlgMessageBoxExt<CDlgCheckAssociation, IDD_CHECK_ASSOCIATION> {
public:
    static constexpr UINT kCheckTextId = IDS_CHECK_ASSOCIATION;
};
