/*
 * Computes the status bar's part edges and builds its texts from one set of session facts. Both
 * functions take dhtShown and need the same value for it, or texts and parts would not match. A
 * paused session shows a fixed text in place of its rates.
 */
#include "ui/StatusBarTexts.h"

#include <algorithm>

#include "core/Format.h"
#include "core/PlaceholderFormat.h"
#include "resources/resource.h"

namespace {

std::wstring RateWithLimit(int64_t rate, int limit)
{
    const std::wstring value = FormatSize(rate) + L"/s";
    // A limit of -1 means unlimited: the plain rate is shown.
    if (limit == -1)
        return value;
    return FormatString(IDS_RATE_WITH_LIMIT, {value, FormatSize(static_cast<int64_t>(limit)) + L"/s"});
}

} // namespace

std::vector<int> StatusBarPartEdges(int w, bool dhtShown, int portWidth, int dhtWidth)
{
    const int grip = 32;
    const int port = std::max(153, portWidth);
    if (dhtShown) {
        const int dht = std::max(70, dhtWidth);
        // With w = 800 and both widths at their minimum: 545, 698, 768, 800.
        return {w - grip - dht - port, w - grip - dht, w - grip, w};
    }
    return {w - grip - port, w - grip, w};
}

TStatusBarTexts BuildStatusBarTexts(const TSessionStatusFacts& facts, bool dhtShown)
{
    TStatusBarTexts texts;
    texts.port = FormatString(facts.listening ? IDS_LISTENING : IDS_LISTEN_FAILED, {facts.listenPort});
    if (facts.paused) {
        texts.rates = FormatString(IDS_SESSION_PAUSED, {});
    } else {
        texts.rates = FormatString(IDS_SESSION_RATES, {RateWithLimit(facts.downloadRate, facts.downloadLimit),
                                                       RateWithLimit(facts.uploadRate, facts.uploadLimit)});
    }
    if (dhtShown)
        texts.dht = FormatString(IDS_DHT_NODES, {facts.dhtNodes});
    return texts;
}
