#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

constexpr std::size_t kShortUnits = 240;

// The readable name of the type `mangled` names.
std::string TypeName(const char* mangled) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// `path` as a full path without trailing separators (a root keeps its own).
std::string Normalized(std::string_view path) {
    std::string full = FileSystem::FullPath(path);
    while (full.size() > 1 && (full.back() == '\\' || full.back() == '/')) {
        full.pop_back();
    }
    return full;
}

}  // namespace

bool LauncherViewModel::Offline(const std::exception_ptr& error) {
    return IsAnyOf<HttpRequestError, OperationCancelledError, HttpStatusException>(error);
}

std::string LauncherViewModel::Short(const std::exception_ptr& error) {
    return Text::Shorten(MessageOf(error), kShortUnits);
}

std::string LauncherViewModel::ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return TypeName(typeid(caught).name()) + ": " + caught.what();
    } catch (...) {
        return "unknown error";
    }
}

bool LauncherViewModel::PathsEqual(std::string_view a, std::string_view b) {
    return Unicode::EqualsIgnoreCase(Normalized(a), Normalized(b));
}

Task<void> LauncherViewModel::Observe(Task<void> flow) {
    try {
        co_await flow;
    } catch (const OperationCancelledError&) {
        // A cancelled flow is no fault.
    } catch (...) {
        Say("internal error: " + ErrorText(std::current_exception()));
    }
}

}  // namespace aw
