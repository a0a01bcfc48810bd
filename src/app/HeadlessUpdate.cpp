#include "app/Headless.h"
#include "updates/Cancellation.h"
#include "updates/Errors.h"
#include "updates/RunningClients.h"

namespace aw::Headless {

namespace {

constexpr std::chrono::seconds kClientPoll{2};

}  // namespace

void WaitForClientsAsync(const std::string& folder, const std::stop_token& cancel) {
    while (!RunningClients::In(folder).empty()) {
        if (!SleepFor(kClientPoll, cancel)) {
            throw OperationCancelledError();
        }
    }
}

}  // namespace aw::Headless
