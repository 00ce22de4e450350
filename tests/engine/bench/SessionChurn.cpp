// Makes and destroys hermetic sessions one after another, each asked for its
// settings once so that its network thread and timers are up (not a pass/fail
// test): a fault in session start or teardown that shows only now and then,
// such as a thread outliving the io_context it writes to, shows here within
// a few hundred sessions on a loaded machine, as a crash.
//   session_churn.exe [sessions]     (default 300)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "../HermeticSession.h"

int wmain(int argc, wchar_t** argv)
{
    const int sessions = argc > 1 ? std::max(1, _wtoi(argv[1])) : 300;
    for (int i = 0; i < sessions; ++i) {
        auto session = MakeHermeticSession();
        if (session->get_settings().get_bool(lt::settings_pack::enable_dht))
            return 1;
    }
    std::printf("%d sessions made and destroyed\n", sessions);
    return 0;
}
