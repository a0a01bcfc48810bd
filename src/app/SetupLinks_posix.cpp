#include "app/Setup.h"
#include "updates/base/Errors.h"

namespace aw::Setup {

void MakeLinks(const std::string&, const std::optional<std::string>&) {
    // Shell links need the Windows shell's COM objects.
    throw InvalidOperationError("shell links are made only by the Windows build");
}

}  // namespace aw::Setup
