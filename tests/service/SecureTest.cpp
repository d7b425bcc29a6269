// SPDX-License-Identifier: GPL-3.0-or-later
// Serving HTTPS when given a certificate and key: a client that trusts that certificate gets answers,
// a plain HTTP client gets none, and a half or unreadable setting refuses to start.
#include <fstream>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "AccountPage.h"
#include "Options.h"
#include "Service.h"
#include "TestStore.h"

namespace tl::service::test {
namespace {

constexpr const char *loopback = "127.0.0.1";
// The certificate is valid from the moment it is written until an hour later, so each run needs a
// fresh one.
constexpr long certificateSeconds = 3600;

// These deleters let unique_ptr free OpenSSL objects even when an ASSERT returns early from
// writeCertificate.
struct FreeKey {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct FreeBio {
    void operator()(BIO *bio) const { BIO_free(bio); }
};

// A self-signed P-256 certificate for 127.0.0.1 and its key, written as PEM files.
void writeCertificate(const std::string &certPath, const std::string &keyPath) {
    std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    std::unique_ptr<X509, FreeCertificate> certificate(X509_new());
    ASSERT_TRUE(certificate);
    X509 *x = certificate.get();
    // X.509 versions count from zero, so 2 means version 3, the one that may carry the extension
    // added below.
    ASSERT_EQ(X509_set_version(x, 2), 1);
    ASSERT_EQ(ASN1_INTEGER_set(X509_get_serialNumber(x), 1), 1);
    ASSERT_TRUE(X509_gmtime_adj(X509_getm_notBefore(x), 0));
    ASSERT_TRUE(X509_gmtime_adj(X509_getm_notAfter(x), certificateSeconds));
    ASSERT_EQ(X509_set_pubkey(x, key.get()), 1);
    X509_NAME *name = X509_get_subject_name(x);
    ASSERT_EQ(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(loopback),
                                         -1, -1, 0),
              1);
    // Issuer and subject are the same name, as the certificate is signed with its own key.
    ASSERT_EQ(X509_set_issuer_name(x, name), 1);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
    // The client connects by address, so the address is also given as an IP alternative name, not
    // just as the common name.
    X509_EXTENSION *alternative = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    ASSERT_TRUE(alternative);
    // X509_add_ext stores a copy, so the extension stays ours to free. It is freed before the
    // result is asserted, so that a failure does not leak it.
    const int added = X509_add_ext(x, alternative, -1);
    X509_EXTENSION_free(alternative);
    ASSERT_EQ(added, 1);
    // The signature covers all the fields set above, so signing comes last. Success returns the
    // signature's size, hence the test for more than 0 instead of exactly 1.
    ASSERT_GT(X509_sign(x, key.get(), EVP_sha256()), 0);

    std::unique_ptr<BIO, FreeBio> certOut(BIO_new_file(certPath.c_str(), "w"));
    std::unique_ptr<BIO, FreeBio> keyOut(BIO_new_file(keyPath.c_str(), "w"));
    ASSERT_TRUE(certOut && keyOut);
    ASSERT_EQ(PEM_write_bio_X509(certOut.get(), x), 1);
    // With no cipher and no passphrase the key is written unencrypted. Both files are flushed and
    // closed when the BIOs are freed on return.
    ASSERT_EQ(PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
}

class Secure : public ::testing::Test {
protected:
    void SetUp() override {
        TL_REQUIRE_STORE();
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<TestStore>();
        options_.database = store_->uri();
        cert_ = dir_.filePath(QStringLiteral("cert.pem")).toStdString();
        key_ = dir_.filePath(QStringLiteral("key.pem")).toStdString();
        // An ASSERT inside the helper returns from the helper alone; this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(writeCertificate(cert_, key_));
        options_.data = dir_.filePath(QStringLiteral("data")).toStdString();
    }

