/*
 * Runs one fuzz target for a set time: first its corpus, then mutations of inputs drawn from a
 * pool, which grows when an input shows a feature not seen before. A failed check is collected and
 * reported to gtest at the end. A crash, a hang, an uncaught exception or too much memory instead
 * prints the input and ends the process. The watchdog thread learns of the current input through
 * g_flight, which is shared by the whole process, so runs must follow one another.
 */
#include "Fuzzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <windows.h>
#include <psapi.h>

#include "FuzzFolder.h"
#include "Mutator.h"

namespace {

constexpr uint64_t kDefaultSeed = 0x0C0FFEE5EEDull;
// Once the pool is full, inputs with new features still run and are still checked, but are no
// longer kept for mutation.
constexpr size_t kMaxPool = 2048;
constexpr size_t kMaxFindings = 8;

// The whole text must be a number: "2.5" is taken, while "5s" gives the fallback.
double EnvNumber(const char* name, double fallback)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    return end && *end == '\0' ? number : fallback;
}

uint64_t EnvSeed()
{
    const char* value = std::getenv("CRV_FUZZ_SEED");
    if (!value || !*value)
        return kDefaultSeed;
    // Base 0 takes the 0x form in which the seed is printed, so it can be copied from a log. A
    // leading 0 alone means octal.
    return std::strtoull(value, nullptr, 0);
}

// Gives 0 when the query fails, which lies above no limit, so the watchdog then carries on.
uint64_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof(counters)))
        return 0;
    return counters.PrivateUsage;
}

// The input in flight, for the watchdog and the crash filter.
struct InFlight {
    // Both pointers are borrowed from RunFuzzer and its caller, and must stay valid for as long as
    // the watchdog runs.
    const FuzzTarget* target = nullptr;
    const std::string* input = nullptr;
    std::atomic<uint64_t> startedTick{0}; // 0: between inputs
    std::atomic<bool> done{false};
    double hangSeconds = 10;
    uint64_t memoryLimit = 0;
};
InFlight g_flight;

void SaveFinding(const std::string& name, const std::string& input)
{
    const char* folder = std::getenv("CRV_FUZZ_FINDINGS");
    if (!folder || !*folder)
        return;
    static int counter = 0;
    const std::string path = std::string(folder) + "\\" + name + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(++counter) + ".bin";
    std::ofstream(path, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
}

// Reached from the watchdog, the crash filter and the terminate handler. The message goes out
// before the file is written, so it is there even if saving fails.
[[noreturn]] void DieWithInput(const char* what)
{
    const std::string name = g_flight.target ? g_flight.target->name : "?";
    const std::string input = g_flight.input ? *g_flight.input : std::string();
    std::fprintf(stderr, "\n[fuzz] %s: %s on input (%zu bytes): \"%s\"\n", name.c_str(), what, input.size(),
                 Printable(input).c_str());
    std::fflush(stderr);
    SaveFinding(name, input);
    ::TerminateProcess(::GetCurrentProcess(), 3);
    // TerminateProcess is not declared as never returning, so this keeps the promise of
    // [[noreturn]].
    std::abort();
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* pointers)
{
    char what[64];
    std::snprintf(what, sizeof(what), "crash 0x%08lX",
                  static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode));
    DieWithInput(what);
}

DWORD WINAPI Watchdog(void*)
{
    while (!g_flight.done.load()) {
        ::Sleep(100);
        const uint64_t started = g_flight.startedTick.load();
        // A tick of 0 means that no input is running. With the default of 10 seconds, the process
        // ends at the first look after 10000 ms.
        if (started && ::GetTickCount64() - started > static_cast<uint64_t>(g_flight.hangSeconds * 1000))
            DieWithInput("hang");
        // A limit of 0 turns this check off.
        if (g_flight.memoryLimit && PrivateBytes() > g_flight.memoryLimit)
            DieWithInput("memory past the bound");
    }
    return 0;
}

} // namespace

// Every byte string gives some text. An 0xFF with fewer than two bytes after it stands for itself,
// as the single unit 0x00FF.
std::wstring BytesToWide(const std::string& bytes)
{
    std::wstring text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xFF && i + 2 < bytes.size()) {
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i + 1]) |
                                         (static_cast<unsigned char>(bytes[i + 2]) << 8));
            i += 2;
        } else {
            text += static_cast<wchar_t>(b);
        }
    }
    return text;
}

// Its result reads back through BytesToWide as the same text. 0xFF itself must take the three-byte
// form, or it would swallow the two bytes after it.
std::string WideToBytes(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text) {
        if (c < 0xFF) {
            bytes += static_cast<char>(c);
        } else {
            bytes += '\xFF';
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    return bytes;
}

// Writes the bytes as the inside of a C++ string literal, so a finding can be pasted into a test.
// The limit counts input bytes, not characters written.
std::string Printable(const std::string& bytes, size_t limit)
{
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
            // A following hex digit would join the escape.
            if (i + 1 < bytes.size() && std::isxdigit(static_cast<unsigned char>(bytes[i + 1])))
                out += "\"\"";
        }
    }
    if (bytes.size() > limit)
        out += "...(" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

