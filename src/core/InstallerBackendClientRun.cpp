#include <memory>
#include <utility>

#include "core/InstallerBackend.h"
#include "core/RunBlocking.h"
#include "updates/base/Errors.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/platform/Process.h"

namespace aw {

// One started client. The watch takes the process handle along and lets go
// of it when it ends, by result or by error; the client keeps running.
class InstallerBackend::ClientRun final : public IClientRun {
public:
    ClientRun(IDispatcher& dispatcher, Process process)
        : dispatcher_(dispatcher),
          pid_(process.Pid()),
          process_(std::make_unique<Process>(std::move(process))) {}

    std::int32_t Pid() const override { return pid_; }

    Task<LaunchWatch> WatchAsync(std::chrono::nanoseconds window, std::stop_token cancel) override {
        if (!process_) {
            throw InvalidOperationError("the client is watched already");
        }
        return RunBlocking(dispatcher_, std::move(cancel),
                           [process = std::shared_ptr<Process>(std::move(process_)),
                            window](const std::stop_token& token) mutable {
                               const auto released = std::move(process);
                               return ClientLauncher::WatchAsync(*released, window, token);
                           });
    }

private:
    IDispatcher& dispatcher_;
    std::int32_t pid_;
    std::unique_ptr<Process> process_;
};

std::unique_ptr<IClientRun> InstallerBackend::StartClient() {
    return std::make_unique<ClientRun>(dispatcher_, ClientLauncher::Start(Client(), platform_));
}

}  // namespace aw
