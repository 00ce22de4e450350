// Creates a .torrent with the program's own creation code, for the
// end-to-end tests and the creation benchmark (not shipped):
//   crvcreate --source PATH --out FILE [--piece BYTES] [--tracker URL]...
//             [--comment TEXT] [--private] [--threads N] [--creator TEXT]
// Prints "infohash <40 hex>", "pieces <n> x <length>" and "ms <hashing time>";
// exit 0 when written, 2 for no data, 3 for a file error, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <string>
#include <windows.h>

#include "core/AtomicFile.h"
#include "engine/TorrentCreator.h"
#include "platform/StringConv.h"

int wmain(int argc, wchar_t** argv)
{
    create_context context;
    std::wstring out;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--source" && hasValue)
            context.source = argv[++i];
        else if (arg == L"--out" && hasValue)
            out = argv[++i];
        else if (arg == L"--piece" && hasValue)
            context.pieceLength = _wtoi(argv[++i]);
        else if (arg == L"--tracker" && hasValue)
            context.trackers.push_back(argv[++i]);
        else if (arg == L"--comment" && hasValue)
            context.comment = argv[++i];
        else if (arg == L"--creator" && hasValue)
            context.creator = platform::WideToUtf8(argv[++i]);
        else if (arg == L"--threads" && hasValue)
            context.threads = static_cast<unsigned>(_wtoi(argv[++i]));
        else if (arg == L"--private")
            context.isPrivate = true;
        else {
            std::fwprintf(stderr, L"unknown argument %ls\n", arg.c_str());
            return 1;
        }
    }
    if (context.creator.empty())
        context.creator = GetCreatorText();
    const auto start = std::chrono::steady_clock::now();
    std::wstring error;
    const CreateResult result = CreateTorrentData(context, CreateProgress{}, error);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (result != CreateResult::created) {
        std::fwprintf(stderr, L"not created (%d): %ls\n", static_cast<int>(result), error.c_str());
        return result == CreateResult::noData ? 2 : result == CreateResult::fileError ? 3 : 1;
    }
    if (FAILED(WriteFileAtomically(out, context.torrent))) {
        std::fwprintf(stderr, L"cannot write %ls\n", out.c_str());
        return 3;
    }
    std::printf("infohash %s\npieces %d x %d\nms %lld\n", context.infoHashHex.c_str(), context.pieceCount,
                context.pieceLength, static_cast<long long>(ms));
    return 0;
}
