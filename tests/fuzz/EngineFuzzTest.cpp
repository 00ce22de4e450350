// Fuzzers of the engine's parsers: ".state", "session.state",
// "statistic.crv", ".fastresume" as read back, the web-address check and the
// tracker list of the create-torrent dialog.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/regex.hpp>
#include <fstream>
#include <iterator>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "core/InfoHash.h"
#include "engine/SessionState.h"
#include "engine/Statistic.h"
#include "engine/StoredResumeData.h"
#include "engine/TorrentState.h"
#include "engine/TrackerUrls.h"
#include "engine/WebAddress.h"
#include "FuzzFolder.h"
#include "Fuzzer.h"

namespace {

// Added to the dictionary of each bencode fuzzer. The two long integers before the row of nines
// are the ends of the signed 64-bit range, and the nines lie beyond it.
const std::vector<std::string> kBencodeTokens = {"d", "e", "l", "i", "i-1e", "i0e", "0:", "1:", "4:", "le", "de",
                                                 "i9223372036854775807e", "i-9223372036854775808e",
                                                 "i99999999999999999999e", "\xFF\xFE", "\xC3\xA9"};

// Takes its list by value, so the shared tokens are appended to the caller's own copy and
// kBencodeTokens stays as it is.
std::vector<std::string> Tokens(std::vector<std::string> extra)
{
    extra.insert(extra.end(), kBencodeTokens.begin(), kBencodeTokens.end());
    return extra;
}

// A bencode string: "paused" becomes "6:paused". Inserted whole by a mutation, such a key still
// has a length that fits its text.
std::string LengthPrefixed(const std::string& text)
{
    return std::to_string(text.size()) + ":" + text;
}

// Checks two promises of the decoder: a failed read leaves the state at its defaults, and a state
// that was read survives being written and read again.
TEST(EngineFuzz, TorrentState)
{
    TorrentState full;
    full.added_on = boost::posix_time::time_from_string("2010-09-12 14:30:05");
    full.save_path = L"C:\\Downloads\\\u00e9t\u00e9";
    full.remove_when_done = true;
    full.seeding_option = 2;
    full.left = 10;
    full.top = 20;
    full.order = 3;
    full.completion = true;
    FuzzTarget target;
    target.name = "state";
    target.corpus = {EncodeTorrentState(full, L""), EncodeTorrentState(TorrentState(), L"D:\\x"),
                     "d8:added_on22:20100912T143005,250000e5:ratioi150ee"};
    target.dictionary = Tokens({LengthPrefixed("added_on"), LengthPrefixed("save_path"), LengthPrefixed("ratio"),
                                LengthPrefixed("seeding_option"), LengthPrefixed("time"), LengthPrefixed("order"),
                                LengthPrefixed("left"), LengthPrefixed("top"), LengthPrefixed("completion"),
                                LengthPrefixed("start_resumed"), LengthPrefixed("remove_when_done"),
                                "15:20100912T143005", "15:99999999T999999", "20:not-a-date-timexxxx",
                                "8:infinity", "9:-infinity"});
    target.maxLength = 2048;
    target.run = [](const std::string& input, CFuzzCheck& check) {
        TorrentState state;
        const HRESULT hr = DecodeTorrentState(input, state);
        // Each distinct result code counts as one feature. The cast to 32 bits keeps a negative
        // HRESULT from being sign-extended into the upper half of the 64-bit value.
        check.Feature(static_cast<uint32_t>(hr));
        if (FAILED(hr)) {
            // The state was default-built just above, so any difference from a fresh one was
            // written before the read failed.
            if (!(state == TorrentState()))
                check.Fail("a failed read changed the state");
            return;
        }
        // What was read is written again and reads back the same (the ratio
        // is kept in hundredths, truncated, so it may drop by one).
        TorrentState again;
        if (FAILED(DecodeTorrentState(EncodeTorrentState(state, L""), again)))
            return check.Fail("the written state does not read back");
        // Levels the ratio, which leaves it out of the comparison below. The other fields that
        // operator== compares must come back exactly.
        again.ratio = state.ratio;
        if (!(again == state))
            check.Fail("the state changed on its way back");
    };
    RunFuzzer(target);
}

TEST(EngineFuzz, SessionState)
{
    SessionStateValues values;
    values.downloadRateLimit = 1000;
    values.uploadRateLimit = 2048;
    values.paused = true;
    FuzzTarget target;
    target.name = "session";
    target.corpus = {EncodeSessionState(values), EncodeSessionState(SessionStateValues()), ""};
    target.dictionary = Tokens({LengthPrefixed("download_rate_limit"), LengthPrefixed("upload_rate_limit"),
                                LengthPrefixed("paused")});
    target.maxLength = 1024;
    target.run = [](const std::string& input, CFuzzCheck& check) {
        SessionStateValues read;
        const bool ok = DecodeSessionState(input, read);
        // One bit per property. Decoded, not paused and with both limits above 0 gives 1 + 4 + 8 =
        // 13.
        check.Feature(ok | (read.paused << 1) | ((read.downloadRateLimit > 0) << 2) | ((read.uploadRateLimit > 0) << 3));
        // From here on the checks run even when decoding failed: the values left behind must still
        // be -1 or above 0, and must still survive a write and a read.
        for (int limit : {read.downloadRateLimit, read.uploadRateLimit})
            if (limit != -1 && limit <= 0)
                check.Fail("a limit neither unlimited nor above 0");
        SessionStateValues again;
        if (!DecodeSessionState(EncodeSessionState(read), again) || again.downloadRateLimit != read.downloadRateLimit ||
            again.uploadRateLimit != read.uploadRateLimit || again.paused != read.paused)
            check.Fail("the values changed on their way back");
    };
    RunFuzzer(target);
}

// The clock handed to CStatistic. It moves only when a test assigns it, so the time a run takes
// cannot leak into the counters.
uint64_t g_ticks = 0;
uint64_t FakeTicks()
{
    return g_ticks;
}

// One file serves all inputs: it is overwritten with the input, loaded, saved by the destructor
// and loaded again. The two sets of counters must then agree, apart from the clean shutdown that
// lies between them.
TEST(EngineFuzz, Statistic)
{
    CFuzzFolder folder;
    const std::wstring path = folder.File(L"statistic.crv");
    std::string saved;
    {
        // The block ends the life of this object before the file is read below, as the saving
        // happens in its destructor.
        CStatistic statistic(path, &FakeTicks);
        statistic.OnStart();
        statistic.OnTorrentAdded();
        g_ticks = 3600 * 1000;
        statistic.Update(123456789, 98765);
    }
    std::ifstream(path.c_str(), std::ios::binary) >> saved;
    FuzzTarget target;
    target.name = "statistic";
    target.corpus = {saved, "d12:running_timei4294967295e11:start_counti-1ee"};
    target.dictionary =
        Tokens({LengthPrefixed("total_download"), LengthPrefixed("total_upload"), LengthPrefixed("running_time"),
                LengthPrefixed("start_count"), LengthPrefixed("clean_shutdown_count"),
                LengthPrefixed("torrents_added"), LengthPrefixed("torrents_created")});
    target.maxLength = 1024;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before CStatistic opens it. Binary mode keeps a 0x0A byte from becoming two bytes on
        // Windows.
        std::ofstream(path.c_str(), std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));
        // Writing the first corpus entry left the clock at 3600000. Back at 0 and standing still,
        // it adds no running time between the two readings.
        g_ticks = 0;
        CStatistic::TCounters first;
        {
            CStatistic statistic(path, &FakeTicks);
            first = statistic.GetCounters();
            if (statistic.GetText().empty())
                check.Fail("no text");
        } // counts a clean shutdown and saves
        CStatistic reread(path, &FakeTicks);
        const CStatistic::TCounters second = reread.GetCounters();
        check.Feature((first.startCount != 0) | ((first.totalDownload != 0) << 1) | ((first.runningTimeSeconds != 0) << 2));
        // The clean shutdown count must be one higher on the second reading, 5 becoming 6, except
        // at INT64_MAX, where it must stay. The other counters must be equal.
        if (second.startCount != first.startCount || second.cleanShutdownCount != first.cleanShutdownCount + (first.cleanShutdownCount < INT64_MAX) ||
            second.totalDownload != first.totalDownload || second.totalUpload != first.totalUpload ||
            second.torrentsAdded != first.torrentsAdded || second.torrentsCreated != first.torrentsCreated ||
            second.runningTimeSeconds != first.runningTimeSeconds)
            check.Fail("the counters changed on their way back");
        // A temporary or backup file left beside the real one by saving would show up here.
        if (folder.List() != std::vector<std::wstring>{L"statistic.crv"})
            check.Fail("the folder holds more than the file");
    };
    RunFuzzer(target);
}

