/*
 * Places job ids in a sorted list by binary search, comparing order values first and building
 * titles only on a tie. The list must already be sorted by the same keys, or the searches land
 * anywhere.
 */
#include "engine/JobOrder.h"

#include <algorithm>
#include <cwchar>

int CompareJobOrder(const JobOrderKey& a, const JobOrderKey& b)
{
    // Compared, not subtracted: the difference of two int32_t values could overflow.
    if (a.order != b.order)
        return a.order < b.order ? -1 : 1;
    return _wcsicmp(a.title.c_str(), b.title.c_str());
}

namespace {

// The key of the job being placed: its title is built once, at the first tie.
class CPlacedKey {
public:
    CPlacedKey(unsigned id, const JobOrderKeyOf& keyOf) : m_id(id), m_keyOf(keyOf), m_order(keyOf.order(id)) {}

    // Negative, 0 or positive as the placed job compares with `element`.
    int CompareWith(unsigned element)
    {
        const int32_t order = m_keyOf.order(element);
        if (order != m_order)
            return m_order < order ? -1 : 1;
        // A flag, not a test for an empty title, since a title may itself be empty.
        if (!m_titleKnown) {
            m_title = m_keyOf.title(m_id);
            m_titleKnown = true;
        }
        return _wcsicmp(m_title.c_str(), m_keyOf.title(element).c_str());
    }

private:
    unsigned m_id;
    const JobOrderKeyOf& m_keyOf;
    int32_t m_order;
    std::wstring m_title;
    bool m_titleKnown = false;
};

JobOrder::iterator UpperBound(JobOrder& order, CPlacedKey& key)
{
    // The 0u is a dummy the algorithm demands; the comparison uses `key` instead.
    return std::upper_bound(order.begin(), order.end(), 0u,
                            [&](unsigned, unsigned element) { return key.CompareWith(element) < 0; });
}

} // namespace

JobOrder::iterator JobOrderUpperBound(JobOrder& order, unsigned id, const JobOrderKeyOf& keyOf)
{
    CPlacedKey key(id, keyOf);
    return UpperBound(order, key);
}

void InsertJobOrder(JobOrder& order, unsigned id, const JobOrderKeyOf& keyOf)
{
    // Among order values 1, 2, 2, 5 with equal titles, a new 2 goes to index 3.
    order.insert(JobOrderUpperBound(order, id, keyOf), id);
}

std::pair<JobOrder::iterator, JobOrder::iterator> JobOrderRange(JobOrder& order, unsigned id,
                                                                const JobOrderKeyOf& keyOf)
{
    CPlacedKey key(id, keyOf);
    // lower_bound passes the element first, upper_bound second, hence the mirrored test. Both
    // searches share one key, so the placed title is built at most once.
    auto first = std::lower_bound(order.begin(), order.end(), 0u,
                                  [&](unsigned element, unsigned) { return key.CompareWith(element) > 0; });
    return {first, UpperBound(order, key)};
}
