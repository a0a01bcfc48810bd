#include "support/ScopedVariable.h"

#include <stdlib.h>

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

}  // namespace aw::test
