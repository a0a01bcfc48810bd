/*
 * Wraps one OpenSSL digest context, which the constructor initialises, Update feeds and FinishHex
 * reads out and initialises again for the next input. Each OpenSSL call that returns a status goes
 * through ThrowIfFailed, which turns anything but 1 into an Error naming the step. Sha256Hex runs
 * the whole sequence over a single buffer.
 */
#include "updates/trust/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <new>
#include <string_view>

#include "updates/base/Errors.h"
#include "updates/base/Hex.h"

namespace aw {

namespace {

// SHA-256 cannot fail on good input; OpenSSL reports failure only when its
// providers are missing or broken, which no caller can handle but as a failure.
void ThrowIfFailed(int result, std::string_view step) {
    if (result != 1) {
        std::string message = "sha-256: ";
        message += step;
        message += " failed: ";
        const unsigned long code = ERR_get_error();
        const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
        message += reason != nullptr ? reason : "no reason given";
        // Only the oldest queued error goes into the message. The rest are dropped before the
        // throw, so that later OpenSSL calls on this thread do not find them.
        ERR_clear_error();
        throw Error(message);
    }
}

}  // namespace

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) {
        throw std::bad_alloc();
    }
    ThrowIfFailed(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr), "init");
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::byte> data) {
    ThrowIfFailed(EVP_DigestUpdate(context_.get(), data.data(), data.size()), "update");
}

std::string Sha256::FinishHex() {
    std::array<std::byte, 32> digest{};
    unsigned int length = 0;
    ThrowIfFailed(EVP_DigestFinal_ex(context_.get(),
                                     reinterpret_cast<unsigned char*>(digest.data()), &length),
                  "finish");
    // A finalised context takes no more data until it is initialised again; without this, an
    // Update after FinishHex would fail.
    ThrowIfFailed(EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr), "init");
    return LowerHex(digest);
}

std::string Sha256Hex(std::span<const std::byte> data) {
    Sha256 hash;
    hash.Update(data);
    return hash.FinishHex();
}

}  // namespace aw
