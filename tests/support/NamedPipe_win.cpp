/*
 * Makes nothing and gives the same reason for whatever path.
 */
#include "support/NamedPipe.h"

namespace aw::test {

std::optional<std::string> MakeNamedPipe(const std::string&) {
    return "Windows keeps named pipes outside its folders";
}

}  // namespace aw::test
