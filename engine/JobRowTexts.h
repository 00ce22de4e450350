#pragma once
// The progress, peers and seeds texts of a job's row, kept with the values
// they show: made again only when one of those or the language changed
// (thousands of rows change their state at once, their texts seldom).
#include <array>
#include <cstdint>
#include <string>

#include <libtorrent/torrent_status.hpp>

class CJobRowTexts {
public:
    // As ProgressTextOf, PeersTextOf and SeedsTextOf of the same status.
    const std::wstring& Progress(const lt::torrent_status& status);
    const std::wstring& Peers(const lt::torrent_status& status);
    const std::wstring& Seeds(const lt::torrent_status& status);

private:
    // What a text was made from, and in which language.
    template <size_t N>
    struct TKept {
        bool known = false;
        uint64_t language = 0;
        std::array<int64_t, N> values{};
        std::wstring text;

        bool Holds(uint64_t nowLanguage, const std::array<int64_t, N>& now) const
        {
            return known && language == nowLanguage && values == now;
        }
    };

    TKept<7> m_progress;
    TKept<5> m_peers;
    TKept<3> m_seeds;
};