// Builds a small torrent and writes real resume data for it, once with and once without the
// torrent's own info, as the corpus. Whatever is then accepted must belong to this torrent and
// keep renamed files inside the save folder.
TEST(EngineFuzz, FastResume)
{
    lt::file_storage files;
    // The two files make 40100 bytes, which at 16384 bytes a piece is three pieces: two full ones
    // and a rest of 7332.
    files.add_file("folder/a.bin", 40000);
    files.add_file("folder/b.bin", 100);
    lt::create_torrent creator(files, 16384, lt::create_torrent::v1_only);
    // Each piece needs a hash of exactly 20 bytes before generate() is called. One dummy serves
    // them all, since no piece data is checked here.
    for (int i = 0; i < creator.num_pieces(); ++i)
        creator.set_hash(lt::piece_index_t(i), lt::sha1_hash("01234567890123456789"));
    creator.add_tracker("http://127.0.0.1:1/announce");
    std::string torrent;
    lt::bencode(std::back_inserter(torrent), creator.generate());
    lt::error_code ec;
    auto info = std::make_shared<lt::torrent_info>(torrent, ec, lt::from_span);
    ASSERT_FALSE(ec);
    // The identity that all accepted input is compared with.
    const lt::sha1_hash hash = TorrentHash(info->info_hashes());

    lt::add_torrent_params params;
    params.ti = info;
    params.info_hashes = info->info_hashes();
    params.save_path = "C:\\Downloads";
    // The bitfield must be sized before a bit is set. Index 1 is the middle one of the three
    // pieces.
    params.have_pieces.resize(info->num_pieces(), false);
    params.have_pieces.set_bit(lt::piece_index_t(1));
    params.verified_pieces = params.have_pieces;
    params.file_priorities = {lt::download_priority_t(4), lt::dont_download};
    params.renamed_files[lt::file_index_t(1)] = "folder/c.bin";
    params.trackers = {"http://127.0.0.1:2/announce"};
    params.url_seeds = {"http://127.0.0.1:3/"};
    params.peers.emplace_back(lt::make_address_v4("127.0.0.1"), 6881);
    params.total_uploaded = 1000;
    const std::vector<char> withInfo = lt::write_resume_data_buf(params);
    // Without ti the second buffer holds no info dictionary, so the torrent can be told only by
    // its hashes. That gives the reader both kinds of file to start from.
    params.ti.reset();
    const std::vector<char> withoutInfo = lt::write_resume_data_buf(params);

    FuzzTarget target;
    target.name = "fastresume";
    target.corpus = {std::string(withInfo.begin(), withInfo.end()), std::string(withoutInfo.begin(), withoutInfo.end())};
    // The path tokens lead out of a folder in different ways: up through "..", to a drive root, to
    // "/" and to a network path.
    target.dictionary = Tokens({LengthPrefixed("mapped_files"), LengthPrefixed("pieces"), LengthPrefixed("info-hash"),
                                LengthPrefixed("file_priority"), LengthPrefixed("unfinished"),
                                LengthPrefixed("info"), "2:..", "5:../..", "3:C:\\", "1:/", "4:\\\\x\\",
                                "l9:../a.bine", "l6:C:\\x.be"});
    target.maxLength = 16384;
    uint64_t escapes = 0;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        lt::add_torrent_params out;
        // A mark that a refused read must leave in place. It shows whether the parameters were
        // touched before the refusal.
        out.save_path = "untouched";
        const bool ok = ReadStoredResumeData(input, info->info_hashes(), out);
        // Bit 0 is the verdict and the number of renamed files sits above it: accepted with two
        // renamed files gives 1 + 4 = 5.
        check.Feature(ok | (out.renamed_files.size() << 1));
        if (!ok) {
            if (out.save_path != "untouched")
                check.Fail("a refused file changed the parameters");
            return;
        }
        if (TorrentHash(out.info_hashes) != hash)
            check.Fail("resume data of another torrent taken");
        for (const auto& renamed : out.renamed_files)
            if (!IsPathInsideSaveFolder(renamed.second))
                check.Fail("a renamed file leaves the save folder: " + renamed.second);
        // How often libtorrent alone would have let one out.
        lt::error_code raw;
        // The overload with an error code reports bad input without throwing. Only inputs that our
        // own reader accepted get this far, so refused ones are missing from the count. It is
        // printed and fails nothing.
        const lt::add_torrent_params plain = lt::read_resume_data({input.data(), static_cast<std::ptrdiff_t>(input.size())}, raw);
        for (const auto& renamed : plain.renamed_files)
            escapes += !IsPathInsideSaveFolder(renamed.second);
    };
    RunFuzzer(target);
    std::printf("[fuzz] fastresume: renamed files outside the save folder kept out: %llu\n",
                static_cast<unsigned long long>(escapes));
}

