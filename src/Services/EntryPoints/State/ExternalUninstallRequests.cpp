/*
 * Runs each request as a coroutine: handle numbers it, answer has decide run on a pool thread, and
 * show turns the decision into the uninstaller or an alert. Accepting the offer to add a folder
 * leads back to handle, so the same apps are resolved anew under a new number. The object may be
 * destroyed during a wait, so code that resumes checks a QPointer before touching it.
 */
#include "Services/EntryPoints/State/ExternalUninstallRequests.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "Utilities/Localization.h"

namespace vantorel {

namespace fs = std::filesystem;
using namespace ExternalUninstallRequest;

ExternalUninstallRequests::ExternalUninstallRequests(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

void ExternalUninstallRequests::handle(const std::vector<fs::path>& applications) {
    // The number rises before the work starts: with requests 1 and 2 under way latestRequest_ is
    // 2, and the decision on 1 is dropped whichever finishes first.
    answer(++latestRequest_, applications);
}

ExternalUninstallRequests::Decision ExternalUninstallRequests::decide(const Reading& reading,
                                                                      const std::vector<fs::path>& applications) {
    // The places are read once, so the roots, the home folder and the volumes used below come from
    // the same reading.
    const auto places = reading.places();
    const auto roots = AppFolders::roots(places);
    Decision decision{resolve(applications, roots, reading.kestroBundleIDs, places.home, reading.readInfo), false};
    if (const auto* outside = std::get_if<OutsideApplications>(&decision.outcome))
        decision.canAddFolder = canOfferToAdd(outside->folder, places.home, roots, places.volumes);
    return decision;
}

// The list is taken by value because it is used after the wait, when a caller's vector may be
// gone.
QCoro::Task<> ExternalUninstallRequests::answer(int request, std::vector<fs::path> applications) {
    QPointer<ExternalUninstallRequests> self(this);
    // Property lists and folder checks may touch slow disks: never on the
    // main thread.
    auto deciding = QtConcurrent::run([reading = Reading{parts_.places, parts_.kestroBundleIDs, parts_.readInfo},
                                       applications] { return decide(reading, applications); });
    const Decision decision = co_await deciding;
    // A newer request was made meanwhile: this one leaves no trace.
    if (!self || self->latestRequest_ != request) co_return;
    self->show(decision, applications);
}

void ExternalUninstallRequests::show(const Decision& decision, const std::vector<fs::path>& applications) {
    if (const auto* uninstall = std::get_if<Uninstall>(&decision.outcome)) {
        // The returned task is not awaited; a QCoro task starts at once and runs on after its
        // handle is dropped.
        parts_.showUninstaller(uninstall->appID, uninstall->name);
        return;
    }
    if (const auto* outside = std::get_if<OutsideApplications>(&decision.outcome); outside && decision.canAddFolder) {
        // The dereference relies on refusal giving a text for every outcome except Uninstall,
        // which has already returned above.
        offerToAddFolder(outside->folder, *refusal(decision.outcome), applications);
        return;
    }
    const auto shown = refusalWithoutAddingFolder(decision.outcome);
    if (shown) showRefusal(shown->title, shown->detail);
}

void ExternalUninstallRequests::offerToAddFolder(const std::string& folder, const Refusal& refusal,
                                                 std::vector<fs::path> applications) {
    QPointer<ExternalUninstallRequests> self(this);
    parts_.alerts({refusal.title, refusal.detail, {localized("Add Folder"), localized("Cancel")}},
                  [self, folder, applications = std::move(applications)](int button) {
                      // Button 0 is "Add Folder", the first label above; any other answer changes
                      // nothing.
                      if (self && button == 0) self->addFolderAndRetry(folder, applications);
                  });
}

QCoro::Task<> ExternalUninstallRequests::addFolderAndRetry(std::string folder, std::vector<fs::path> applications) {
    QPointer<ExternalUninstallRequests> self(this);
    auto adding = parts_.addFolder(fs::path(folder));
    const auto refused = co_await std::move(adding);
    if (!self) co_return;
    if (refused)
        self->showRefusal(refused->title, refused->detail);
    else
        // A new request: the app now resolves against the enlarged list.
        self->handle(applications);
}

void ExternalUninstallRequests::showRefusal(const std::string& title, const std::string& detail) {
    parts_.alerts({title, detail, {localized("OK")}}, [](int) {});
}

}  // namespace vantorel
