#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "Services/SelfUninstall/SelfUninstallFiles.h"
#include "Services/SelfUninstall/State/SelfUninstaller.h"

namespace vantorel {

// The mover of the running application: the file work runs on a worker
// thread, the check for other copies and the marking of the defaults for
// removal on the main thread.
class LiveSelfUninstallFileMover final : public SelfUninstallFileMover {
public:
    using CopiesFinder = std::function<std::vector<std::filesystem::path>()>;

    // Without a finder, the installed applications are asked.
    explicit LiveSelfUninstallFileMover(std::shared_ptr<SelfUninstallFiles> files, CopiesFinder otherCopies = {});

    QCoro::Task<SelfUninstallDataMove> moveData() override;
    QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> appRefusal() override;
    QCoro::Task<SelfUninstallAppMove> moveApp() override;
    QCoro::Task<bool> putDataBack() override;

private:
    std::shared_ptr<SelfUninstallFiles> files_;
    CopiesFinder otherCopies_;
};

}  // namespace vantorel
