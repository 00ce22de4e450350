#pragma once
// The About dialog's banner (pictures 220, 221, 222) with the version and
// copyright lines drawn right-aligned on it in white. Member of the dialog;
// user-interface thread only.
#include <string>

#include "ui/BannerCtrlImpl.h"

class CBannerCtrl : public CBannerCtrlImpl {
public:
    CBannerCtrl();
    void SetCopyright(const std::wstring& copyright) { m_copyright = copyright; }
    // "Version 2.0.120\r\n" and the copyright line, in the current language.
    std::wstring GetText() const;

protected:
    void PaintText(HDC dc, const RECT& client) override;

private:
    std::wstring m_copyright;
};
