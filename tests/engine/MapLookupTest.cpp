// Many keys looked up in a map at once: each key's own value, whatever the
// keys' order, with missing and repeated keys, on both of its roads (a walk
// for many keys, a look-up each for a few of a large map).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/MapLookup.h"

namespace {

template <class Map>
std::vector<int> Found(const Map& map, const std::vector<unsigned>& keys)
{
    std::vector<int> values(keys.size(), -1);
    LookUpInMap(map, keys, [&](size_t i, int value) {
        EXPECT_EQ(values[i], -1) << "key " << i << " found twice";
        values[i] = value;
    });
    return values;
}

} // namespace

TEST(MapLookupTest, EachKeyGetsItsOwnValueInTheKeysOrder)
{
    const std::map<unsigned, int> small{{2, 20}, {5, 50}, {9, 90}}, empty;
    std::map<unsigned, int> large;
    for (unsigned key = 1; key <= 1000; ++key)
        large[key * 3] = static_cast<int>(key);
    // Every key, from the last down, with one missing among them.
    std::vector<unsigned> every;
    std::vector<int> everyValue;
    for (unsigned key = 1000; key >= 1; --key) {
        every.push_back(key * 3);
        everyValue.push_back(static_cast<int>(key));
    }
    every.insert(every.begin() + 500, 3 * 500 + 1);
    everyValue.insert(everyValue.begin() + 500, -1);
    // And from the first up, one key twice and one missing.
    std::vector<unsigned> ascending{2};
    std::vector<int> ascendingValue{-1};
    for (unsigned key = 1; key <= 1000; ++key) {
        for (int times = key == 700 ? 2 : 1; times > 0; --times) {
            ascending.push_back(key * 3);
            ascendingValue.push_back(static_cast<int>(key));
        }
    }
    struct Case {
        const char* name;
        const std::map<unsigned, int>* map;
        std::vector<unsigned> keys;
        std::vector<int> values;
    } cases[] = {
        {"in order", &small, {2, 5, 9}, {20, 50, 90}},
        {"reversed", &small, {9, 5, 2}, {90, 50, 20}},
        {"missing ones between, before and after", &small, {1, 9, 3, 2, 10}, {-1, 90, -1, 20, -1}},
        {"a key twice", &small, {5, 2, 5}, {50, 20, 50}},
        {"no keys", &small, {}, {}},
        {"an empty map", &empty, {4, 1}, {-1, -1}},
        {"a few keys of a large map", &large, {3000, 4, 3, 1500}, {1000, -1, 1, 500}},
        {"every key of a large map", &large, every, everyValue},
        {"every key of a large map in order", &large, ascending, ascendingValue},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Found(*c.map, c.keys), c.values) << c.name;
        // The same pairs in a vector sorted by key.
        const std::vector<std::pair<unsigned, int>> pairs(c.map->begin(), c.map->end());
        EXPECT_EQ(Found(pairs, c.keys), c.values) << c.name << ", sorted pairs";
    }
}
