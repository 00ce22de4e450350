#pragma once
// The job lock: guards the job map and the per-job data the alert-pump thread
// shares with the user-interface thread. Never held across a SendMessageW, a
// dialog or a message box; never taken recursively.
#include <mutex>

std::mutex& GetJobLock();
