// Times the ten-second save of "session.state" when nothing changed (not a
// pass/fail test): the save as it is (the content remembered, the file's size
// and times compared) against reading the file back to compare, the way the
// save did before. Legs alternate, each round both; prints per-call medians.
//   session_state_bench.exe [calls [rounds]]     (default 2000, 7)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "engine/SessionState.h"
#include "../../BenchClock.h"

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int calls = argc > 1 ? std::max(1, _wtoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
    const SessionStateValues values{51200, -1, false};
    const std::wstring path = SessionStatePath();
    const std::string content = EncodeSessionState(values);
    if (SaveSessionState(values) < 0)
        return 1;
    std::vector<double> readBack, remembered;
    int unchanged = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = BenchSeconds();
        for (int i = 0; i < calls; ++i) {
            std::string stored;
            unchanged += SUCCEEDED(ReadWholeFile(path, stored, 1u << 10)) && stored == content;
        }
        readBack.push_back((BenchSeconds() - start) / calls);
        start = BenchSeconds();
        for (int i = 0; i < calls; ++i)
            unchanged += SaveSessionState(values) == S_FALSE;
        remembered.push_back((BenchSeconds() - start) / calls);
    }
    std::printf("session state save, unchanged, read back: %.1f us\n", Median(readBack) * 1e6);
    std::printf("session state save, unchanged, remembered: %.1f us\n", Median(remembered) * 1e6);
    ::DeleteFileW(path.c_str());
    return unchanged == 2 * calls * rounds ? 0 : 1;
}
