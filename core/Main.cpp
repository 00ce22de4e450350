// The GUI entry point.
#include <windows.h>

#include <clocale>
#include <commctrl.h>
#include <ole2.h>

#include "core/Application.h"
#include "platform/AppModule.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, wchar_t* commandLine, int show)
{
    // Character classification follows the OEM code page, per thread.
    _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    std::setlocale(LC_CTYPE, ".OCP");

    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&controls);
    platform::AppModule().Init(instance);

    const int result = Run(commandLine, show);

    platform::AppModule().Term();
    ::OleUninitialize();
    return result;
}
