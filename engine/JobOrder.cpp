#include "engine/JobOrder.h"

#include <algorithm>
#include <cwchar>

int CompareJobOrder(const JobOrderKey& a, const JobOrderKey& b)
{
    if (a.order != b.order)
        return a.order < b.order ? -1 : 1;
    return _wcsicmp(a.title.c_str(), b.title.c_str());
}

JobOrder::iterator JobOrderUpperBound(JobOrder& order, unsigned id, const JobOrderKeyOf& keyOf)
{
    const JobOrderKey key = keyOf(id);
    return std::upper_bound(order.begin(), order.end(), id, [&](unsigned, unsigned element) {
        return CompareJobOrder(key, keyOf(element)) < 0;
    });
}

void InsertJobOrder(JobOrder& order, unsigned id, const JobOrderKeyOf& keyOf)
{
    order.insert(JobOrderUpperBound(order, id, keyOf), id);
}

std::pair<JobOrder::iterator, JobOrder::iterator> JobOrderRange(JobOrder& order, unsigned id,
                                                                const JobOrderKeyOf& keyOf)
{
    const JobOrderKey key = keyOf(id);
    auto first = std::lower_bound(order.begin(), order.end(), id, [&](unsigned element, unsigned) {
        return CompareJobOrder(key, keyOf(element)) > 0;
    });
    return {first, JobOrderUpperBound(order, id, keyOf)};
}
