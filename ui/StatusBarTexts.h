#pragma once
// The main window's status bar: part edges and texts from the session's
// values. Texts come from the string table in the current language.
#include <string>
#include <vector>

#include "engine/TorrentJobSource.h"

// Right edges for SB_SETPARTS of a window w pixels wide; four parts with
// the DHT part, else three.
std::vector<int> StatusBarPartEdges(int windowWidth, bool dhtShown);

struct TStatusBarTexts {
    std::wstring rates;  // part 0
    std::wstring port;   // part 1
    std::wstring dht;    // part 2, empty without the DHT part
};

TStatusBarTexts BuildStatusBarTexts(const TSessionStatusFacts& facts, bool dhtShown);
