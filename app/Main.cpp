// The GUI entry point and the main routine: the composition root, the one
// place that sees every layer and wires them together.
#include <windows.h>

#include <clocale>
#include <commctrl.h>
#include <ole2.h>

#include "core/Application.h"
#include "core/AtomicFile.h"
#include "core/CRVMessageLoop.h"
#include "core/CommandLineOptions.h"
#include "core/CrashReportSettings.h"
#include "core/FirewallException.h"
#include "core/LanguageManager.h"
#include "core/MessageSink.h"
#include "core/Paths.h"
#include "core/RegistrySettings.h"
#include "core/RunMarker.h"
#include "core/SingleInstance.h"
#include "core/TorrentAssociation.h"
#include "core/TraceLog.h"
#include "crash/CrashHandler.h"
#include "engine/JobManager.h"
#include "engine/JobManagerUi.h"
#include "engine/TorrentFiles.h"
#include "platform/AppModule.h"
#include "platform/ExceptionLog.h"
#include "platform/Hresult.h"
#include "ui/JobManagerUi.h"
#include "ui/MessageBoxes.h"
#include "ui/Updater.h"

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

// As the first instance, before anything of ours is written: the temporary
// files a killed run left behind. Only files last written before this
// process was created: a payload-carrying copy started meanwhile may be
// writing its own.
void RemoveLeftoversOfKilledRuns(const std::wstring& moduleFolder)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return;
    RemoveDataFolderLeftovers(GetSettings()->GetDataFolder(), created);
    RemoveAtomicLeftovers(
        moduleFolder + L"Language\\",
        [](const std::wstring& name) {
            return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".lng") == 0;
        },
        created);
}

// The main routine; the command line comes from the runtime's argument vector.
int Run(wchar_t* /*commandLine*/, int /*show*/)
{
    // The core's messages and the engine's questions reach the windows.
    SetMessageSink(static_cast<MessageSink>(&ShowMessageBox));
    SetShieldQuestionSink(static_cast<ShieldQuestionSink>(&ShowShieldMessageBox));
    SetAssociationQuestionSink(&AskAssociationQuestion);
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

    if (!ClaimSingleInstance() && HandOffToFirstInstance(options, *GetSettings()))
        return 0;
    RemoveLeftoversOfKilledRuns(moduleFolder);

    if (CheckForUpdateAtStartup())
        return 0; // the installer replaces this copy

    CheckFirewallExceptionAtStartup();
    CheckTorrentAssociation(nullptr);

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
