#pragma once
// A window's big and small icon, both loaded from one icon resource of the
// module's resources at the sizes the system asks for. The window does not
// own the icons it is given: this object keeps them and must outlive the
// window's use of them. User-interface thread only.
#include <windows.h>

#include "platform/Handle.h"

namespace platform {

class CWindowIcons {
public:
    // Loads icon `id` at both sizes and gives `window` each one that loaded.
    void Apply(HWND window, UINT id);

private:
    CIcon m_big;
    CIcon m_small;
};

} // namespace platform
