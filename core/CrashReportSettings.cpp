/*
 * Reads the report address from the settings; a stored but empty string also yields the built-in
 * one.
 */
#include "core/CrashReportSettings.h"

#include "core/RegistrySettings.h"

std::wstring GetCrashReportAddress()
{
    std::wstring address = kDefaultCrashReportAddress;
    GetSettings()->GetString(L"Options", L"CrashReportServer", address);
    if (address.empty())
        address = kDefaultCrashReportAddress;
    return address;
}
