#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace aw {

// An incremental SHA-256. One owner at a time: calls are not synchronised.
// Allocation failures throw std::bad_alloc; a failure inside the crypto library
// (only a broken installation gives one) throws aw::Error. A moved-from hash
// may only be assigned to or destroyed.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    // Appends `data` to the hashed input.
    void Update(std::span<const std::byte> data);
    // The digest of everything appended since construction or the last finish,
    // as 64 lower-case hexadecimal characters; the state starts again empty.
    std::string FinishHex();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

// The SHA-256 of `data` as 64 lower-case hexadecimal characters.
std::string Sha256Hex(std::span<const std::byte> data);

}  // namespace aw
