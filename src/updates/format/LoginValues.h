#pragma once

#include <string>

namespace aw {

// The login values of one client version.
struct LoginValues {
    std::string Build;       // 1 to 128 printable ASCII characters
    std::string AssetsHash;  // SHA-256 text form

    bool operator==(const LoginValues&) const = default;
};

// "LoginValues { Build = ..., AssetsHash = ... }".
std::string ToString(const LoginValues& values);

}  // namespace aw
