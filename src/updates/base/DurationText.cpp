/*
 * A remainder test picks the unit, so no precision is lost: 0 gives "0 s", 20500 gives "20500 ms".
 */
#include "updates/base/DurationText.h"

#include "updates/base/Decimal.h"

namespace aw {

std::string DurationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) {
        return Decimal(duration.count() / 1000) + " s";
    }
    return Decimal(duration.count()) + " ms";
}

}  // namespace aw
