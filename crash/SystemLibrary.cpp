/*
 * Forwards library loading for the crash namespace unchanged to the platform function.
 */
#include "crash/SystemLibrary.h"

#include "platform/SystemLibrary.h"

namespace halyard::crash {

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    return platform::LoadSystemLibrary(name);
}

} // namespace halyard::crash
