#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "updates/format/LoginValues.h"

namespace aw {

// The content of ".aw/login.json".
struct LoginFile {
    std::int32_t Schema = 0;
    std::int64_t Serial = 0;  // serial of the channel file the values came from
    // client version -> values, in ordinal order of the versions.
    std::optional<std::map<std::string, LoginValues>> Login;

    bool operator==(const LoginFile&) const = default;
};

// "LoginFile { Schema = 1, Serial = ..., Login = [n entries] }" (RecordText's
// form).
std::string ToString(const LoginFile& file);

}  // namespace aw
