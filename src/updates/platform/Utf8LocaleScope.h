#pragma once

namespace aw {

// Makes the C library's text conversions on this thread work in UTF-8 (the
// C.UTF-8 locale) for the object's lifetime, whatever locale the process runs
// in, and restores the thread's previous locale afterwards. Libraries that
// convert names through the current locale (libarchive) then give the same
// bytes everywhere. Where the C library has no UTF-8 locale (Windows'
// msvcrt) the thread takes the C locale instead; on POSIX the scope does
// nothing when C.UTF-8 is not installed.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() noexcept;
    ~Utf8LocaleScope();
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    void* previous_;
};

}  // namespace aw
