// The crash handler's pieces that need no crash: names, folders, the dump
// and its stand-in, the system information, the system-folder loader.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "CrashTestSupport.h"
#include "crash/CrashHandler.h"
#include "crash/ExceptionText.h"
#include "crash/SystemInfo.h"
#include "crash/SystemLibrary.h"

using namespace halyard::crash;

namespace {

TEST(CrashHandlerTest, DumpName)
{
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so month 11 is December. The name uses two
    // digits for each part: 2026-12-14 09:05:07 becomes 261214_090507, followed by the last two
    // arguments in order.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 14;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    EXPECT_EQ(L"CRV-2.0.120.amd64-261214_090507-1234_5678", FormatDumpName(L"CRV", L"2.0.120", time, 1234, 5678));
}

TEST(CrashHandlerTest, ModulePathParts)
{
    // The cases pin the edges: a dot in a folder name starts no extension, only the last dot of
    // the file name splits it, and a path without a backslash has an empty folder.
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* base;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\Program Files\\Corvane\\CRV.exe", L"C:\\Program Files\\Corvane", L"CRV", L".exe"},
        {L"C:\\a.b\\CRV", L"C:\\a.b", L"CRV", L""},
        {L"C:\\x\\CRV.test.exe", L"C:\\x", L"CRV.test", L".exe"},
        {L"CRV.exe", L"", L"CRV", L".exe"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        const ModulePath parts = SplitModulePath(c.path);
        EXPECT_EQ(c.folder, parts.folder) << c.path;
        EXPECT_EQ(c.base, parts.baseName) << c.path;
        EXPECT_EQ(c.extension, parts.extension) << c.path;
    }
    // Without an argument the path is that of the running program, so this depends on the test
    // executable being named crash_tests.
    EXPECT_EQ(L"crash_tests", SplitModulePath().baseName);
}

// An exception of our own, with the context of this thread.
struct FakeException {
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    // Points at this object's own members, so a copy would still refer to the original. Use the
    // instance in place and keep it alive while the pointers are in use.
    EXCEPTION_POINTERS pointers{&record, &context};
    FakeException()
    {
        ::RtlCaptureContext(&context);
        record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        // Rip exists only in the x64 CONTEXT, so this builds for that target alone. Nothing is
        // raised; the record is simply filled in to look like an access violation.
        record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    }
};

TEST(CrashHandlerTest, DumpGoesToTheFirstFolderThatTakesANewFile)
{
    CrashTestFolder first, second;
    FakeException exception;
    const std::wstring name = L"probe-dump";
    // The same name already in the first folder: CREATE_NEW fails there.
    first.Write(L"probe-dump.dmp", "old");
    // Tried in order: an empty entry, a folder that does not exist, one where the name is taken,
    // and finally one that works.
    const std::wstring folders[] = {L"", first.File(L"missing-folder"), first.Path(), second.Path()};
    std::wstring logPath;
    const std::wstring dump = WriteDumpFile(folders, 4, name, &exception.pointers, ::GetCurrentThreadId(), logPath);
    EXPECT_EQ(second.File(L"probe-dump.dmp"), dump);
    EXPECT_EQ(second.File(L"probe-dump.log"), logPath);
    // The earlier dump keeps its content, because a taken name means moving on and not
    // overwriting.
    EXPECT_EQ("old", ReadBytes(first.File(L"probe-dump.dmp")));
    const std::string bytes = ReadBytes(dump);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ("MDMP", bytes.substr(0, 4));

    std::wstring noLog = L"unchanged";
    const std::wstring none[] = {L"", first.File(L"missing")};
    EXPECT_EQ(L"", WriteDumpFile(none, 2, name, &exception.pointers, 1, noLog));
    // When no folder takes the file, the result is empty and the caller's log path is left alone.
    EXPECT_EQ(L"unchanged", noLog);
}

TEST(CrashHandlerTest, ExceptionTextStandsInForTheDump)
{
    CrashTestFolder folder;
    FakeException exception;
    exception.record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    // Only the count is set; the parameter values themselves stay zero.
    exception.record.NumberParameters = 2;
    HANDLE file = ::CreateFileW(folder.File(L"text.dmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    MINIDUMP_EXCEPTION_INFORMATION info{::GetCurrentThreadId(), &exception.pointers, FALSE};
    // The parameters are those of MiniDumpWriteDump, so either function can be called through the
    // same pointer type.
    EXPECT_TRUE(WriteExceptionText(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal, &info,
                                   nullptr, nullptr));
    ::CloseHandle(file);
    // The handle was opened with no sharing, so it has to be closed before the file can be read
    // back.
    const std::string text = ReadBytes(folder.File(L"text.dmp"));
    char head[64];
    std::snprintf(head, sizeof(head), "Exception: 0xC0000005 at 0x%016llX\r\n",
                  static_cast<unsigned long long>(exception.context.Rip));
    // Position 0 means the text must begin with this line, not merely contain it.
    EXPECT_EQ(0u, text.find(head)) << text;
    EXPECT_NE(std::string::npos, text.find("Exception flags: 0x00000001\r\nNumber of params: 2\r\nRegisters:\r\n"));
    char rip[64];
    std::snprintf(rip, sizeof(rip), "  RIP = %016llX RSP = %016llX\r\n",
                  static_cast<unsigned long long>(exception.context.Rip),
                  static_cast<unsigned long long>(exception.context.Rsp));
    EXPECT_NE(std::string::npos, text.find(rip)) << text;
    EXPECT_NE(std::string::npos, text.find("  CS = "));
}

TEST(CrashHandlerTest, SystemInformationLines)
{
    std::wstring info;
    WriteSystemInfo(info, L"2.0.120");
    const wchar_t* const lines[] = {L"Version : 2.0.120 (amd64)\n", L"\nOS : nt-", L"\nArch : amd64\n",
                                    L"\nOS Role: ", L"\nOS Trimming : 0x", L"\nService Pack : ",
                                    L"\nDesktop : ", L"\nKeyboards : "};
    size_t at = 0;
    for (const wchar_t* line : lines) {
        const size_t found = info.find(line, at);
        ASSERT_NE(std::wstring::npos, found) << std::string(line, line + wcslen(line));
        // The next search starts at the beginning of this match and not after it, because
        // neighbouring entries share a line break: the one ending the Arch line is also the one
        // that starts the OS Role entry. Starting here still enforces the order.
        at = found;
    }
    EXPECT_EQ(L'\n', info.back());
}

TEST(CrashHandlerTest, GroupNamesWrapAtSixtyCharacters)
{
    const std::wstring indent = L"\n" + std::wstring(17, L' ');
    EXPECT_EQ(L"", JoinWrapped({}));
    EXPECT_EQ(L"Everyone, BUILTIN\\Users", JoinWrapped({L"Everyone", L"BUILTIN\\Users"}));
    const std::wstring a(30, L'a'), b(25, L'b'), c(10, L'c');
    // 32 + 27 = 59 fits; 59 + 12 does not.
    EXPECT_EQ(a + L", " + b + L", " + indent + c, JoinWrapped({a, b, c}));
    const std::wstring huge(70, L'h');
    // A name longer than the limit is neither split nor preceded by a break; only the name after
    // it wraps.
    EXPECT_EQ(huge + L", " + indent + c, JoinWrapped({huge, c}));
}

TEST(CrashHandlerTest, SystemLibrariesComeFromTheSystemFolder)
{
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    for (const wchar_t* name : {L"dbghelp.dll", L"winhttp.dll"}) {
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_NE(nullptr, module);
        wchar_t path[MAX_PATH];
        ::GetModuleFileNameW(module, path, MAX_PATH);
        // Compares just the leading system folder part, ignoring case, since the loader may report
        // the path in different case.
        EXPECT_EQ(0, _wcsnicmp(path, system, length)) << std::string(path, path + wcslen(path));
        ::FreeLibrary(module);
    }
    // An unknown name gives null, so callers have to check before using the module.
    EXPECT_EQ(nullptr, LoadSystemLibrary(L"crv-no-such-library.dll"));
}

} // namespace
