#pragma once

#include "Services/SelfUninstall/State/SelfUninstaller.h"

namespace vantorel {

// The mover under a test host: it refuses everything and touches no file.
class InertSelfUninstallFileMover final : public SelfUninstallFileMover {
public:
    QCoro::Task<SelfUninstallDataMove> moveData() override { co_return SelfUninstallDataMove::failed; }
    QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> appRefusal() override {
        co_return SelfUninstallPolicy::Refusal::notThisApp;
    }
    QCoro::Task<SelfUninstallAppMove> moveApp() override {
        co_return SelfUninstallAppMove::refused(SelfUninstallPolicy::Refusal::notThisApp);
    }
    QCoro::Task<bool> putDataBack() override { co_return true; }
};

}  // namespace vantorel
