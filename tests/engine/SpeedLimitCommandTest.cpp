/*
 * Checks the mapping between speed limits in bytes per second and the popup commands that stand
 * for them, in both directions. The first two tests use fixed tables of numbers; the next sends
 * the presets through a real libtorrent session and expects the same commands back. The last two
 * load the menu resource, let the code under test mark or localize it, and read the result through
 * plain Win32 calls. Upload commands run from 1005 to 1012 and download commands from 1025 to
 * 1032, so a pair differs by 20.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/LanguageManager.h"
#include "engine/SessionState.h"
#include "engine/SpeedLimitCommand.h"
#include "platform/AppModule.h"
#include "platform/Menu.h"
#include "resources/resource.h"
#include "core/PopupMenu.h"
#include "HermeticSession.h"

namespace {

std::vector<UINT> AllPresetIds()
{
    std::vector<UINT> ids;
    for (UINT id = 1005; id <= 1012; ++id)
        ids.push_back(id);
    for (UINT id = 1025; id <= 1032; ++id)
        ids.push_back(id);
    return ids;
}

// Commands 1005 and 1025 mean no limit, given as -1. The ids just outside both ranges (1004, 1013,
// 1024, 1033) must also give -1 with download false, so an unknown command gives the same answer
// as unlimited upload.
TEST(SpeedLimitCommandTest, LimitOfEveryCommand)
{
    const struct {
        UINT command;
        int32_t limit;
        bool download;
    } cases[] = {
        {1005, -1, false},     {1006, 25600, false},   {1007, 51200, false},   {1008, 128000, false},
        {1009, 256000, false}, {1010, 512000, false},  {1011, 1024000, false}, {1012, 2048000, false},
        {1025, -1, true},      {1026, 25600, true},    {1027, 51200, true},    {1028, 128000, true},
        {1029, 256000, true},  {1030, 512000, true},   {1031, 1024000, true},  {1032, 2048000, true},
        {0, -1, false},        {1004, -1, false},      {1013, -1, false},      {1024, -1, false},
        {1033, -1, false},     {4711, -1, false},
    };
    for (const auto& c : cases) {
        const SpeedLimitChoice choice = SpeedLimitFromCommand(c.command);
        EXPECT_EQ(choice.limit, c.limit) << c.command;
        EXPECT_EQ(choice.download, c.download) << c.command;
    }
}

// A limit takes the smallest preset that is not below it: 25600 gives 1006, 25601 gives 1007. Of
// the negative values tried, -1 alone is unlimited; -2 and INT_MIN fall to the lowest preset, as 0
// does. A limit above 2048000 counts as unlimited again.
TEST(SpeedLimitCommandTest, ThresholdsCheckThePresetALimitFallsInto)
{
    const struct {
        int32_t limit;
        UINT uploadCommand; // the download command is 20 more
    } cases[] = {
        {-1, 1005},       {INT_MIN, 1006},  {-2, 1006},        {0, 1006},        {1, 1006},
        {25600, 1006},    {25601, 1007},    {30000, 1007},     {51200, 1007},    {51201, 1008},
        {128000, 1008},   {128001, 1009},   {256000, 1009},    {256001, 1010},   {512000, 1010},
        {512001, 1011},   {1024000, 1011},  {1024001, 1012},   {2048000, 1012},  {2048001, 1005},
        {3000000, 1005},  {INT_MAX, 1005},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandFromSpeedLimit(c.limit, false), c.uploadCommand) << c.limit;
        EXPECT_EQ(CommandFromSpeedLimit(c.limit, true), c.uploadCommand + 20) << c.limit;
    }
}

TEST(SpeedLimitCommandTest, PresetAppliedToTheSessionReadsBackAsTheSameCommand)
{
    auto session = MakeHermeticSession();
    // Highest id first: each "Unlimited" follows a limited preset.
    std::vector<UINT> ids = AllPresetIds();
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const SpeedLimitChoice choice = SpeedLimitFromCommand(*id);
        // How the job manager applies a preset: libtorrent's 0 is unlimited.
        lt::settings_pack pack;
        pack.set_int(choice.download ? lt::settings_pack::download_rate_limit : lt::settings_pack::upload_rate_limit,
                     choice.limit > 0 ? choice.limit : 0);
        session->apply_settings(std::move(pack));
        const SessionStateValues values = ReadSessionValues(*session);
        // For an unlimited preset the session was given 0, but 0 maps to 1006 in the threshold
        // table. The value read back must therefore already be turned into one that gives 1005 or
        // 1025.
        const int32_t readBack = choice.download ? values.downloadRateLimit : values.uploadRateLimit;
        EXPECT_EQ(CommandFromSpeedLimit(readBack, choice.download), *id);
    }
}

// The ids of a popup in order (0 for a separator) and the one checked item.
struct PopupItems {
    std::vector<UINT> ids;
    std::vector<UINT> checked;
};

PopupItems ReadPopup(HMENU popup)
{
    PopupItems items;
    const int count = ::GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        const UINT id = ::GetMenuItemID(popup, position);
        // A separator has no command and yields 0, which is why the expected lists below hold 0 at
        // position 1.
        items.ids.push_back(id);
        if (::GetMenuState(popup, position, MF_BYPOSITION) & MF_CHECKED)
            items.checked.push_back(id);
    }
    return items;
}

TEST(SpeedLimitCommandTest, LoadedPresetPopupsCheckTheCurrentLimit)
{
    const std::vector<UINT> downloadIds{1025, 0, 1032, 1031, 1030, 1029, 1028, 1027, 1026};
    const std::vector<UINT> uploadIds{1005, 0, 1012, 1011, 1010, 1009, 1008, 1007, 1006};
    // 30000 lies between two presets and marks 1027, the 51200 item. 3000000 is above the top
    // preset and marks 1025, and 1024001 is one byte too much for 1011 and marks 1012.
    const struct {
        int32_t download;
        int32_t upload;
        UINT downloadChecked;
        UINT uploadChecked;
    } cases[] = {
        {51200, -1, 1027, 1005},
        {-1, 2048000, 1025, 1012},
        {30000, 25600, 1027, 1006},
        {3000000, 1024001, 1025, 1012},
    };
    for (const auto& c : cases) {
        // Loaded anew for each case, so a check mark set by the case before cannot satisfy this
        // one.
        platform::CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(platform::AppModule().GetResourceInstance(), IDR_POPUP_MENUS));
        HMENU download = menu.GetSubMenu(0);
        HMENU upload = menu.GetSubMenu(5);
        ASSERT_NE(download, nullptr);
        ASSERT_NE(upload, nullptr);
        // Both popups get the same pair of limits, download first, so the function has to tell
        // from the popup which of the two applies.
        CheckSpeedLimitItems(download, c.download, c.upload);
        CheckSpeedLimitItems(upload, c.download, c.upload);
        const PopupItems downloadItems = ReadPopup(download);
        const PopupItems uploadItems = ReadPopup(upload);
        EXPECT_EQ(downloadItems.ids, downloadIds);
        EXPECT_EQ(uploadItems.ids, uploadIds);
        // Comparing the whole list also catches a second item that stayed checked.
        EXPECT_EQ(downloadItems.checked, std::vector<UINT>{c.downloadChecked}) << c.download;
        EXPECT_EQ(uploadItems.checked, std::vector<UINT>{c.uploadChecked}) << c.upload;
    }
}

TEST(SpeedLimitCommandTest, LocalizedPresetPopupsMarkOnlyUnlimited)
{
    // The expected texts are the untranslated ones, so no loaded language may be in force when the
    // menu is localized.
    GetLanguageManager()->ClearLanguage();
    platform::CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(platform::AppModule().GetResourceInstance(), IDR_POPUP_MENUS));
    LocalizeMenu(menu);
    for (int position : {0, 5}) {
        HMENU popup = menu.GetSubMenu(position);
        wchar_t text[64];
        ::GetMenuStringW(popup, 0, text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, L"&Unlimited") << position;
        ::GetMenuStringW(popup, 2, text, 64, MF_BYPOSITION);
        // Position 1 is the separator, so the limits start at 2 with command 1032: 2048000 / 1024
        // = 2000.
        EXPECT_STREQ(text, L"2000 kB/s") << position;
        ::GetMenuStringW(popup, 8, text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, L"25 kB/s") << position;
    }
}

} // namespace
