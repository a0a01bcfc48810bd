#pragma once

#include <string>

namespace aw {

// The channel file's detached signature, "channels/stable.json.sig".
struct SignatureFile {
    std::string Key;  // id of the release key
    std::string Alg;  // "ed25519"
    std::string Sig;  // base64 of the 64-byte signature

    bool operator==(const SignatureFile&) const = default;
};

}  // namespace aw