FuzzFigures RunFuzzer(const FuzzTarget& target)
{
    FuzzFigures figures;
    figures.seed = EnvSeed();
    const double seconds = EnvNumber("CRV_FUZZ_SECONDS", 3);
    g_flight.target = &target;
    g_flight.hangSeconds = EnvNumber("CRV_FUZZ_HANG_SECONDS", 10);
    // Megabytes to bytes: 1024 << 20 is 1073741824.
    g_flight.memoryLimit = static_cast<uint64_t>(EnvNumber("CRV_FUZZ_MEMORY_MB", 1024)) << 20;
    // Must be cleared before the thread starts, since the run before left it true and the new
    // watchdog would end at once.
    g_flight.done = false;
    ::SetUnhandledExceptionFilter(&OnCrash);
    std::set_terminate([] { DieWithInput("uncaught exception"); });
    HANDLE watchdog = ::CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr);

    const std::wstring temp = TempFolder();
    const std::wstring current = CurrentFolder();
    // A CFuzzFolder that a test makes before this call is in the list, and is still there for the
    // comparison at the end.
    const std::vector<std::wstring> tempBefore = ListNames(temp);
    const std::vector<std::wstring> currentBefore = ListNames(current);

    CMutator mutator(figures.seed, target.dictionary, target.maxLength);
    std::vector<std::string> pool = target.corpus;
    // The loop below draws from the pool, so it needs at least one entry.
    if (pool.empty())
        pool.push_back(std::string());
    std::set<uint64_t> seen;
    std::set<std::string> failures;
    CFuzzCheck check;
    const uint64_t start = ::GetTickCount64();
    auto runOne = [&](const std::string& input, bool fromCorpus) {
        check.Reset();
        // Set before the tick: the atomic store that follows makes the pointer visible to a
        // watchdog that sees the new tick.
        g_flight.input = &input;
        g_flight.startedTick = ::GetTickCount64();
        try {
            target.run(input, check);
        } catch (const std::exception& e) {
            check.Fail(std::string("threw: ") + e.what());
        } catch (...) {
            check.Fail("threw");
        }
        g_flight.startedTick = 0;
        ++figures.inputs;
        bool fresh = false;
        // All features are inserted, even after one has proved new. Stopping early would let the
        // rest make a later input look fresh.
        for (uint64_t feature : check.Features())
            fresh |= seen.insert(feature).second;
        // Corpus inputs are in the pool from the start and would otherwise be there twice.
        if (fresh && !fromCorpus && pool.size() < kMaxPool)
            pool.push_back(input);
        // Sorted by failure text: a thousand inputs failing the same check give one finding, with
        // the first of them as its example.
        if (!check.Failure().empty() && failures.insert(check.Failure()).second &&
            figures.findings.size() < kMaxFindings) {
            figures.findings.push_back(check.Failure() + " on \"" + Printable(input) + "\"");
            SaveFinding(target.name, input);
        }
    };
    for (const std::string& input : target.corpus)
        runOne(input, true);
    while (::GetTickCount64() - start < static_cast<uint64_t>(seconds * 1000)) {
        const std::string input = mutator.Mutate(pool[mutator.Below(pool.size())], pool[mutator.Below(pool.size())]);
        runOne(input, false);
    }
    figures.seconds = static_cast<double>(::GetTickCount64() - start) / 1000.0;
    figures.pool = pool.size();
    // The watchdog may read g_flight until it has ended, so it is told to stop and waited for
    // before the input pointer is cleared.
    g_flight.done = true;
    ::WaitForSingleObject(watchdog, INFINITE);
    ::CloseHandle(watchdog);
    g_flight.input = nullptr;

    std::printf("[fuzz] %s: %llu inputs in %.1f s (%.0f/s), seed 0x%llX, pool %zu, findings %zu\n",
                target.name.c_str(), static_cast<unsigned long long>(figures.inputs), figures.seconds,
                figures.seconds > 0 ? static_cast<double>(figures.inputs) / figures.seconds : 0.0,
                static_cast<unsigned long long>(figures.seed), figures.pool, figures.findings.size());
    std::fflush(stdout);
    for (const std::string& finding : figures.findings)
        ADD_FAILURE() << target.name << ": " << finding;
    // Our own folders under TEMP go with their fuzzer; anything else is an escape.
    EXPECT_EQ(ListNames(current), currentBefore) << target.name << " wrote into the current folder";
    std::vector<std::wstring> tempAfter = ListNames(temp);
    EXPECT_EQ(tempAfter, tempBefore) << target.name << " wrote into TEMP";
    return figures;
}
