#pragma once

#include <optional>
#include <string>

namespace aw::test {

// Sets (or, with none, removes) a variable of this process's environment, and
// puts back what was there when the object goes. Only for single-threaded
// test code: the environment is shared by the whole process.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value);

    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace aw::test
