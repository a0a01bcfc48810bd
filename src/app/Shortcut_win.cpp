/*
 * Writes a shell link file by driving the shell's link object over COM. Save creates the object,
 * sets the link's properties through IShellLinkW and then has IPersistFile write them to disk.
 * Check turns a failed HRESULT into an exception, and Held releases each interface whether Save
 * ends normally or by such an exception.
 */
#include "app/Shortcut.h"

#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

#include <charconv>
#include <cstdint>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WideText.h"

namespace aw::Shortcut {

namespace {

constexpr const wchar_t* kDescription = L"Keeps the Ashfen Warden client up to date and starts it";

std::string Hex(HRESULT result) {
    char digits[8];
    // The unsigned cast keeps a failed HRESULT, which is negative, from being written with a minus
    // sign. to_chars writes no leading zeros, so the next line adds them: 5 gives one digit and
    // seven zeros, "00000005".
    const auto end = std::to_chars(digits, digits + 8, static_cast<std::uint32_t>(result), 16).ptr;
    return std::string(8 - static_cast<std::size_t>(end - digits), '0') + std::string(digits, end);
}

// A failed call ends the link: no further call is made.
void Check(HRESULT result, const std::string& what) {
    if (SUCCEEDED(result)) {
        return;
    }
    const std::string message = what + " failed with HRESULT 0x" + Hex(result);
    if (result == E_ACCESSDENIED) {
        throw AccessDeniedError(message);
    }
    if (result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
        throw IoError(message);
    }
    throw ComError(message, static_cast<std::int32_t>(result));
}

GUID Parse(const wchar_t* text) {
    GUID id{};
    Check(::CLSIDFromString(text, &id), "CLSIDFromString");
    return id;
}

// The two identifiers the setup names itself, parsed once for the process.
const CLSID& ShellLinkClass() {
    // When Parse throws, the static stays uninitialised and the next call tries again.
    static const CLSID id = Parse(L"{00021401-0000-0000-C000-000000000046}");
    return id;
}

const IID& UnknownInterface() {
    static const IID id = Parse(L"{00000000-0000-0000-C000-000000000046}");
    return id;
}

// Releases the interface it holds when it goes.
template <class Interface>
class Held {
public:
    Held() = default;
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    Interface* operator->() const noexcept { return pointer_; }
    // For calls that hand back an interface with a reference already counted for the caller. Use
    // it only while nothing is held: the call overwrites the pointer without releasing the old
    // one.
    void** Out() noexcept { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace

void Save(const std::string& link, const std::string& target) {
    // The result is ignored: the thread may already be initialised.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring wide_target = WideText::Wide(target);
    const std::wstring wide_folder = WideText::Wide(FileSystem::Parent(target));
    const std::wstring wide_link = WideText::Wide(link);

    Held<IUnknown> object;
    Check(::CoCreateInstance(ShellLinkClass(), nullptr, CLSCTX_INPROC_SERVER, UnknownInterface(),
                             object.Out()),
          link + ": CoCreateInstance");
    Held<IShellLinkW> shell_link;
    Check(object->QueryInterface(IID_IShellLinkW, shell_link.Out()), link + ": IShellLinkW");
    Check(shell_link->SetPath(wide_target.c_str()), link + ": IShellLinkW::SetPath");
    Check(shell_link->SetWorkingDirectory(wide_folder.c_str()),
          link + ": IShellLinkW::SetWorkingDirectory");
    Check(shell_link->SetDescription(kDescription), link + ": IShellLinkW::SetDescription");
    Check(shell_link->SetIconLocation(wide_target.c_str(), 0),
          link + ": IShellLinkW::SetIconLocation");
    // This is another interface of the same object, so it saves what was set through shell_link.
    // Saving has to come after all the setters, or the file would lack their values.
    Held<IPersistFile> file;
    Check(object->QueryInterface(IID_IPersistFile, file.Out()), link + ": IPersistFile");
    Check(file->Save(wide_link.c_str(), TRUE), link + ": IPersistFile::Save");
}

}  // namespace aw::Shortcut
