/*
 * Sets or removes one environment variable through the C library, replacing a present value and
 * passing a failure's errno to ThrowErrno.
 */
#include <stdlib.h>

#include <cerrno>

#include "support/ScopedVariable.h"
#include "updates/base/Errors.h"

namespace aw::test {

void ScopedVariable::Set(const std::string& name, const std::optional<std::string>& value) {
    const int result = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    if (result != 0) {
        ThrowErrno(errno, name);
    }
}

}  // namespace aw::test
