#pragma once

#include <memory>
#include <string_view>

namespace aw {

// The security of a file that its user alone may open (FileAccess::OwnerOnly):
// a protected access list, which takes nothing from the folder above, giving
// full control to the process's user and to the system, and nothing to anyone
// else. Windows only.
class OwnerOnlySecurity {
public:
    // Throws the system's error, with `what` (the file's path) in its message,
    // when the process's user cannot be read.
    explicit OwnerOnlySecurity(std::string_view what);
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    // The SECURITY_ATTRIBUTES for CreateFileW, so that a new file has its
    // access list from the start and nobody else can open it in between.
    // Valid while this object lives.
    void* Attributes() const noexcept;
    // Puts the access list on the open file `handle` (opened with WRITE_DAC)
    // in place of its own: for a file that was already there. Throws the
    // system's error with `what` in its message.
    void ApplyTo(void* handle, std::string_view what) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace aw
