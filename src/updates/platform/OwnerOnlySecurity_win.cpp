#include "updates/platform/OwnerOnlySecurity.h"

#include <windows.h>

// After windows.h, which it needs.
#include <aclapi.h>

#include <array>
#include <cstddef>
#include <vector>

#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WindowsError.h"

namespace aw {

struct OwnerOnlySecurity::Parts {
    std::vector<std::byte> user;  // a TOKEN_USER
    alignas(DWORD) std::array<BYTE, SECURITY_MAX_SID_SIZE> system{};
    std::vector<std::byte> list;  // the ACL
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};

    PSID User() noexcept { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }
    PACL List() noexcept { return reinterpret_cast<PACL>(list.data()); }
};

namespace {

// The process's user, as GetTokenInformation gives it (a TOKEN_USER).
std::vector<std::byte> ProcessUser(std::string_view what) {
    HANDLE token_handle = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token_handle)) {
        WindowsError::ThrowLast(what);
    }
    const UniqueHandle token(token_handle);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<std::byte> user(size);
    if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
        WindowsError::ThrowLast(what);
    }
    return user;
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity(std::string_view what) : parts_(std::make_unique<Parts>()) {
    Parts& parts = *parts_;
    parts.user = ProcessUser(what);
    DWORD system_size = static_cast<DWORD>(parts.system.size());
    if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, parts.system.data(), &system_size)) {
        WindowsError::ThrowLast(what);
    }
    const PSID sids[] = {parts.User(), parts.system.data()};
    DWORD size = sizeof(ACL);
    for (const PSID sid : sids) {
        size +=
            static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + ::GetLengthSid(sid);
    }
    parts.list.resize(size);
    bool built = ::InitializeAcl(parts.List(), size, ACL_REVISION);
    for (const PSID sid : sids) {
        built = built && ::AddAccessAllowedAce(parts.List(), ACL_REVISION, FILE_ALL_ACCESS, sid);
    }
    // Protected: the rights that the folder passes on (on a folder outside
    // the profile often "Authenticated Users: Modify") stay out.
    built = built &&
            ::InitializeSecurityDescriptor(&parts.descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            ::SetSecurityDescriptorDacl(&parts.descriptor, TRUE, parts.List(), FALSE) &&
            ::SetSecurityDescriptorControl(&parts.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    if (!built) {
        WindowsError::ThrowLast(what);
    }
    parts.attributes = {sizeof parts.attributes, &parts.descriptor, FALSE};
}

OwnerOnlySecurity::~OwnerOnlySecurity() = default;

void* OwnerOnlySecurity::Attributes() const noexcept {
    return &parts_->attributes;
}

// SetSecurityInfo, the call meant for files: it also keeps the entries that
// the file's folder passes on out, as the protected list asks.
void OwnerOnlySecurity::ApplyTo(void* handle, std::string_view what) const {
    const DWORD error = ::SetSecurityInfo(
        handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, parts_->List(), nullptr);
    if (error != ERROR_SUCCESS) {
        WindowsError::Throw(error, what);
    }
}

}  // namespace aw
