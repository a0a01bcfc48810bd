#include "support/ScopedVariable.h"

#include <stdlib.h>

#include <cerrno>

#include "updates/base/Errors.h"

namespace aw::test {

ScopedVariable::ScopedVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* previous = ::getenv(name_.c_str())) {
        previous_ = previous;
    }
    Set(name_, value);
}

ScopedVariable::~ScopedVariable() {
    try {
        Set(name_, previous_);
    } catch (const std::exception&) {
        // Nothing sensible is left to do at the end of a test.
    }
}

void ScopedVariable::Set(const std::string& name, const std::optional<std::string>& value) {
    const int result = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    if (result != 0) {
        ThrowErrno(errno, name);
    }
}

}  // namespace aw::test
