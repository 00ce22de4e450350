// The GUI entry point and the main routine: the composition root, the one
// place that sees every layer and wires them together.
#include <windows.h>

#include <clocale>
#include <commctrl.h>
#include <ole2.h>

#include "core/Application.h"
#include "core/CRVMessageLoop.h"
#include "core/CommandLineOptions.h"
#include "core/CrashReportSettings.h"
#include "core/LanguageManager.h"
#include "core/MessageSink.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/RunMarker.h"
#include "core/SingleInstance.h"
#include "core/TraceLog.h"
#include "crash/CrashHandler.h"
#include "engine/JobManager.h"
#include "engine/JobManagerUi.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "platform/Hresult.h"
#include "ui/JobManagerUi.h"
#include "ui/MessageBoxes.h"

namespace {

// The crash reporter, installed before the entry point runs (after the
// runtime's own filter), in CRV.exe only.
const bool g_crashHandlerInstalled = [] {
    halyard::crash::CrashHooks hooks;
    hooks.dumpFolder = &GetCrashDumpFolder;
    hooks.versionString = &GetCrashVersionString;
    hooks.reportDone = &OnCrashReportDone;
    hooks.restart = &RestartApplication;
    hooks.reportAddress = &GetCrashReportAddress;
    hooks.traceFile = &TraceGetFile;
    hooks.traceSetFile = &TraceSetFile;
    hooks.traceFlush = &TraceFlush;
    hooks.traceLockOutput = &TraceLockOutput;
    hooks.traceUnlockOutput = &TraceUnlockOutput;
    halyard::crash::InstallCrashHandler(hooks);
    return true;
}();

// The main routine; the command line comes from the runtime's argument vector.
int Run(wchar_t* /*commandLine*/, int /*show*/)
{
    // The core's messages and the engine's questions reach the windows.
    SetMessageSink(static_cast<MessageSink>(&ShowMessageBox));
    static CJobManagerUi ui;
    SetJobManagerUi(&ui);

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

    if (!ClaimSingleInstance() && HandOffToFirstInstance(options))
        return 0;

    // The firewall exception is wanted unless the user said otherwise.
    bool addFirewallException = true;
    if (GetSettings()->GetBool(L"Options", L"AddFirewallException", &addFirewallException) == platform::kNotFound)
        GetSettings()->SetBool(L"Options", L"AddFirewallException", addFirewallException);

    CCRVMessageLoop loop;
    platform::AppModule().AddMessageLoop(&loop);

    // From here until the job manager goes, what the dispatchers catch lands in its log.
    GetJobManager();
    platform::SetExceptionLogger([](const wchar_t* text) { GetJobManager()->GetLog().Write(text); });
    GetJobManager()->SetReady(options.autorun);
    const int exitCode = loop.Run();

    GetJobManager()->Shutdown();
    platform::SetExceptionLogger(nullptr);
    DeleteJobManager();
    platform::AppModule().RemoveMessageLoop();
    return exitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, wchar_t* commandLine, int show)
{
    RegisterRunMarker();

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
    UnregisterRunMarker();
    return result;
}
