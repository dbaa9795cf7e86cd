/*
 * Builds the self-uninstaller in one of two forms: under a test host it gets no part controls and
 * an inert mover, otherwise live controls, with a mover and a search for other copies that both
 * work from the same places.
 */
#include "Services/SelfUninstall/SelfUninstallFiles.h"
#include "Services/SelfUninstall/State/InertSelfUninstallFileMover.h"
#include "Services/SelfUninstall/State/LiveSelfUninstallFileMover.h"
#include "Services/SelfUninstall/State/SelfUninstallParts.h"
#include "Services/SelfUninstall/State/SelfUninstaller.h"
#include "Utilities/TestHost.h"

namespace vantorel {

namespace {

// Takes its arguments by value: the frame must not reach into the closure
// that started it.
QCoro::Task<SelfUninstaller::Paths> findOtherCopies(std::filesystem::path bundle, std::string identifier) {
    co_return SelfUninstallPolicy::otherCopies(bundle, identifier);
}

}  // namespace

std::shared_ptr<SelfUninstaller> SelfUninstaller::live(std::function<void(bool)> setRunning) {
    // No finder is passed in this branch, so `otherCopies` stays empty and the live places are not
    // looked up.
    if (TestHost::isActive())
        return std::make_shared<SelfUninstaller>(PartControls{}, std::make_shared<InertSelfUninstallFileMover>(),
                                                 std::move(setRunning));
    auto files = std::make_shared<SelfUninstallFiles>(SelfUninstallPlaces::live());
    // A copy, because the closure below runs after this function has returned.
    const auto places = files->places();
    return std::make_shared<SelfUninstaller>(
        SelfUninstallOwners::live().controls(AppTimers::live()), std::make_shared<LiveSelfUninstallFileMover>(files),
        std::move(setRunning), [places] { return findOtherCopies(places.bundle, places.bundleIdentifier); });
}

}  // namespace vantorel
