#pragma once
// The display order of the jobs: their ids sorted by the state's order value,
// ties by title without regard to case. And the ids of new jobs.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct JobOrderKey {
    int32_t order = 0;
    std::wstring title; // the job's title markup
};
// A job's key in two parts: its order value, cheap, and its title, built
// only when two order values are equal.
struct JobOrderKeyOf {
    std::function<int32_t(unsigned id)> order;
    std::function<std::wstring(unsigned id)> title;
};

// -1 or 1 by order; by title (negative, 0, positive) when the orders are equal.
int CompareJobOrder(const JobOrderKey& a, const JobOrderKey& b);

using JobOrder = std::vector<unsigned>;

// The first position whose job compares greater than `id`'s.
JobOrder::iterator JobOrderUpperBound(JobOrder& order, unsigned id, const JobOrderKeyOf& keyOf);
// Inserted after every job that compares equal to it.
void InsertJobOrder(JobOrder& order, unsigned id, const JobOrderKeyOf& keyOf);
// The positions of the jobs that compare equal to `id`'s.
std::pair<JobOrder::iterator, JobOrder::iterator> JobOrderRange(JobOrder& order, unsigned id,
                                                                const JobOrderKeyOf& keyOf);

// Ids only grow within a run: a request for a removed job can never reach
// a new one. `lastGiven` is the last id handed out (0 at the start).
template <class Job>
unsigned NextFreeJobId(const std::map<unsigned, Job>& jobs, unsigned lastGiven)
{
    const unsigned largest = jobs.empty() ? 0u : jobs.rbegin()->first;
    return (largest > lastGiven ? largest : lastGiven) + 1;
}
