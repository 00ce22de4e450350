#pragma once
// CRV_SHOT=folder: the screen is captured there as NAME.png (ImageMagick's
// import under Xvfb, started through Wine's start /unix) for a look; without
// it nothing happens. The folder is the developer's own setting. Test thread.
#include <cstdlib>
#include <string>
#include <windows.h>

inline void MaybeScreenshot(const char* name)
{
    const char* folder = std::getenv("CRV_SHOT");
    if (!folder)
        return;
    std::system((std::string("start /unix /usr/bin/import -window root ") + folder + "/" + name + ".png").c_str());
    ::Sleep(1500); // import runs beside the test: the capture before the next step
}
