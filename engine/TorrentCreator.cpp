/*
 * Builds a version 1 torrent in memory from a file or a folder. CreateTorrentData makes the path
 * complete, splits it into parent folder and name, lets libtorrent list the files, settles the
 * piece length and has PieceHasher read and hash the content. Worker threads do the hashing while
 * the calling thread reports progress and asks about cancellation. The hashes then go into the
 * creator, whose output is bencoded into the context together with the info hash.
 */
#include "engine/TorrentCreator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <windows.h>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/version.hpp>

#include "core/Application.h"
#include "core/LanguageManager.h"
#include "core/WinException.h"
#include "platform/Handle.h"
#include "platform/StringConv.h"
#include "resources/resource.h"

namespace {

// These bound the automatic choice only; a piece length set by the caller is not held to them
// here.
constexpr int kMinPiece = 16 * 1024;
constexpr int kMaxPiece = 4 * 1024 * 1024;

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// The length of the root: "C:\" 3, "C:" 2, "\\server\share\" to its end, "\" 1, else 0.
size_t RootLength(const std::wstring& path)
{
    if (path.size() >= 2 && path[1] == L':') {
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t i = 2;
        // Each pass skips one name and the separator after it, first the server, then the share.
        // For "\\server\share\dir" the index goes from 2 to 9 to 15. A path that ends early is
        // root as a whole.
        for (int parts = 0; parts < 2 && i < path.size(); ++parts) {
            while (i < path.size() && !IsSeparator(path[i]))
                ++i;
            if (i < path.size())
                ++i;
        }
        return i;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// Windows does not turn forward slashes into backslashes behind the "\\?\" prefix, so a path has
// to be converted before LongPath may add it.
std::wstring Native(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// The source without trailing separators, a root kept whole.
std::wstring WithoutTrailingSeparators(const std::wstring& source)
{
    const size_t root = RootLength(source);
    size_t end = source.size();
    // Stopping at the root turns "C:\a\\" into "C:\a" but leaves "C:\" alone; without its
    // separator "C:" would mean the drive's current folder.
    while (end > root && IsSeparator(source[end - 1]))
        --end;
    return source.substr(0, end);
}

// Thrown by the listing callback to leave lt::add_files, because the callback's return value can
// only skip a single entry.
struct user_canceled : std::exception {};

// Carries a Windows error code from a failed open or read to the handler in the same worker.
struct FileFailure : std::exception {
    explicit FileFailure(DWORD code) : code(code) {}
    DWORD code;
};

// The prefix lifts the MAX_PATH limit but switches off path normalisation, so the path must be
// complete and use backslashes. MAX_PATH is 260: a path of 247 characters is returned as it is,
// one of 248 gets the prefix. Paths that begin with two backslashes, network or already prefixed,
// are left alone.
std::wstring LongPath(const std::wstring& path)
{
    if (path.size() < MAX_PATH - 12 || path.compare(0, 2, L"\\\\") == 0)
        return path;
    return L"\\\\?\\" + path;
}

// Hashes pieces [0, count) on `threads` threads; each thread reads its
// pieces with positional reads through handles of its own.
class PieceHasher {
public:
    // Keeps references to the files and the hashes, which must outlive the object; the hashes need
    // one element per piece beforehand. The folder ends in exactly the separator it needs: "C:\"
    // stays, "C:\a" becomes "C:\a\".
    PieceHasher(const lt::file_storage& files, const std::wstring& folder, std::vector<lt::sha1_hash>& hashes)
        : m_files(files), m_folder(!folder.empty() && IsSeparator(folder.back()) ? folder : folder + L"\\"),
          m_hashes(hashes)
    {
    }

    // Returns when every piece is hashed, a read failed or stop was set.
    void Run(unsigned threads, const CreateProgress& progress)
    {
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < threads; ++i)
            workers.emplace_back([this] { Work(); });
        const int total = m_files.num_pieces();
        // Differs from every real count, so the first pass reports 0 pieces done.
        int reported = -1;
        while (true) {
            const int done = m_done.load();
            if (done != reported && progress.onHashing) {
                progress.onHashing(done, total);
                reported = done;
            }
            if (progress.isCancelled && progress.isCancelled()) {
                m_cancelled = true;
                break;
            }
            if (done == total || m_failed.load())
                break;
            std::unique_lock<std::mutex> lock(m_mutex);
            // The timeout keeps cancellation polled while a slow read finishes no piece. It also
            // covers a notification sent just before the wait began, which would otherwise be
            // lost.
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        // Workers look at the flag between pieces, so the join waits for the pieces in hand. After
        // it the hashes and the failure code can be read without a lock.
        m_stop = true;
        for (auto& worker : workers)
            worker.join();
    }

    // A failure outranks a cancellation when both happened.
    bool Cancelled() const { return m_cancelled && !m_failed; }
    bool Failed() const { return m_failed.load(); }
    DWORD FailureCode() const { return m_failureCode; }

private:
    // Pieces are claimed from an atomic counter, so no two workers get the same one and each
    // writes its own elements of the hashes without a lock. No exception may leave a thread
    // function, since that would end the program; both handlers turn it into a failure code.
    void Work()
    {
        try {
            std::vector<char> buffer(static_cast<size_t>(m_files.piece_length()));
            // The open file is kept from piece to piece and changed only when a slice lies in
            // another one, so a large file is not reopened for each piece.
            int openIndex = -1;
            platform::CFileHandle file;
            while (!m_stop) {
                const int piece = m_next.fetch_add(1);
                if (piece >= m_files.num_pieces())
                    break;
                const int size = m_files.piece_size(lt::piece_index_t(piece));
                int filled = 0;
                // A piece may run across files. With pieces of 16384 bytes and files of 10000 and
                // 20000, piece 0 takes the whole first file and 6384 bytes of the second; piece 1
                // takes the other 13616. The slices are joined in the buffer in file order, and
                // `filled` marks where the next bytes go.
                for (const lt::file_slice& slice : m_files.map_block(lt::piece_index_t(piece), 0, size)) {
                    const int index = static_cast<int>(slice.file_index);
                    if (index != openIndex) {
                        file = platform::CFileHandle(::CreateFileW(
                            LongPath(m_folder + Native(platform::Utf8ToWide(m_files.file_path(slice.file_index))))
                                .c_str(),
                            GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
                        if (!file)
                            throw FileFailure(::GetLastError());
                        openIndex = index;
                    }
                    int64_t offset = slice.offset;
                    int64_t left = slice.size;
                    while (left > 0) {
                        // The offset travels with each read because a worker's pieces need not
                        // follow one another in the file. It is split into two halves of 32 bits:
                        // at 5 GiB the high part is 1 and the low part 0x40000000.
                        OVERLAPPED at{};
                        at.Offset = static_cast<DWORD>(offset);
                        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
                        DWORD read = 0;
                        if (!::ReadFile(file.Get(), buffer.data() + filled, static_cast<DWORD>(left), &read, &at))
                            throw FileFailure(::GetLastError());
                        if (read == 0)
                            throw FileFailure(ERROR_HANDLE_EOF); // the file shrank since it was listed
                        filled += static_cast<int>(read);
                        offset += read;
                        left -= read;
                    }
                }
                m_hashes[piece] = lt::hasher(buffer.data(), filled).final();
                // Counted after the hash is stored, so a count equal to the total means that every
                // hash is in place.
                m_done.fetch_add(1);
                m_changed.notify_one();
            }
        } catch (const FileFailure& failure) {
            Fail(failure.code);
        } catch (...) {
            // Whatever else is thrown, a failed buffer allocation included, is reported as lack of
            // memory.
            Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    }

    // The first failure's code is kept and later ones are ignored. The code is written before the
    // flag that announces it, and the stop flag ends the other workers after their current piece.
    void Fail(DWORD code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failed) {
            m_failureCode = code;
            m_failed = true;
        }
        m_stop = true;
        m_changed.notify_one();
    }

    const lt::file_storage& m_files;
    const std::wstring m_folder;
    std::vector<lt::sha1_hash>& m_hashes;
    std::atomic<int> m_next{0};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    bool m_cancelled = false; // the caller's thread only
    DWORD m_failureCode = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Lower case, high half of each byte first: 0x3f gives "3f", and the 20 bytes of a SHA-1 give 40
// characters.
std::string ToHex(const lt::sha1_hash& hash)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : hash) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

} // namespace

// Doubles the piece from 16 KiB until at most 1024 pieces are needed, a partial last one counted.
// Exactly 16 MiB stays at 16 KiB; one byte more gives 32 KiB. Above 4 GiB the piece stays at 4 MiB
// and the number of pieces grows instead.
int AutoPieceSize(uint64_t totalSize) noexcept
{
    uint64_t piece = kMinPiece;
    while (totalSize / piece > 1024 || (totalSize / piece == 1024 && totalSize % piece != 0)) {
        piece *= 2;
        if (piece > static_cast<uint64_t>(kMaxPiece))
            return kMaxPiece;
    }
    return static_cast<int>(piece);
}

// The parent folder of the source: "C:\a\b\" gives "C:\a". A root is its own content folder, and a
// bare relative name gives the empty text.
std::wstring GetContentFolder(const std::wstring& source)
{
    const size_t root = RootLength(source);
    if (root == source.size())
        return Native(source);
    const std::wstring path = WithoutTrailingSeparators(source);
    if (path.size() == root)
        return Native(path); // only separators after the root
    size_t cut = path.size();
    while (cut > root && !IsSeparator(path[cut - 1]))
        --cut;
    // "C:\file" keeps the root's separator; "C:\a\file" drops its own.
    size_t end = cut > root ? cut - 1 : cut;
    return Native(path.substr(0, end));
}

// The last element of the path, "b" for "C:\a\b\"; empty for a root.
std::wstring GetSourceName(const std::wstring& source)
{
    const std::wstring path = WithoutTrailingSeparators(source);
    size_t cut = path.size();
    while (cut > RootLength(path) && !IsSeparator(path[cut - 1]))
        --cut;
    return path.substr(cut);
}

// The library's numbers are those of the headers the program was built with.
std::string GetCreatorText()
{
    return platform::WideToUtf8(TranslateString(IDS_PRODUCT_NAME)) + "/" + platform::WideToUtf8(GetVersionString()) +
           " libtorrent/" + std::to_string(LIBTORRENT_VERSION_MAJOR) + "." + std::to_string(LIBTORRENT_VERSION_MINOR) +
           "." + std::to_string(LIBTORRENT_VERSION_TINY);
}

// The torrent text is filled only when the result is created, though name, folder, sizes and piece
// length may already have changed by then. The error text is set only with fileError.
CreateResult CreateTorrentData(create_context& context, const CreateProgress& progress, std::wstring& error)
{
    context.torrent.clear();
    try {
        // A complete path without trailing separators: its last element is the name.
        std::wstring source = context.source;
        std::vector<wchar_t> full(32768);
        const DWORD length = ::GetFullPathNameW(source.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // A length of 0 means failure and one beyond the buffer means it was too small; either way
        // the path is used as given.
        if (length > 0 && length < full.size())
            source = full.data();
        source = WithoutTrailingSeparators(source);
        context.name = GetSourceName(source);
        // The listed paths begin with the source's own name, so the hasher finds the files by
        // joining them to the parent folder.
        context.contentFolder = WithoutTrailingSeparators(GetContentFolder(source));
        const DWORD attributes = ::GetFileAttributesW(LongPath(source).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            error = GetSystemErrorText(static_cast<long>(::GetLastError()));
            return CreateResult::fileError;
        }

        lt::file_storage files;
        int entries = 0;
        lt::add_files(
            files, platform::WideToUtf8(source),
            [&](const std::string&) {
                if (progress.isCancelled && progress.isCancelled())
                    throw user_canceled();
                // Counted per entry and reported at 128, 256 and so on; a smaller listing reports
                // nothing.
                if (++entries % 128 == 0 && progress.onListing)
                    progress.onListing(entries);
                return true; // hidden files too
            },
            lt::create_torrent::no_attributes);
        // Beyond this test there is at least one byte and so at least one piece, which keeps the
        // number of threads below from becoming 0.
        if (files.num_files() == 0 || files.total_size() == 0)
            return CreateResult::noData;
        context.totalSize = static_cast<uint64_t>(files.total_size());
        if (context.pieceLength <= 0)
            context.pieceLength = AutoPieceSize(context.totalSize);

        lt::create_torrent creator(files, context.pieceLength, lt::create_torrent::v1_only);
        for (const auto& url : context.trackers)
            creator.add_tracker(platform::WideToUtf8(url), 0);
        if (!context.creator.empty())
            creator.set_creator(context.creator.c_str());
        if (!context.comment.empty())
            creator.set_comment(platform::WideToUtf8(context.comment).c_str());
        creator.set_priv(context.isPrivate);

        // The piece count and length are settled once the creator has been built on the files, so
        // the layout is read from it.
        const lt::file_storage& layout = creator.files();
        std::vector<lt::sha1_hash> hashes(static_cast<size_t>(layout.num_pieces()));
        PieceHasher hasher(layout, context.contentFolder, hashes);
        // hardware_concurrency may return 0 when the number is unknown. More threads than pieces
        // would find nothing to do: 3 pieces on 8 cores get 3 workers.
        unsigned threads = context.threads ? context.threads : std::max(1u, std::thread::hardware_concurrency());
        threads = std::min<unsigned>(threads, static_cast<unsigned>(layout.num_pieces()));
        hasher.Run(threads, progress);
        if (hasher.Failed()) {
            error = GetSystemErrorText(static_cast<long>(hasher.FailureCode()));
            return CreateResult::fileError;
        }
        if (hasher.Cancelled())
            return CreateResult::cancelled;
        for (int i = 0; i < layout.num_pieces(); ++i)
            creator.set_hash(lt::piece_index_t(i), hashes[static_cast<size_t>(i)]);
        // Writes back the length in use. A second call with the same context takes it as the
        // caller's choice unless it is set to 0 again.
        context.pieceLength = layout.piece_length();
        context.pieceCount = layout.num_pieces();
        if (progress.onGenerating)
            progress.onGenerating();
        const lt::entry generated = creator.generate();
        std::string bencoded;
        lt::bencode(std::back_inserter(bencoded), generated);
        // The info hash is the SHA-1 of the bencoded info dictionary alone. Encoding that entry by
        // itself gives the same bytes as it has inside the whole torrent.
        std::string info;
        lt::bencode(std::back_inserter(info), generated["info"]);
        context.infoHashHex = ToHex(lt::hasher(info.data(), static_cast<int>(info.size())).final());
        context.torrent.swap(bencoded);
        return CreateResult::created;
    } catch (const user_canceled&) {
        // Reached from the listing only; a cancellation during hashing is returned through
        // Cancelled above.
        return CreateResult::cancelled;
    } catch (const boost::system::system_error& e) {
        error = platform::AnsiToWide(e.code().message());
        return CreateResult::fileError;
    } catch (...) {
        return CreateResult::unexpected;
    }
}
