// An HTTPS tracker on 127.0.0.1 whose certificate no root vouches for: the
// session still checks the chain (the system's root certificates are read
// when the first chain is verified, not when the session is made), refuses
// the tracker when trackers are verified and announces to it when they are not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../platform/LoopbackSockets.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_handle.hpp>

#include "HermeticSession.h"
#include "TestTorrent.h"

namespace {

// A key and a self-signed certificate for 127.0.0.1, made afresh: no root
// store holds it.
struct SelfSignedCertificate {
    // Both pointers stay null when creation fails. The owner tests certificate before loading it,
    // so a failure shows up as a tracker that does not listen.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;

    SelfSignedCertificate()
    {
        // A fresh P-256 key each time, so the certificate made from it cannot already be in a root
        // store.
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        if (!key || !certificate)
            return;
        // The version field counts from zero: 2 means X.509 v3, the version that may carry
        // extensions such as the alternative name added below.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from an hour ago until an hour from now, so the dates give a client no cause to
        // refuse it; only the unknown issuer does.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer equals subject, which makes the certificate its own root.
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, key);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate is passed as both issuer and subject, matching the self-signed name.
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        // The host in the tracker's URL is an IP address, so it is listed as an IP entry among the
        // alternative names. X509_add_ext stores a copy, which is why the local extension is freed
        // afterwards.
        if (X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
            X509_add_ext(certificate, names, -1);
            X509_EXTENSION_free(names);
        }
        // Signing comes last because the signature covers all the fields set above; a later change
        // would invalidate it.
        X509_sign(certificate, key, EVP_sha256());
    }
    ~SelfSignedCertificate()
    {
        // Both free functions accept null, so a half-built object can be destroyed too.
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    // A copy would free the same key and certificate twice.
    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;
};

// Answers every announce over TLS with an empty peer list, one connection at
// a time; counts the handshakes that completed and the announces answered.
class TlsTracker {
public:
    // The thread starts only when the context, the certificate, the key and the listener are all
    // ready. After an earlier failure m_listener stays INVALID_SOCKET and Listening() returns
    // false, which the test asserts on first.
    TlsTracker()
    {
        m_context = SSL_CTX_new(TLS_server_method());
        if (!m_context || !m_certificate.certificate || SSL_CTX_use_certificate(m_context, m_certificate.certificate) != 1 ||
            SSL_CTX_use_PrivateKey(m_context, m_certificate.key) != 1)
            return;
        m_listener = ListenOnLoopback(4, m_port);
        if (m_listener != INVALID_SOCKET)
            m_thread = std::thread([this] { Run(); });
    }
    ~TlsTracker()
    {
        // The thread uses the listener and the context, so it is told to stop and joined before
        // either is released. The join also waits for the client being served at that moment.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener != INVALID_SOCKET)
            ::closesocket(m_listener);
        SSL_CTX_free(m_context);
    }
    TlsTracker(const TlsTracker&) = delete;
    TlsTracker& operator=(const TlsTracker&) = delete;

    bool Listening() const { return m_listener != INVALID_SOCKET; }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/announce"; }
    int Connections() const { return m_connections.load(); }
    int Announces() const { return m_announces.load(); }

private:

    void Run()
    {
        // The loop polls the listener instead of blocking in accept, so that it comes back to
        // m_stop even when no client connects.
        while (!m_stop) {
            if (!Readable(m_listener, 50))
                continue;
            SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                continue;
            // Counted on accept, before the handshake: a client that rejects the certificate still
            // raises Connections() while Announces() stays at 0.
            ++m_connections;
            // A client stuck in the handshake is dropped after ten seconds.
            const DWORD timeoutMs = 10000;
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof(timeoutMs));
            // SSL_new may return null; the condition below then skips the handshake, and SSL_free
            // accepts null.
            SSL* ssl = SSL_new(m_context);
            if (ssl && SSL_set_fd(ssl, static_cast<int>(client)) == 1 && SSL_accept(ssl) == 1)
                Answer(ssl);
            SSL_free(ssl);
            // OpenSSL keeps its error queue per thread. Entries left by a refused handshake would
            // otherwise be taken for errors of the next client.
            ERR_clear_error();
            ::closesocket(client);
        }
    }

