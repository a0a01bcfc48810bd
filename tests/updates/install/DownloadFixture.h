#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "InstallerFixture.h"
#include "support/SampleData.h"
#include "updates/format/Format.h"
#include "updates/format/InstallProgress.h"

namespace aw::test {

// Collects the samples a download hands out, from any number of workers.
class Samples {
public:
    ProgressSink Sink() {
        return [this](const InstallProgress& sample) {
            const std::lock_guard lock(mutex_);
            samples_.push_back(sample);
        };
    }

    std::vector<InstallProgress> Taken() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<InstallProgress> samples_;
};

// The content of `size` bytes that compress well, as text for ReleaseInput.
inline std::string Compressible(std::size_t size, std::uint32_t seed) {
    return std::string(AsText(CompressibleBytes(size, seed)));
}

// An InstallerTest that downloads what its check planned and looks at the
// staging folder and the server's requests.
class DownloadTest : public InstallerTest {
protected:
    // The plan for the client folder, with the check's requests forgotten.
    UpdatePlan CheckOnly() {
        UpdatePlan plan = Check();
        server_->ClearRequests();
        return plan;
    }

    void Download(const UpdatePlan& plan, const std::stop_token& cancel = {}) {
        installer_->DownloadAsync(client_, plan, samples_.Sink(), cancel);
    }

    std::string Stage(std::string_view version) const {
        return FileSystem::Join(Installer::StagingRoot(client_), version);
    }
    std::string StagedFile(std::string_view version, std::string_view path) const {
        return FileSystem::Join(Stage(version), "files/" + std::string(path));
    }
    std::string DownloadFile(std::string_view version, std::string_view name) const {
        return FileSystem::Join(Stage(version), "download/" + std::string(name));
    }

    // The files staged for `version`: release path -> content.
    std::map<std::string, std::string> Staged(std::string_view version) const {
        std::map<std::string, std::string> files;
        for (const auto& [path, content] : Snapshot(FileSystem::Join(Stage(version), "files"))) {
            if (content != "<folder>") {
                files.emplace(path, content);
            }
        }
        return files;
    }

    // The paths of the requests so far that start with `prefix`, in order.
    std::vector<std::string> Requested(std::string_view prefix) const {
        std::vector<std::string> paths;
        for (const FakeRequest& request : server_->Requests()) {
            if (request.Path.starts_with(prefix)) {
                paths.push_back(request.Path);
            }
        }
        return paths;
    }

    std::string ObjectOf(std::string_view version, std::string_view path) const {
        return Format::ObjectPath(tree_->Entry(version, path).Sha256);
    }

    Samples samples_;
};

}  // namespace aw::test
