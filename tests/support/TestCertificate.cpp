/*
 * Builds a self-signed X.509 certificate in memory with OpenSSL. The constructor makes the key,
 * fills in the fields, adds the extensions and signs last; a step that fails throws through
 * Require with OpenSSL's reason. Pem then writes the finished certificate out as text.
 */
#include "support/TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace aw::test {

namespace {

[[noreturn]] void ThrowOpenSsl(const char* what) {
    char reason[256] = "unknown error";
    // Takes the oldest error off the thread's queue.
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error(std::string("test certificate: ") + what + ": " + reason);
}

void Require(bool done, const char* what) {
    if (!done) {
        ThrowOpenSsl(what);
    }
}

// `value` is in the syntax of OpenSSL's configuration files. The certificate stands as both issuer
// and subject in the context, and "hash" is worked out from its public key, so the key must be set
// before.
void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension != nullptr, value);
    const int added = X509_add_ext(certificate, extension, -1);
    // X509_add_ext stored a copy, so this one is freed in either case, before Require can throw.
    X509_EXTENSION_free(extension);
    Require(added == 1, value);
}

}  // namespace

TestCertificate::TestCertificate(const std::string& revocation_list)
    : key_(EVP_EC_gen("P-256")), certificate_(X509_new()) {
    Require(key_ && certificate_, "key");
    X509* certificate = certificate_.get();
    // Versions count from zero: 2 means v3, the one that has extensions.
    Require(X509_set_version(certificate, 2) == 1, "version");
    Require(ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1, "serial");
    // Both times are seconds from now, which makes 25 hours in all.
    Require(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr, "validity");
    Require(X509_gmtime_adj(X509_getm_notAfter(certificate), 86400) != nullptr, "validity");
    Require(X509_set_pubkey(certificate, key_.get()) == 1, "public key");
    // Points into the certificate: adding an entry changes the subject in place, and the name is
    // not freed here.
    X509_NAME* name = X509_get_subject_name(certificate);
    const auto* common_name = reinterpret_cast<const unsigned char*>("127.0.0.1");
    Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0) == 1,
            "name");
    // Copies the name, so the subject must be complete by now.
    Require(X509_set_issuer_name(certificate, name) == 1, "issuer");
    AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(certificate, NID_subject_key_identifier, "hash");
    AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    if (!revocation_list.empty()) {
        AddExtension(certificate, NID_crl_distribution_points,
                     ("URI:" + revocation_list).c_str());
    }
    // Must stay last, as the signature covers everything set above. Success returns the
    // signature's size, not 1.
    Require(X509_sign(certificate, key_.get(), EVP_sha256()) > 0, "signature");
}

std::string TestCertificate::Pem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), &BIO_free);
    Require(memory && PEM_write_bio_X509(memory.get(), certificate_.get()) == 1, "PEM");
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    // `data` belongs to the BIO, so the text is copied before that goes.
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace aw::test