// A documented language, for a backtracking engine: short inputs only.
bool MatchesLanguage(const boost::wregex& language, const std::wstring& text, bool& decided)
{
    // regex_match must cover the whole text, and Boost throws when matching grows too complex. The
    // false returned then is no verdict, so callers must look at decided before they use the
    // result.
    try {
        decided = true;
        return boost::regex_match(text, language);
    } catch (const std::exception&) {
        decided = false; // too complex for the backtracking engine
        return false;
    }
}

// The length bound is checked on every input, the agreement with the regular expression only on
// short ones.
TEST(EngineFuzz, WebAddress)
{
    FuzzTarget target;
    target.name = "url";
    target.corpus = {"http://127.0.0.1/", "https://example-host.local:8080/a/b?c=d&e=f#g",
                     "ftp://a.b_c/x", "ftps://a:0-9:0-9/%20", "http://a\xFF\xE9\x00" "b.c/"};
    target.dictionary = {"http://", "https://", "ftp://", "ftps://", ":", "0-9", ".", "-", "_", "/", "?", "#", "%",
                         "\xFF\xE9\x00", "\xFF\x30\x06", "\xFF\x00\x4E", " ", "\t", "a", "Z", "9", "@", "[", "]"};
    // BytesToWide makes at most one unit of each byte, so this is also the longest text that IsUrl
    // gets. It must stay above kMaxUrlLength for the bound to be tested at all.
    target.maxLength = 2200;
    uint64_t compared = 0;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        const std::wstring text = BytesToWide(input);
        const bool url = IsUrl(text);
        check.Feature(url | (std::min<size_t>(text.size(), 64) << 1));
        if (url && text.size() > kMaxUrlLength)
            check.Fail("an address longer than the bound");
        // The host part nests one repeat in another, so the work of a failing match can grow
        // steeply with the length.
        if (text.size() > 48)
            return;
        static const boost::wregex language(
            L"(ht|f)tps?://[A-Za-z0-9]([-.\\w]*[A-Za-z0-9])*(:(0-9)*)*/?[-A-Za-z0-9.?,'/\\\\+&;%$#_]*");
        bool decided = false;
        const bool documented = MatchesLanguage(language, text, decided);
        if (!decided)
            return;
        ++compared;
        // Both verdicts are in the text. RunFuzzer keeps one input per distinct text, so each
        // direction of disagreement is reported on its own.
        if (documented != url)
            check.Fail(std::string("IsUrl says ") + (url ? "yes" : "no") + ", its language says " +
                       (documented ? "yes" : "no"));
    };
    RunFuzzer(target);
    std::printf("[fuzz] url: %llu inputs compared with the documented language\n",
                static_cast<unsigned long long>(compared));
}

