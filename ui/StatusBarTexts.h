#pragma once
// The main window's status bar: part edges and texts from the session's
// values. Texts come from the string table in the current language.
#include <string>
#include <vector>

#include "engine/TorrentJobSource.h"

// Right edges for SB_SETPARTS of a window w pixels wide; four parts with
// the DHT part, else three. The port and DHT parts are at least as wide as
// their texts need (measured in the status bar's font, margins included).
std::vector<int> StatusBarPartEdges(int windowWidth, bool dhtShown, int portWidth = 0, int dhtWidth = 0);

struct TStatusBarTexts {
    std::wstring rates;  // part 0
    std::wstring port;   // part 1
    std::wstring dht;    // part 2, empty without the DHT part
};

TStatusBarTexts BuildStatusBarTexts(const TSessionStatusFacts& facts, bool dhtShown);
