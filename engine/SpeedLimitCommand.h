#pragma once
// The speed-limit presets of the menus: command ids 1005-1012 (upload) and
// 1025-1032 (download, the upload id + 20) and their rate limits in bytes
// per second, -1 meaning unlimited. Callers translate libtorrent's 0
// (unlimited) to -1 first. Pure, except CheckSpeedLimitItems.
#include <cstdint>
#include <windows.h>

#include "resources/resource.h"

enum SpeedLimitCommand : UINT {
    kUploadLimitUnlimited = ID_UPLOAD_LIMIT_UNLIMITED,
    kUploadLimitLast = ID_UPLOAD_LIMIT_2000,
    kDownloadLimitUnlimited = ID_DOWNLOAD_LIMIT_UNLIMITED,
    kDownloadLimitLast = ID_DOWNLOAD_LIMIT_2000,
};

struct SpeedLimitChoice {
    int32_t limit; // bytes per second; -1 unlimited
    bool download;
};

// Ids outside both groups give unlimited upload.
SpeedLimitChoice SpeedLimitFromCommand(UINT command);

// The id to check for a current limit: the preset the limit falls into
// (the next higher one between two), unlimited above 2000 kB/s.
UINT CommandFromSpeedLimit(int32_t limit, bool download);

// Checks, in a freshly loaded speed-limit popup, the item of the current
// download limit and the item of the current upload limit; only the ids
// the popup has are touched.
void CheckSpeedLimitItems(HMENU menu, int32_t downloadLimit, int32_t uploadLimit);
