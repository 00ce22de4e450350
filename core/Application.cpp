#include "core/Application.h"

#include <cstdlib>
#include <libtorrent/version.hpp>
#include <string>

#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/Paths.h"
#include "core/ShellExecute.h"
#include "platform/AppModule.h"
#include "platform/StringConv.h"
#include "resources/resource.h"

std::wstring GetVersionString()
{
    return VersionToString(kVersion[0], kVersion[1], kVersion[2]);
}

std::string GetUserAgent()
{
    std::string agent = platform::WideToAnsi(TranslateString(IDS_PRODUCT_NAME));
    agent += "/" + platform::WideToAnsi(GetVersionString());
    // The libtorrent version actually linked, not the one the client once shipped with.
    agent += " libtorrent/" + std::to_string(LIBTORRENT_VERSION_MAJOR) + "." + std::to_string(LIBTORRENT_VERSION_MINOR) +
             "." + std::to_string(LIBTORRENT_VERSION_TINY);
    return agent;
}

void RestartApplication(const wchar_t* /*path*/)
{
    std::wstring self;
    if (FAILED(GetModulePath(nullptr, self)))
        return;
    // The crash reporter terminates this process right after: the call must
    // not return before the shell has started the new one.
    ShellExecuteAndWait(self.c_str(), L"--restart", nullptr, false);
}
