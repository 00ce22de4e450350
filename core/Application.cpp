#include "core/Application.h"

#include <cstdlib>
#include <libtorrent/version.hpp>
#include <shellapi.h>
#include <string>

#include "core/CRVMessageLoop.h"
#include "core/CommandLineOptions.h"
#include "core/Format.h"
#include "core/LanguageManager.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/SingleInstance.h"
#include "engine/JobManager.h"
#include "platform/AppModule.h"
#include "platform/Hresult.h"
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
    ::ShellExecuteW(nullptr, L"open", self.c_str(), L"--restart", nullptr, SW_SHOWNORMAL);
}

int Run(wchar_t* /*commandLine*/, int /*show*/)
{
    std::wstring moduleFolder;
    GetModuleFolder(nullptr, moduleFolder);
    GetSettings();

    GetLanguageManager()->ReloadLanguages(moduleFolder + L"Language");
    SelectStartupLanguage(*GetLanguageManager(), *GetSettings(), ::GetUserDefaultUILanguage());

    CommandLineOptions options;
    if (!ParseCommandLine(__argc, __wargv, options))
        return -1;
    if (!options.Execute())
        return -1;

    if (!ClaimSingleInstance())
        return HandOffToFirstInstance(options);

    // The firewall exception is wanted unless the user said otherwise.
    bool addFirewallException = true;
    if (GetSettings()->GetBool(L"Options", L"AddFirewallException", &addFirewallException) == platform::kNotFound)
        GetSettings()->SetBool(L"Options", L"AddFirewallException", addFirewallException);

    CCRVMessageLoop loop;
    platform::AppModule().AddMessageLoop(&loop);

    GetJobManager()->SetReady(options.autorun);
    const int exitCode = loop.Run();

    GetJobManager()->Shutdown();
    DeleteJobManager();
    platform::AppModule().RemoveMessageLoop();
    return exitCode;
}
