#include "Services/SelfUninstall/State/LiveSelfUninstallFileMover.h"

#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace vantorel {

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
    const auto result = co_await QtConcurrent::run([files] { return files->moveData(); });
    if (result == SelfUninstallDataMove::moved && files->ownsDefaults())
        SelfUninstallQuit::markDefaultsForRemoval(SelfUninstallPolicy::preferencesFile(files->places().configHome));
    co_return result;
}

QCoro::Task<std::optional<SelfUninstallPolicy::Refusal>> LiveSelfUninstallFileMover::appRefusal() {
    auto files = files_;
    co_return co_await QtConcurrent::run([files] { return files->appRefusal(); });
}

QCoro::Task<SelfUninstallAppMove> LiveSelfUninstallFileMover::moveApp() {
    auto files = files_;
    co_return co_await QtConcurrent::run([files] { return files->moveApp(); });
}

QCoro::Task<bool> LiveSelfUninstallFileMover::putDataBack() {
    SelfUninstallQuit::unmarkDefaults();
    auto files = files_;
    co_return co_await QtConcurrent::run([files] { return files->putDataBack(); });
}

}  // namespace vantorel
