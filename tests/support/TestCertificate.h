#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace aw::test {

// A self-signed certificate for the address 127.0.0.1 and the name
// "localhost" with its private key, made afresh at run time so that no
// private key lives in the repository. The certificate is its own authority:
// a client that trusts it (CA file) accepts a server that presents it.
class TestCertificate {
public:
    // Makes a P-256 key and a certificate valid from an hour ago for a day.
    // `revocation_list`: the address of its certificate revocation list
    // (a CRL distribution point), "" for none. Throws std::runtime_error with
    // OpenSSL's reason when that fails.
    explicit TestCertificate(const std::string& revocation_list = {});

    X509* Certificate() const noexcept { return certificate_.get(); }
    EVP_PKEY* Key() const noexcept { return key_.get(); }
    // The certificate in PEM form.
    std::string Pem() const;

private:
    struct X509Deleter {
        void operator()(X509* certificate) const noexcept { X509_free(certificate); }
    };
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
    };

    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
    std::unique_ptr<X509, X509Deleter> certificate_;
};

}  // namespace aw::test