    // Declared first and so destroyed last: the folder outlives the store and the options that
    // name paths in it.
    QTemporaryDir dir_;
    std::unique_ptr<TestStore> store_;
    std::string cert_;
    std::string key_;
    // SetUp fills in the database and data folder only; each test chooses its own certificate and
    // key.
    Options options_;
};

TEST_F(Secure, AnswersOverTlsOnly) {
    options_.cert = cert_;
    options_.key = key_;
    Service service(options_);
    const int port = service.start();
    EXPECT_EQ(service.baseUrl(), "https://127.0.0.1:" + std::to_string(port) + "/v1/");

    httplib::SSLClient secure(loopback, port);
    // Being self-signed, the certificate serves as its own authority, so verification can stay on
    // without touching the system's trusted roots.
    secure.set_ca_cert_path(cert_.c_str());
    secure.enable_server_certificate_verification(true);
    // The page's forms are tied to the visitor's cookie: with the same cookie, every answer is the same.
    const httplib::Headers visitor{{"Cookie", "__Host-tess-form=" + std::string(64, 'a')}};
    const auto page = secure.Get(accountPagePath, visitor);
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Strict-Transport-Security"), "max-age=31536000");
    const auto login = secure.Post("/v1/account/login", R"({"email":"nobody@example.com","password":"wrong password"})",
                                   "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 401);
    // One kept connection, request after request, and a request body of several TLS records.
    secure.set_keep_alive(true);
    for (int i = 0; i < 20; ++i) {
        const auto again = secure.Get(accountPagePath, visitor);
        ASSERT_TRUE(again) << i << ": " << httplib::to_string(again.error());
        // The first page fetched is the reference: a mixed-up or cut-off answer on the kept
        // connection would differ from it.
        EXPECT_EQ(again->body, page->body);
    }
    // A TLS record holds at most 16,384 bytes of plaintext, so this body of just over 100,000
    // bytes needs at least seven. The 401 shows that the login was still answered as an ordinary
    // wrong one.
    const std::string padded = R"({"email":"nobody@example.com","password":")" + std::string(100000, 'p') + R"("})";
    const auto large = secure.Post("/v1/account/login", padded, "application/json");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 401);

    httplib::Client plain(loopback, port);
    // Bounds the wait at five seconds should the TLS side stay silent while it waits for a
    // handshake.
    plain.set_read_timeout(5, 0);
    const auto refused = plain.Get(accountPagePath);
    // Either outcome passes: no answer at all, or an answer with a status other than 200.
    EXPECT_FALSE(refused && refused->status == 200) << "plain HTTP reached the service";
}

TEST_F(Secure, RefusesToStartWithoutAUsableCertificateAndKey) {
    const std::string garbage = dir_.filePath(QStringLiteral("garbage.pem")).toStdString();
    std::ofstream(garbage) << "not a certificate\n";
    struct Case {
        const char *name;
        std::string cert;
        std::string key;
        const char *refusal;
    };
    // The first two cases leave one half empty; the others name both files, but one is missing or
    // holds the wrong content. The fourth is well-formed PEM that contains a key and no
    // certificate.
    const Case cases[] = {
        {"certificate only", cert_, "", "HTTPS needs both --cert and --key."},
        {"key only", "", key_, "HTTPS needs both --cert and --key."},
        {"unreadable certificate", garbage, key_, "The certificate or key could not be loaded."},
        {"key in place of the certificate", key_, key_, "The certificate or key could not be loaded."},
        {"missing key file", cert_, dir_.filePath(QStringLiteral("missing.pem")).toStdString(),
         "The certificate or key could not be loaded."},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one case's paths out of the next.
        Options options = options_;
        options.cert = c.cert;
        options.key = c.key;
        try {
            // The refusal must come from the constructor, since start() is never called.
            // ADD_FAILURE does not end the test, so the remaining cases still run.
            Service service(options);
            ADD_FAILURE() << c.name << ": the service started";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), c.refusal) << c.name;
        }
    }
}

} // namespace
} // namespace tl::service::test
