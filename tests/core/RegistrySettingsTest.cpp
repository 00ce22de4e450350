/*
 * Exercises CRegistrySettings on the real registry of the current user and on real folders.
 * RegistrySettingsTest keeps its values under a test key that it deletes after each test, and
 * writes raw values past the class where a test needs an odd type or length. InstalledCopyTest
 * writes a folder and a version to the program's own key, then checks which pairs count as an
 * installed copy and how that moves the data folder.
 */
#include <gtest/gtest.h>

#include <shlobj.h>
#include <string>

#include "core/RegistrySettings.h"
#include "platform/Hresult.h"
#include "TestFiles.h"

namespace {

// Each test gets its own base key; the settings key of the program is only
// touched by the installed-copy tests, which restore it.
class RegistrySettingsTest : public ::testing::Test {
protected:
    // Deletes the key with its subkeys, so no value reaches the next test. The fixture's settings
    // object is still alive here, since members are destroyed after TearDown.
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorvaneTest"); }
    CRegistrySettings settings{HKEY_CURRENT_USER, L"Software\\CorvaneTest\\Settings\\"};

    // Goes straight to the registry API, so the test alone decides the type and the exact number
    // of bytes stored.
    void WriteRaw(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
    {
        HKEY key;
        const std::wstring path = std::wstring(L"Software\\CorvaneTest\\Settings\\") + subkey;
        // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
        // checks.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                    nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
        ::RegCloseKey(key);
    }
};

TEST_F(RegistrySettingsTest, RoundTripsEachType)
{
    ASSERT_EQ(settings.SetBool(L"Options", L"EnableDHT", false), S_OK);
    ASSERT_EQ(settings.SetDword(L"Options", L"ListeningPort", 51413), S_OK);
    ASSERT_EQ(settings.SetString(L"View", L"Language", L"de"), S_OK);
    // Starts as the opposite of the stored value, so a getter that reports S_OK without writing
    // its output is caught.
    bool b = true;
    DWORD d = 0;
    std::wstring s;
    EXPECT_EQ(settings.GetBool(L"Options", L"EnableDHT", &b), S_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(settings.GetDword(L"Options", L"ListeningPort", &d), S_OK);
    EXPECT_EQ(d, 51413u);
    EXPECT_EQ(settings.GetString(L"View", L"Language", s), S_OK);
    EXPECT_EQ(s, L"de");
}

TEST_F(RegistrySettingsTest, AbsentValueIsNotFoundAndLeavesTheDefault)
{
    // These stand for a caller's defaults, which a failed read must leave as they are.
    bool b = true;
    DWORD d = 7;
    std::wstring s = L"default";
    EXPECT_EQ(settings.GetBool(L"Options", L"Missing", &b), platform::kNotFound);
    EXPECT_EQ(settings.GetDword(L"Options", L"Missing", &d), platform::kNotFound);
    EXPECT_EQ(settings.GetString(L"View", L"Missing", s), platform::kNotFound);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 7u);
    EXPECT_EQ(s, L"default");
}

TEST_F(RegistrySettingsTest, WrongTypeFailsWithoutNotFound)
{
    const wchar_t text[] = L"1";
    WriteRaw(L"Options", L"EnableDHT", REG_SZ, text, sizeof(text));
    const DWORD number = 1;
    WriteRaw(L"View", L"Language", REG_DWORD, &number, sizeof(number));
    bool b = false;
    std::wstring s = L"keep";
    // The error must differ from kNotFound, so that a caller can tell a value of the wrong type
    // from an absent one.
    const HRESULT boolResult = settings.GetBool(L"Options", L"EnableDHT", &b);
    EXPECT_TRUE(FAILED(boolResult));
    EXPECT_NE(boolResult, platform::kNotFound);
    EXPECT_FALSE(b);
    EXPECT_TRUE(FAILED(settings.GetString(L"View", L"Language", s)));
    EXPECT_EQ(s, L"keep");
}

TEST_F(RegistrySettingsTest, NonZeroDwordReadsAsTrue)
{
    // 5 rather than 1 shows that the getter tests for non-zero and does not compare with 1.
    const DWORD five = 5;
    WriteRaw(L"Options", L"StoreLog", REG_DWORD, &five, sizeof(five));
    bool b = false;
    EXPECT_EQ(settings.GetBool(L"Options", L"StoreLog", &b), S_OK);
    EXPECT_TRUE(b);
}

TEST_F(RegistrySettingsTest, LongStringsAndEmbeddedNul)
{
    // 1000 characters take 2000 bytes, which must come back whole and not cut to some shorter
    // length.
    const std::wstring longText(1000, L'x');
    ASSERT_EQ(settings.SetString(L"View", L"RecentTrackers", longText), S_OK);
    std::wstring s;
    EXPECT_EQ(settings.GetString(L"View", L"RecentTrackers", s), S_OK);
    EXPECT_EQ(s, longText);

    // The array has eight characters with its closing NUL, and all 16 bytes are stored. The getter
    // must still end the string at the first NUL.
    const wchar_t withNul[] = L"abc\0def";
    WriteRaw(L"View", L"RecentFolder", REG_SZ, withNul, sizeof(withNul));
    EXPECT_EQ(settings.GetString(L"View", L"RecentFolder", s), S_OK);
    EXPECT_EQ(s, L"abc");

    // The registry stores REG_SZ data as given, here 6 bytes without a terminator, so the getter
    // must not rely on finding one.
    const wchar_t noNul[3] = {L'a', L'b', L'c'};
    WriteRaw(L"View", L"RecentFolder", REG_SZ, noNul, sizeof(noNul));
    EXPECT_EQ(settings.GetString(L"View", L"RecentFolder", s), S_OK);
    EXPECT_EQ(s, L"abc");
}

TEST_F(RegistrySettingsTest, DataFolderInTempWithHiddenLockFile)
{
    const std::wstring& folder = settings.GetDataFolder();
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so none is added. The path holds while no
    // installed copy is registered; DataRootMovesToAppData covers the other case.
    EXPECT_EQ(folder, std::wstring(temp) + L"Corvane\\Torrents\\");
    const DWORD attributes = ::GetFileAttributesW((folder + L".torrent").c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without this stop a missing file would pass the
    // hidden check below.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(RegistrySettingsTest, SecondHolderCarriesOnAndLockGoesWithTheFirst)
{
    const std::wstring lock = settings.GetDataFolder() + L".torrent";
    // Different registry keys but the same data folder, so both objects meet a lock file that is
    // already held. They must work without it.
    auto* first = new CRegistrySettings(HKEY_CURRENT_USER, L"Software\\CorvaneTest\\A\\");
    auto* second = new CRegistrySettings(HKEY_CURRENT_USER, L"Software\\CorvaneTest\\B\\");
    EXPECT_EQ(second->GetDataFolder(), first->GetDataFolder());
    delete second;
    delete first;
    // `settings` of the fixture took the lock first and still holds it.
    EXPECT_TRUE(FileExists(lock));
}

class InstalledCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    void TearDown() override
    {
        ::RegDeleteValueW(key, nullptr);
        ::RegDeleteValueW(key, L"Version");
        ::RegCloseKey(key);
    }
    // Sets the key's default value to the folder and "Version" to the version. Sizes are in bytes
    // and include the NUL, so an empty folder is stored as 2 bytes.
    void Register(const std::wstring& folder, const wchar_t* version)
    {
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * 2));
        ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>((wcslen(version) + 1) * 2));
    }
    HKEY key = nullptr;
    TestFolder folder;
};

