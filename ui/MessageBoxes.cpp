#include "ui/MessageBoxes.h"

#include "platform/ResourceString.h"
#include "resources/resource.h"

int ShowMessageBox(HWND owner, UINT stringId, UINT type)
{
    return ShowMessageBox(owner, platform::LoadResourceString(stringId), type);
}

int ShowMessageBox(HWND owner, const std::wstring& text, UINT type)
{
    const std::wstring caption = platform::LoadResourceString(IDS_PRODUCT_NAME);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}
