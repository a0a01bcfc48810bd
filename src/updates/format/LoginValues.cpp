/*
 * Renders one client version's login values as text by chaining both fields through a RecordText.
 */
#include "updates/format/LoginValues.h"

#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const LoginValues& values) {
    return RecordText("LoginValues")
        .Add("Build", values.Build)
        .Add("AssetsHash", values.AssetsHash)
        .Take();
}

}  // namespace aw
