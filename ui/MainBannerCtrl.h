#pragma once
// The main window's banner: pictures 223, 224 and 225, no text. Member of
// the main window; user-interface thread only.
#include "resources/resource.h"
#include "ui/BannerCtrlImpl.h"

class CMainBannerCtrl : public CBannerCtrlImpl {
public:
    CMainBannerCtrl() : CBannerCtrlImpl(IDR_MAIN_BANNER_LEFT, IDR_MAIN_BANNER_MIDDLE, IDR_MAIN_BANNER_RIGHT) {}
};
