/*
 * Maps the menu's command ids to rate limits and back through one preset table, in which a
 * preset's place is its id's distance from the "Unlimited" item minus one.
 */
#include "engine/SpeedLimitCommand.h"

namespace {

// kB/s of the presets after "Unlimited", in id order.
constexpr int32_t kPresetKilobytes[] = {25, 50, 125, 250, 500, 1000, 2000};
constexpr UINT kPresetCount = sizeof(kPresetKilobytes) / sizeof(kPresetKilobytes[0]);

// A preset added to the table or to the ids alone stops the build here, before an index could
// leave the table.
static_assert(kUploadLimitLast == kUploadLimitUnlimited + kPresetCount, "upload ids");
static_assert(kDownloadLimitLast == kDownloadLimitUnlimited + kPresetCount, "download ids");
static_assert(kDownloadLimitUnlimited == kUploadLimitUnlimited + 20, "download group");

} // namespace

SpeedLimitChoice SpeedLimitFromCommand(UINT command)
{
    if (command == kDownloadLimitUnlimited)
        return {-1, true};
    // Id 1027 gives index 1027 - 1025 - 1 = 1, so 50 << 10 = 51200 bytes per second.
    if (command > kDownloadLimitUnlimited && command <= kDownloadLimitLast)
        return {kPresetKilobytes[command - kDownloadLimitUnlimited - 1] << 10, true};
    if (command > kUploadLimitUnlimited && command <= kUploadLimitLast)
        return {kPresetKilobytes[command - kUploadLimitUnlimited - 1] << 10, false};
    return {-1, false};
}

UINT CommandFromSpeedLimit(int32_t limit, bool download)
{
    const UINT base = download ? kDownloadLimitUnlimited : kUploadLimitUnlimited;
    if (limit == -1)
        return base;
    // 30000 is above 25600 but not above 51200, so the second preset is chosen. A 0 would fall
    // into the first, which is why unlimited must arrive as -1.
    for (UINT i = 0; i < kPresetCount; ++i) {
        if (limit <= kPresetKilobytes[i] << 10)
            return base + 1 + i;
    }
    return base;
}

void CheckSpeedLimitItems(HMENU menu, int32_t downloadLimit, int32_t uploadLimit)
{
    ::CheckMenuItem(menu, CommandFromSpeedLimit(downloadLimit, true), MF_BYCOMMAND | MF_CHECKED);
    ::CheckMenuItem(menu, CommandFromSpeedLimit(uploadLimit, false), MF_BYCOMMAND | MF_CHECKED);
}
