#pragma once
// Looks up many keys in a std::map, or in a vector of (key, value) pairs
// sorted by key, at once: thousands of look-ups of random keys in a tree of
// large nodes cost a cache miss a level, one walk in key order a node each.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace map_lookup_detail {

template <class Map>
auto Find(const Map& map, unsigned key)
{
    return map.find(key);
}

template <class Value>
auto Find(const std::vector<std::pair<unsigned, Value>>& pairs, unsigned key)
{
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                                     [](const std::pair<unsigned, Value>& pair, unsigned k) { return pair.first < k; });
    return it != pairs.end() && it->first == key ? it : pairs.end();
}

} // namespace map_lookup_detail

// Calls `found(i, value)` for each keys[i] present in `map` (in key order).
template <class Map, class Found>
void LookUpInMap(const Map& map, const std::vector<unsigned>& keys, Found found)
{
    if (keys.size() * 16 < map.size()) {
        // A few keys of a large map: a look-up each.
        for (size_t i = 0; i < keys.size(); ++i)
            if (const auto it = map_lookup_detail::Find(map, keys[i]); it != map.end())
                found(i, it->second);
        return;
    }
    std::vector<uint32_t> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    // The rows' ids mostly come in order already.
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(byKey.begin(), byKey.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    auto it = map.begin();
    for (const uint32_t i : byKey) {
        while (it != map.end() && it->first < keys[i])
            ++it;
        if (it != map.end() && it->first == keys[i])
            found(i, it->second);
    }
}
