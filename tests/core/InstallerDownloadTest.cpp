/*
 * Checks when a downloaded installer is accepted: the trust query must approve it with revocation
 * checking, and if the running program is signed, both signers must share a subject name or a key.
 * The table test issues its own certificates through TestKey and replaces the query with
 * AnswerQuery, which takes its answers from g_standIn and logs there what it was asked. The last
 * test runs the real query on the unsigned test program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/InstallerDownload.h"
#include "core/Paths.h"

namespace {

// A key pair of its own (ephemeral, in a verify-only context) and
// self-signed certificates of it under any subject.
class TestKey {
public:
    // A verify-only context keeps the key in memory, so no key container is left on the machine.
    // The upper 16 bits of CryptGenKey's flags give the key length, so 1024u << 16 asks for 1024
    // bits.
    TestKey()
    {
        if (::CryptAcquireContextW(&m_provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            ::CryptGenKey(m_provider, AT_SIGNATURE, (1024u << 16), &m_key);
    }
    ~TestKey()
    {
        // The key has to go before the provider context it belongs to.
        if (m_key)
            ::CryptDestroyKey(m_key);
        if (m_provider)
            ::CryptReleaseContext(m_provider, 0);
    }
    // Signs with this object's key: two subjects issued by one object share a public key, while
    // one subject issued by two objects has two different keys. A subject that cannot be encoded
    // into the buffer gives a null pointer.
    CertificatePtr Issue(const wchar_t* subject) const
    {
        BYTE encoded[512];
        DWORD size = sizeof(encoded);
        if (!::CertStrToNameW(X509_ASN_ENCODING, subject, CERT_X500_NAME_STR, nullptr, encoded, &size, nullptr))
            return nullptr;
        // CertStrToNameW has set size to the encoded length, so the blob covers only the bytes
        // written.
        CERT_NAME_BLOB name{size, encoded};
        return CertificatePtr(
            ::CertCreateSelfSignCertificate(m_provider, &name, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    }

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTKEY m_key = 0;
};

struct QuerySeen {
    std::wstring path;
    HANDLE file;
    DWORD revocation;
    DWORD providerFlags;
};

// What the stand-in for WinVerifyTrust answers, and what it was asked.
struct StandIn {
    LONG installerResult = ERROR_SUCCESS;
    // Both signers are borrowed: the test owns the certificates and must keep them alive while
    // queries run. Null means the file carries no signature.
    const CERT_CONTEXT* installerSigner = nullptr;
    const CERT_CONTEXT* ownSigner = nullptr;
    std::wstring self;
    std::vector<QuerySeen> seen;
};
StandIn g_standIn;

LONG AnswerQuery(WINTRUST_DATA& data, CertificatePtr& signer)
{
    const std::wstring path = data.pFile && data.pFile->pcwszFilePath ? data.pFile->pcwszFilePath : L"";
    g_standIn.seen.push_back({path, data.pFile ? data.pFile->hFile : nullptr, data.fdwRevocationChecks,
                              data.dwProvFlags});
    // The installer and the running program are asked about through the same seam; only the path
    // tells them apart.
    const bool own = path == g_standIn.self;
    const CERT_CONTEXT* certificate = own ? g_standIn.ownSigner : g_standIn.installerSigner;
    // CertificatePtr frees the context it holds, so it gets a reference of its own; handing over
    // the borrowed one would free the test's certificate.
    if (certificate)
        signer.reset(::CertDuplicateCertificateContext(certificate));
    // A signed own program gets an untrusted root here, yet the same-publisher row must pass,
    // which shows that only its signer matters.
    if (own)
        return certificate ? CERT_E_UNTRUSTEDROOT : TRUST_E_NOSIGNATURE; // read, not judged
    return g_standIn.installerResult;
}

// The installer is trusted only with revocation checked along its whole
// chain and, when this copy is signed, from the same publisher.
TEST(InstallerTrustTest, PublisherAndRevocationTable)
{
    // maker and renewed share the name but not the key, renamed shares maker's key but not its
    // name, and other shares neither, which covers each way two signers can match or differ.
    const TestKey makerKey, renewedKey, otherKey;
    const CertificatePtr maker = makerKey.Issue(L"CN=Corvane Works, O=Corvane Works, C=DE");
    const CertificatePtr renewed = renewedKey.Issue(L"CN=Corvane Works, O=Corvane Works, C=DE");
    const CertificatePtr renamed = makerKey.Issue(L"CN=Corvane Works GmbH, O=Corvane Works GmbH, C=DE");
    const CertificatePtr other = otherKey.Issue(L"CN=Someone Else, O=Someone Else, C=DE");
    ASSERT_TRUE(maker && renewed && renamed && other);

    const struct {
        const char* name;
        LONG installerResult;
        const CERT_CONTEXT* installerSigner;
        const CERT_CONTEXT* ownSigner;
        HRESULT expected;
    } cases[] = {
        {"unsigned copy, any trusted installer", ERROR_SUCCESS, other.get(), nullptr, S_OK},
        {"signed copy, same publisher", ERROR_SUCCESS, maker.get(), maker.get(), S_OK},
        {"signed copy, same name under a new key", ERROR_SUCCESS, renewed.get(), maker.get(), S_OK},
        {"signed copy, same key under a new name", ERROR_SUCCESS, renamed.get(), maker.get(), S_OK},
        {"signed copy, another publisher", ERROR_SUCCESS, other.get(), maker.get(), TRUST_E_SUBJECT_NOT_TRUSTED},
        {"revoked somewhere in the chain", CERT_E_REVOKED, maker.get(), maker.get(), CERT_E_REVOKED},
        {"revocation unknown", CERT_E_REVOCATION_FAILURE, maker.get(), nullptr, CERT_E_REVOCATION_FAILURE},
        {"unsigned installer", TRUST_E_NOSIGNATURE, nullptr, nullptr, TRUST_E_NOSIGNATURE},
    };
    std::wstring self;
    ASSERT_EQ(GetModulePath(nullptr, self), S_OK);
    const AuthenticodeQuery previous = SetAuthenticodeQuery(&AnswerQuery);
    // Not an open file: the replaced query only records the value, so the test can tell that the
    // caller's handle was passed on.
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234));
    const std::wstring installer = L"C:\\temp\\CRV.$$$\\CRVSetup.exe";
    for (const auto& c : cases) {
        // Replaced as a whole, which also drops the queries of the row before. The values follow
        // the member order of StandIn.
        g_standIn = StandIn{c.installerResult, c.installerSigner, c.ownSigner, self, {}};
        EXPECT_EQ(VerifyAuthenticode(file, installer.c_str()), c.expected) << c.name;
        ASSERT_FALSE(g_standIn.seen.empty()) << c.name;
        // The installer must be the first file asked about; a query for the running program may
        // follow.
        const QuerySeen& first = g_standIn.seen.front();
        EXPECT_EQ(first.path, installer) << c.name;
        EXPECT_EQ(first.file, file) << c.name;
        EXPECT_EQ(first.revocation, static_cast<DWORD>(WTD_REVOKE_WHOLECHAIN)) << c.name;
        EXPECT_TRUE(first.providerFlags & WTD_REVOCATION_CHECK_CHAIN) << c.name;
    }
    SetAuthenticodeQuery(previous);
}

// Under Wine the real check refuses an unsigned file as Windows does.
TEST(InstallerTrustTest, UnsignedFileIsRefused)
{
    std::wstring self;
    ASSERT_EQ(GetModulePath(nullptr, self), S_OK);
    // The test program itself serves as the unsigned file. It is running, so it is opened for
    // reading only and shared for reading.
    HANDLE file = ::CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FAILED(VerifyAuthenticode(file, self.c_str())));
    ::CloseHandle(file);
}

} // namespace
