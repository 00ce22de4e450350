#pragma once
// Whether the user is an administrator (IsUserAnAdmin); tests replace the
// check, since every user is an administrator under Wine.
using UserAdminCheck = bool (*)();

bool IsUserAdmin();
// Null restores the system's check; returns the previous one.
UserAdminCheck SetUserAdminCheck(UserAdminCheck check);
