#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/install/Installer.h"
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

void LauncherViewModel::Observe(Task<void> flow) {
    // The one place where a task is let go unawaited: the watcher catches
    // every error of the flow and frees itself when the flow has ended.
    static_cast<void>(ObserveAsync(std::move(flow)));
}

Task<void> LauncherViewModel::ObserveAsync(Task<void> flow) {
    std::exception_ptr error;
    try {
        co_await flow;
    } catch (const OperationCancelledError&) {
        // A cancelled flow is no fault.
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        Say("internal error: " + ErrorText(error));
        Show(aw::Phase::Failed, aw::Tone::Bad, "Unexpected error", Short(error));
    }
}

std::string LauncherViewModel::InstalledFault() const {
    const std::string path = Installer::InstalledPath(backend_.Client());
    std::string message = MessageOf(installed_error_);
    // The disk's errors name the file already, the JSON reader's do not.
    if (message.find(path) == std::string::npos) {
        message = path + ": " + message;
    }
    message = Text::Shorten(message, kShortUnits);
    if (IsAnyOf<InvalidDataError>(installed_error_)) {
        // Repair needs the list of installed files that this file holds.
        // Without the file the folder takes a fresh install, which leaves
        // the player's own files alone and backs up those it replaces.
        message +=
            ". Delete this file and try again: the launcher then installs the release "
            "anew, and your own files stay.";
    }
    return message;
}

std::string LauncherViewModel::InstalledFaultStatus(std::string otherwise) const {
    return installed_error_ && IsAnyOf<InvalidDataError>(installed_error_)
               ? "The installed state is damaged"
               : otherwise;
}

}  // namespace aw
