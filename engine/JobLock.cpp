/*
 * Hands every caller the same mutex.
 */
#include "engine/JobLock.h"

std::mutex& GetJobLock()
{
    // Built once, on the first call, even when threads race.
    static std::mutex lock;
    return lock;
}
