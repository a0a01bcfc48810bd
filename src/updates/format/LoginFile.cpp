/*
 * Renders a login file as one line of text, with Login given as a count, not its values.
 */
#include "updates/format/LoginFile.h"

#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const LoginFile& file) {
    return RecordText("LoginFile")
        .Add("Schema", file.Schema)
        .Add("Serial", file.Serial)
        .AddCount("Login", file.Login)
        .Take();
}

}  // namespace aw
