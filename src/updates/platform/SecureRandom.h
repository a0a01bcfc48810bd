#pragma once

#include <cstddef>

#include "updates/base/Bytes.h"

namespace aw {

// `count` bytes from the operating system's cryptographic random generator,
// for launch tokens and unguessable file names. Waits only while the system's
// generator has not been seeded since boot. Throws IoError when the system
// refuses to give random bytes (AccessDeniedError where a sandbox forbids it).
Bytes RandomBytes(std::size_t count);

}  // namespace aw