// Splits the text, checks the form and place of each piece, compares IsTrackerUrl with the regular
// expression, and last holds the verdict on the whole list against the count of valid pieces.
TEST(EngineFuzz, TrackerUrls)
{
    FuzzTarget target;
    target.name = "trackers";
    target.corpus = {"http://127.0.0.1:6969/announce", "https://t.example:443/a?b=c\r\n\r\n  udp://x/ \r\n",
                     "http://a/\rhttp://b/\nhttp://c/", "\t\r\n\r\n", "http://a.b_c:1:2/%20"};
    target.dictionary = {"http://", "https://", "udp://", "\r\n", "\r", "\n", "\t", " ", ":", "0", "9", ".", "-",
                         "_", "/", "?", "#", "%", ";", "\xFF\xE9\x00", "\xFF\x00\x4E", "a", "Z", "@", "[", "]"};
    target.maxLength = 4096;
    uint64_t compared = 0;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        const std::wstring text = BytesToWide(input);
        const std::vector<std::wstring> urls = SplitTrackers(text);
        size_t valid = 0;
        // Where the next search starts. It moves past each piece found, so a URL returned twice
        // must also stand in the text twice.
        size_t at = 0;
        for (const std::wstring& url : urls) {
            // Each piece is trimmed, whole, and found in order in the text.
            if (url.empty() || url.find(L"\r\n") != std::wstring::npos)
                return check.Fail("an empty piece or one holding a line break");
            // The piece is not empty here, so front() and back() may be called. A lone \r or \n
            // within a piece passes the check above, but at either end it counts as not trimmed.
            if (std::wstring(L" \r\n\t").find(url.front()) != std::wstring::npos ||
                std::wstring(L" \r\n\t").find(url.back()) != std::wstring::npos)
                check.Fail("a piece not trimmed");
            const size_t found = text.find(url, at);
            if (found == std::wstring::npos)
                return check.Fail("a piece not in the text in order");
            at = found + url.size();
            const bool ok = IsTrackerUrl(url);
            // Counted before the length cut below, so that long pieces also enter the verdict on
            // the list.
            valid += ok;
            if (url.size() > 48)
                continue;
            static const boost::wregex language(
                L"https?://[A-Za-z0-9]([-.\\w]*[A-Za-z0-9])*(:[0-9]*)*/?[-A-Za-z0-9.?,'/\\\\+&%$#_]*");
            bool decided = false;
            const bool documented = MatchesLanguage(language, url, decided);
            if (!decided)
                continue;
            ++compared;
            if (documented != ok)
                check.Fail(std::string("IsTrackerUrl says ") + (ok ? "yes" : "no") + ", its language says " +
                           (documented ? "yes" : "no"));
        }
        // With no pieces both counts are 0, so an empty list must be called valid.
        if (AreTrackersValid(urls) != (valid == urls.size()))
            check.Fail("the list's verdict differs from its URLs'");
        // Both counts are capped at 16 and cannot overlap: three URLs, two of them valid, give 3 +
        // 512 = 515.
        check.Feature(std::min<size_t>(urls.size(), 16) | (std::min<size_t>(valid, 16) << 8));
    };
    RunFuzzer(target);
    std::printf("[fuzz] trackers: %llu URLs compared with the documented language\n",
                static_cast<unsigned long long>(compared));
}

} // namespace
