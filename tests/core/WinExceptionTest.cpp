/*
 * Checks how Win32 error codes become HRESULTs and what code and text the two exception types
 * carry.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "core/SE_Exception.h"
#include "core/WinException.h"
#include "platform/Hresult.h"

namespace {

TEST(WinExceptionTest, CarriesCodeAndSystemText)
{
    const CWinException error(platform::HResultFromWin32(ERROR_FILE_NOT_FOUND));
    // Error 2 sits in the low word under 0x8007; the cast compares the bit pattern, since the code
    // itself is signed.
    EXPECT_EQ(static_cast<unsigned long>(error.code), 0x80070002ul);
    EXPECT_FALSE(error.message.empty());
    EXPECT_STREQ(error.what(), error.message.c_str());
    EXPECT_FALSE(error.GetText().empty());
    // Windows ends its message texts with a line break, so this holds only if GetText drops it.
    EXPECT_NE(error.GetText().back(), L'\n');
}

TEST(WinExceptionTest, UnknownCodeHasEmptyText)
{
    const CWinException error(0x2BADBEEF);
    EXPECT_TRUE(error.message.empty());
}

TEST(HresultTest, Win32CodesBecomeHresults)
{
    EXPECT_EQ(platform::HResultFromWin32(0), S_OK);
    // A value that is already negative passes through unchanged.
    EXPECT_EQ(platform::HResultFromWin32(-5), -5);
    EXPECT_EQ(static_cast<unsigned long>(platform::HResultFromWin32(ERROR_ACCESS_DENIED)), 0x80070005ul);
    EXPECT_EQ(platform::HResultFromWin32(ERROR_FILE_NOT_FOUND), platform::kNotFound);
}

TEST(SeExceptionTest, Text)
{
    EXPECT_STREQ(CRV::SE_Exception().what(), "C structured exceptions");
}

} // namespace
