#pragma once

#include <string>
#include <string_view>

namespace aw::test {

// A fresh folder under the system's temporary folder, deleted with all its
// content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const noexcept { return path_; }
    // Path() joined with a relative path.
    std::string operator/(std::string_view relative) const;

private:
    std::string path_;
};

}  // namespace aw::test
