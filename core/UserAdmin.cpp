/*
 * Answers the administrator question through an atomic function pointer, which SetUserAdminCheck
 * can replace while other threads call IsUserAdmin.
 */
#include "core/UserAdmin.h"

#include <atomic>
#include <windows.h>
#include <shlobj.h>

namespace {

bool SystemCheck() { return ::IsUserAnAdmin() != FALSE; }

std::atomic<UserAdminCheck> g_check{&SystemCheck};

} // namespace

bool IsUserAdmin()
{
    return g_check.load()();
}

UserAdminCheck SetUserAdminCheck(UserAdminCheck check)
{
    const UserAdminCheck previous = g_check.exchange(check ? check : &SystemCheck);
    // The system's check is reported as null, so passing the result back restores it.
    return previous == &SystemCheck ? nullptr : previous;
}
