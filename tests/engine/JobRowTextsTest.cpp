/*
 * Checks that the cached progress, peers and seeds texts of a job row stay equal to texts made
 * directly from the same status. One test changes a single status value at a time and expects the
 * text that shows it to differ; the other switches the language while the status stays the same.
 * Both use the shared language manager, so each starts by clearing the selected language. The
 * cache object lives through all the steps of a test, since a stale text can show only on a later
 * call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/LanguageManager.h"
#include "engine/JobRowTexts.h"
#include "engine/TJob.h"
#include "resources/resource.h"
#include "../core/LanguageFiles.h"

namespace {

// An unfinished download with a different value in nearly every field, so a text that reads the
// wrong field is likely to differ. The progress fraction is set on its own and is not 300/700.
lt::torrent_status Downloading()
{
    lt::torrent_status status;
    status.is_finished = false;
    status.total_done = 300 << 20;
    status.total_wanted = 700 << 20;
    status.progress = 0.4f;
    status.all_time_upload = 50 << 20;
    status.all_time_download = 300 << 20;
    status.download_payload_rate = 100 << 10;
    status.num_peers = 3;
    status.num_seeds = 1;
    status.num_complete = 10;
    status.num_incomplete = 20;
    status.list_seeds = 4;
    status.list_peers = 8;
    return status;
}

// Compares each cached text with the free function that builds it from scratch. Calling it after
// every change also catches a change that left one of the other two texts out of date.
void ExpectFresh(CJobRowTexts& texts, const lt::torrent_status& status, const char* name)
{
    EXPECT_EQ(texts.Progress(status), ProgressTextOf(status)) << name;
    EXPECT_EQ(texts.Peers(status), PeersTextOf(status)) << name;
    EXPECT_EQ(texts.Seeds(status), SeedsTextOf(status)) << name;
}

TEST(JobRowTextsTest, EachTextIsMadeAgainWhenAValueItShowsChanges)
{
    GetLanguageManager()->ClearLanguage();
    lt::torrent_status status = Downloading();
    CJobRowTexts texts;
    ExpectFresh(texts, status, "first");
    using Text = const std::wstring& (CJobRowTexts::*)(const lt::torrent_status&);
    // Member pointers let the table below name the text each change must affect, so one loop can
    // serve all three.
    const Text progress = &CJobRowTexts::Progress, peers = &CJobRowTexts::Peers, seeds = &CJobRowTexts::Seeds;
    // One after the other on the same status: each changes the text it names.
    const struct {
        const char* name;
        Text text;
        std::function<void(lt::torrent_status&)> change;
    } cases[] = {
        {"downloaded", progress, [](lt::torrent_status& s) { s.total_done += 200 << 20; }},
        {"wanted", progress, [](lt::torrent_status& s) { s.total_wanted += 300 << 20; }},
        {"fraction", progress, [](lt::torrent_status& s) { s.progress = 0.5f; }},
        {"download rate", progress, [](lt::torrent_status& s) { s.download_payload_rate *= 2; }},
        {"paused: no rate", progress, [](lt::torrent_status& s) { s.flags |= lt::torrent_flags::paused; }},
        {"resumed", progress, [](lt::torrent_status& s) { s.flags &= ~lt::torrent_flags::paused; }},
        {"finished", progress, [](lt::torrent_status& s) { s.is_finished = true; }},
        {"uploaded", progress, [](lt::torrent_status& s) { s.all_time_upload += 900 << 20; }},
        {"ratio: downloaded in all", progress, [](lt::torrent_status& s) { s.all_time_download *= 2; }},
        {"unfinished again", progress, [](lt::torrent_status& s) { s.is_finished = false; }},
        {"peers connected", peers, [](lt::torrent_status& s) { s.num_peers += 1; }},
        {"peers in the swarm", peers, [](lt::torrent_status& s) { s.num_incomplete += 5; }},
        {"peers listed", peers, [](lt::torrent_status& s) { s.num_incomplete = -1; }},
        {"listed peers", peers, [](lt::torrent_status& s) { s.list_peers += 1; }},
        {"seeds connected", seeds, [](lt::torrent_status& s) { s.num_seeds += 1; }},
        {"seeds in the swarm", seeds, [](lt::torrent_status& s) { s.num_complete += 5; }},
        {"seeds listed", seeds, [](lt::torrent_status& s) { s.num_complete = -1; }},
        {"listed seeds", seeds, [](lt::torrent_status& s) { s.list_seeds += 1; }},
    };
    // The order of the cases matters, because the status carries over. "resumed" needs the pause
    // before it, "uploaded" needs the finished state, and "listed peers" shows only after
    // num_incomplete has become -1.
    for (const auto& c : cases) {
        // A copy, because the method returns a reference to text the next call may rebuild; a
        // reference would compare the new text with itself.
        const std::wstring before = (texts.*c.text)(status);
        c.change(status);
        EXPECT_NE((texts.*c.text)(status), before) << c.name;
        ExpectFresh(texts, status, c.name);
    }
    // A finished row keeps its text through a pause and a resume; the
    // rates it does not show change nothing either.
    status.is_finished = true;
    const std::wstring finished = texts.Progress(status);
    for (const auto& change : {std::function<void()>([&] { status.flags |= lt::torrent_flags::paused; }),
                               std::function<void()>([&] { status.download_payload_rate = 0; }),
                               std::function<void()>([&] { status.flags &= ~lt::torrent_flags::paused; })}) {
        change();
        EXPECT_EQ(texts.Progress(status), finished);
        ExpectFresh(texts, status, "finished, paused or resumed");
    }
}

TEST(JobRowTextsTest, TextsKeptFromOneLanguageAreMadeAgainInTheNext)
{
    CLanguageManager* languages = GetLanguageManager();
    languages->ClearLanguage();
    const lt::torrent_status status = Downloading();
    CJobRowTexts texts;
    ExpectFresh(texts, status, "built-in");
    const std::wstring englishPeers = texts.Peers(status);
    const auto& ids = languages->GetIdTable();
    // The ids become keys of the language file below, and at() throws for a missing one, so their
    // presence is asserted first.
    ASSERT_NE(ids.count(IDS_PEERS), 0u);
    ASSERT_NE(ids.count(IDS_SEEDS), 0u);
    ASSERT_NE(ids.count(IDS_PROGRESS), 0u);
    TestFolder folder;
    WriteBytes(folder.File(L"deu.lng"),
               LanguageFileText("deu", std::to_string(ids.at(IDS_PEERS)) + "=Gegenstellen: %1% (%2%)\n" +
                                           std::to_string(ids.at(IDS_SEEDS)) + "=Quellen: %1% (%2%)\n" +
                                           std::to_string(ids.at(IDS_PROGRESS)) + "=%1% von %2% (%3$0.1f%%) - %4%\n"));
    ASSERT_TRUE(languages->ReloadLanguages(folder.Path()));
    ASSERT_TRUE(languages->SelectLanguage(L"deu"));
    // The status has not changed since the first texts were made, so only a cache that notices the
    // language switch gives these. The 30 is the swarm of 10 complete and 20 incomplete peers.
    EXPECT_EQ(texts.Peers(status), L"Gegenstellen: 3 (30)");
    EXPECT_EQ(texts.Seeds(status), L"Quellen: 1 (10)");
    ExpectFresh(texts, status, "switched");
    languages->ClearLanguage();
    EXPECT_EQ(texts.Peers(status), englishPeers);
    ExpectFresh(texts, status, "back");
}

} // namespace