    void Answer(SSL* ssl)
    {
        std::string request;
        char buffer[1024];
        // A request may arrive in several reads, so they are joined until the blank line that ends
        // the headers. The size is tested before each read, so at most 8191 + 1024 = 9215 bytes
        // are gathered.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
            const int got = SSL_read(ssl, buffer, sizeof(buffer));
            // A closed connection, an error or the receive timeout ends the request without a
            // reply or a count.
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        // The 14 characters include the question mark, so only an announce with a query string is
        // answered.
        if (request.compare(0, 14, "GET /announce?") != 0)
            return;
        // A bencoded dictionary of 27 bytes: an interval of 1800 seconds and a peers string of
        // length zero. Content-Length is taken from it, so the body can change freely.
        const std::string body = "d8:intervali1800e5:peers0:e";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // Only a reply written in full counts as an announce.
        if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) == static_cast<int>(reply.size()))
            ++m_announces;
        SSL_shutdown(ssl);
    }

    // Declared first, so it is constructed before the socket members and destroyed after the
    // destructor has closed the listener.
    WinsockScope m_winsock;
    SelfSignedCertificate m_certificate;
    SSL_CTX* m_context = nullptr;
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_announces{0};
    std::thread m_thread;
};

// One row of the table: the setting under test and the outcome it must lead to.
struct HttpsTrackerCase {
    const char* name;
    bool verify; // settings_pack::validate_https_trackers
    bool replied; // a tracker reply, else an error naming the certificate
};

class HttpsTrackerTest : public ::testing::TestWithParam<HttpsTrackerCase> {};

TEST_P(HttpsTrackerTest, AnnouncesOnlyWhereTheCertificateNeedNotBeTrusted)
{
    const HttpsTrackerCase& c = GetParam();
    TlsTracker tracker;
    ASSERT_TRUE(tracker.Listening());

    lt::settings_pack settings = HermeticSettings();
    settings.set_bool(lt::settings_pack::validate_https_trackers, c.verify);
    // This replaces the mask from HermeticSettings(). Without the tracker category the reply alert
    // would not be delivered and the loop below would run to its deadline.
    settings.set_int(lt::settings_pack::alert_mask, lt::alert_category::error | lt::alert_category::status |
                                                        lt::alert_category::tracker);
    // Declared after the tracker, so the session is destroyed first, also when an ASSERT leaves
    // the test early.
    auto session = MakeHermeticSession(settings);

    const std::string folder = MakeTestFolder("https_tracker");
    std::shared_ptr<lt::torrent_info> info = LoadTestTorrent(MakeTestTorrent(folder, "payload.bin", 40000));
    ASSERT_TRUE(info);
    // Leaves the local tracker, set in params below, as the only one to announce to.
    info->clear_trackers();
    lt::add_torrent_params params;
    params.ti = info;
    params.save_path = folder;
    params.trackers = {tracker.Url()};
    // Both flags are set by default in add_torrent_params; a paused torrent would not announce.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    lt::error_code ec;
    lt::torrent_handle handle = session->add_torrent(std::move(params), ec);
    ASSERT_FALSE(ec) << ec.message();

    bool replied = false;
    std::string error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!replied && error.empty() && std::chrono::steady_clock::now() < deadline) {
        session->wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        // The alerts belong to the session and stay valid only until the next pop, so the error
        // text is copied out here.
        session->pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (lt::alert_cast<lt::tracker_reply_alert>(a))
                replied = true;
            else if (auto* failed = lt::alert_cast<lt::tracker_error_alert>(a))
                error = failed->error.message();
        }
    }
    // After a timeout replied is false and error is empty. That satisfies this check in the
    // refused case, but the search for the certificate text below then fails.
    EXPECT_EQ(c.replied, replied) << c.name << ": " << error;
    if (c.replied) {
        EXPECT_GE(tracker.Announces(), 1) << c.name;
    } else {
        // Tells a refused certificate from other tracker errors, such as a failed connection.
        EXPECT_NE(std::string::npos, error.find("certificate verify failed")) << c.name << ": " << error;
        EXPECT_GE(tracker.Connections(), 1) << c.name << ": the tracker was never reached";
        EXPECT_EQ(0, tracker.Announces()) << c.name;
    }
    session->remove_torrent(handle);
}

const HttpsTrackerCase kHttpsTrackerCases[] = {
    {"trackers verified", true, false},
    {"trackers not verified", false, true},
};

INSTANTIATE_TEST_SUITE_P(Certificates, HttpsTrackerTest, ::testing::ValuesIn(kHttpsTrackerCases),
                         [](const ::testing::TestParamInfo<HttpsTrackerCase>& info) {
                             // Test names may not contain spaces, so they come from the flag and
                             // not from the row's name.
                             return info.param.verify ? std::string("Verified") : std::string("NotVerified");
                         });

} // namespace
