#include "ui/BannerCtrl.h"

#include "core/Application.h"
#include "core/PlaceholderFormat.h"
#include "resources/resource.h"

CBannerCtrl::CBannerCtrl() : CBannerCtrlImpl(IDR_ABOUT_BANNER_LEFT, IDR_ABOUT_BANNER_MIDDLE, IDR_ABOUT_BANNER_RIGHT)
{
}

std::wstring CBannerCtrl::GetText() const
{
    return FormatString(IDS_VERSION, {GetVersionString()}) + L"\r\n" + m_copyright;
}

void CBannerCtrl::PaintText(HDC dc, const RECT& client)
{
    // Null without a font; the text then uses the context's own.
    HGDIOBJ oldFont = GetFont() ? ::SelectObject(dc, GetFont()) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    RECT area = client;
    area.top += 8;
    area.right -= 8;
    const std::wstring text = GetText();
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_RIGHT);
    if (oldFont)
        ::SelectObject(dc, oldFont);
}
