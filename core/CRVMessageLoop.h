#pragma once
// The user-interface thread's loop; writes trace records for every message.
#include "platform/MessageLoop.h"

class CCRVMessageLoop : public platform::CMessageLoop {
public:
    BOOL PreTranslateMessage(MSG* msg) override;
};
