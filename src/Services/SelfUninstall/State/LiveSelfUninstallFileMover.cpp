#include "Services/SelfUninstall/State/LiveSelfUninstallFileMover.h"

#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vantorel {

// Each worker's future is named before it is awaited: a capturing lambda
// as a temporary inside a co_await expression is destroyed twice by this
// compiler.

LiveSelfUninstallFileMover::LiveSelfUninstallFileMover(std::shared_ptr<SelfUninstallFiles> files,
                                                       CopiesFinder otherCopies)
    : files_(std::move(files)), otherCopies_(std::move(otherCopies)) {
    if (!otherCopies_) {
        otherCopies_ = [places = files_->places()] {
            return SelfUninstallPolicy::otherCopies(places.bundle, places.bundleIdentifier);
        };
    }
}

QCoro::Task<SelfUninstallDataMove> LiveSelfUninstallFileMover::moveData() {
    // Another copy still uses the settings: they stay.
    if (!otherCopies_().empty()) co_return SelfUninstallDataMove::keptForOtherCopy;
    auto files = files_;
    auto moving = QtConcurrent::run([files] { return files->moveData(); });
    const auto result = co_await moving;
    if (result == SelfUninstallDataMove::moved)
        SelfUninstallQuit::markDefaultsForRemoval(SelfUninstallPolicy::preferencesFile(files->places().configHome));
    co_return result;
}

QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> LiveSelfUninstallFileMover::appRefusal() {
    auto judging = QtConcurrent::run([files = files_] { return files->appRefusal(); });
    co_return co_await judging;
}

QCoro::Task<SelfUninstallAppMove> LiveSelfUninstallFileMover::moveApp() {
    auto moving = QtConcurrent::run([files = files_] { return files->moveApp(); });
    co_return co_await moving;
}

QCoro::Task<bool> LiveSelfUninstallFileMover::putDataBack() {
    SelfUninstallQuit::unmarkDefaults();
    auto puttingBack = QtConcurrent::run([files = files_] { return files->putDataBack(); });
    co_return co_await puttingBack;
}

}  // namespace vantorel