TEST_F(InstalledCopyTest, Table)
{
    // The second row drops the last character of the path, yet the full path is expected back. Of
    // the versions, "2.0.120" is accepted while "0.0.0" and "2.0" are refused. A folder that does
    // not exist or is empty is refused even with a good version.
    const struct {
        std::wstring folder;
        const wchar_t* version;
        bool registered;
    } cases[] = {
        {folder.Path(), L"2.0.120", true},
        {folder.Path().substr(0, folder.Path().size() - 1), L"2.0.120", true},
        {folder.Path(), L"0.0.0", false},
        {folder.Path(), L"2.0", false},
        {folder.Path() + L"missing\\", L"2.0.120", false},
        {L"", L"2.0.120", false},
    };
    for (const auto& c : cases) {
        // Overwrites both values, so nothing of the previous row remains.
        Register(c.folder, c.version);
        std::wstring found;
        EXPECT_EQ(CRegistrySettings::IsInstalledCopyRegistered(&found), c.registered) << c.folder << " " << c.version;
        if (c.registered) {
            EXPECT_EQ(found, folder.Path());
        }
    }
}

TEST_F(InstalledCopyTest, DataRootMovesToAppData)
{
    // Must come before GetDataRoot and the new settings object, which are expected to see the
    // registered copy.
    Register(folder.Path(), L"2.0.120");
    wchar_t appData[MAX_PATH];
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData), S_OK);
    // SHGetFolderPathW gives the folder without a closing backslash, hence the one added here.
    EXPECT_EQ(GetDataRoot(), std::wstring(appData) + L"\\");
    CRegistrySettings installed(HKEY_CURRENT_USER, L"Software\\CorvaneTest\\Installed\\");
    EXPECT_EQ(installed.GetDataFolder(), std::wstring(appData) + L"\\Corvane\\Torrents\\");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\CorvaneTest");
}

} // namespace
