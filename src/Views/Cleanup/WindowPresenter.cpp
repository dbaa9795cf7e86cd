/*
 * Works out which sheet, alert or overlay the main window shows by reading the store's state
 * afresh whenever a property is asked for. Store signals lead to refreshPresentation for sheets
 * and alerts or to refreshOverlays for the session layers, and each ends by emitting the signal
 * that makes the views read again. Buttons look up what is active at that moment and call the
 * matching store operation through the driver tables. The presenter itself keeps the receipt, the
 * id of the last report it saw, and the controllers of the running sessions.
 */
#include "WindowPresenter.h"

#include <QTimer>

#include "Platform/UserDefaults.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/Localization.h"
#include "Views/Celebration/CelebrationServices.h"
#include "Views/Window/ContentViewModel.h"
#include "Utilities/State/QtText.h"

namespace vantorel::Cleanup {

namespace {

// The sheets the store drives, in the order they are attached: the first
// one due is the one presented. Screens that belong to other features show
// a plain sheet with one button that closes them through the store.
struct SheetDriver {
    // The key that activeSheet returns and sheetNamed looks up. Some keys are also compared as
    // literals further down, so a renamed key has to change there too.
    const char* name;
    const char* title;
    bool (*isDue)(const KestroStore&);
    // Called without a null check by dismissActiveSheet, so each row must supply one.
    void (KestroStore::*dismiss)();
};

// Row order is priority. If "lookDeeper" and "deletion" are both due, activeSheet returns
// "lookDeeper", and "deletion" follows once the first is no longer due. A new row also needs its
// change signal in connectStore, or the sheet would wait for some unrelated refresh.
const SheetDriver sheetDrivers[] = {
    {"lookDeeper", "Let Brisklet look deeper", [](const KestroStore& s) { return s.isLookDeeperPresented(); },
     &KestroStore::dismissLookDeeper},
    {"deletion", "", [](const KestroStore& s) { return s.showDeletionSheet(); }, &KestroStore::dismissDeletionSheet},
    {"largeFileDeletion", "Move selected files to Trash?",
     [](const KestroStore& s) { return s.showLargeFileDeletionSheet(); }, &KestroStore::dismissLargeFileDeletionSheet},
    {"removeDownload", "Keep Only in iCloud",
     [](const KestroStore& s) { return s.pendingRemoveDownload().has_value(); }, &KestroStore::dismissRemoveDownloads},
    {"removeDownloadResult", "Kept only in iCloud",
     [](const KestroStore& s) { return s.removeDownloadResult().has_value(); },
     &KestroStore::dismissRemoveDownloadResult},
    {"duplicateCleanup", "Delete extra copies",
     [](const KestroStore& s) { return s.pendingDuplicateCleanup().has_value(); },
     &KestroStore::dismissDuplicateCleanup},
    {"uninstallReview", "Uninstall selected apps?", [](const KestroStore& s) { return s.uninstallPlan().has_value(); },
     &KestroStore::dismissUninstallPlan},
    {"orphanReview", "Remove leftovers?", [](const KestroStore& s) { return s.orphanCleanupPlan().has_value(); },
     &KestroStore::cancelOrphanCleanup},
    {"commandLineToolReview", "Remove command-line tools?",
     [](const KestroStore& s) { return s.commandLineToolRemovalPlan().has_value(); },
     &KestroStore::closeCommandLineToolRemoval},
    {"removedAppLeftovers", "Leftovers of removed apps",
     [](const KestroStore& s) { return s.removedAppLeftoverPlan().has_value(); },
     &KestroStore::cancelRemovedAppLeftovers},
    {"selfUninstall", "Uninstall Brisklet", [](const KestroStore& s) { return s.selfUninstall() != nullptr; },
     &KestroStore::dismissSelfUninstall},
};

// These two sheets are not driven by the store, so they have no row in the table. sheetNamed
// returns null for them, and dismissActiveSheet handles them by name.
constexpr const char* ramToolsSheet = "ramTools";
constexpr const char* receiptSheet = "receipt";

// The confirmation alerts of a cleanup and the error alert, in the order
// they are attached.
struct AlertDriver {
    const char* name;
    const char* title;
    const char* cancelTitle;  // none: the alert has only its one button
    const char* confirmTitle;
    bool (*isDue)(const KestroStore&);
    // Null here or in confirm means that the button clears the error message instead.
    void (KestroStore::*cancel)();
    void (KestroStore::*confirm)();
};

// Stands outside the table because the setter takes an argument, which the table's member pointers
// can't carry.
void clearError(KestroStore& store) {
    store.setErrorMessage(std::nullopt);
}

// Row order is priority here as well: with "highRisk" and "error" both due, the error waits until
// the confirmation is answered.
const AlertDriver alertDrivers[] = {
    {"missingLockfile", "Missing reinstall instructions", "Cancel", "Delete anyway",
     [](const KestroStore& s) { return s.showMissingLockfileFriction(); }, &KestroStore::cancelDeletionFrictionFlow,
     &KestroStore::acknowledgeMissingLockfileRisk},
    {"uncommittedGit", "You have unsaved code changes nearby", "Pause", "Clean anyway",
     [](const KestroStore& s) { return s.showUncommittedGitFriction(); }, &KestroStore::cancelDeletionFrictionFlow,
     &KestroStore::acknowledgeUncommittedGitRisk},
    {"highRisk", "Clean items marked Not Sure?", "Cancel", "Clean anyway",
     [](const KestroStore& s) { return s.showHighRiskDeletionSecondConfirm(); },
     &KestroStore::cancelHighRiskDeletionSecondStep, &KestroStore::confirmHighRiskDeletionSecondStep},
    {"error", "Something went wrong", nullptr, "OK", [](const KestroStore& s) { return s.errorMessage().has_value(); },
     nullptr, nullptr},
};

// Returns null for a name without a row, including the empty name activeSheet gives when nothing
// is due, so callers have to check.
const SheetDriver* sheetNamed(const QString& name) {
    for (const auto& driver : sheetDrivers)
        if (name == QLatin1String(driver.name)) return &driver;
    return nullptr;
}

const AlertDriver* alertNamed(const QString& name) {
    for (const auto& driver : alertDrivers)
        if (name == QLatin1String(driver.name)) return &driver;
    return nullptr;
}

// A controller stays a little after its session leaves, so its layer can
// fade out showing the result it had.
constexpr int controllerLingerMilliseconds = 1000;

}  // namespace

WindowPresenter::WindowPresenter(QObject* parent)
    : QObject(parent), scheduler_([](int milliseconds, QObject* context, std::function<void()> action) {
          // The context object ties the timer to its receiver: if that object is destroyed before
          // the delay is over, the action is not run.
          QTimer::singleShot(milliseconds, context, std::move(action));
      }) {}

WindowPresenter::~WindowPresenter() {
    // The base class would cut these connections too, but only after this class's members are
    // destroyed. A store signal arriving in between would run a handler on dead members.
    for (const auto& connection : connections_) disconnect(connection);
}

void WindowPresenter::setStore(KestroStore* store) {
    // Setting the same store again changes nothing, so lastReportID_ is not reset and the views
    // get no needless signals.
    if (store_ == store) return;
    store_ = store;
    largeFileDeletionSheet_.setStore(store);
    duplicateCleanupSheet_.setStore(store);
    removeDownloadSheets_.setStore(store);
    // Connecting comes before the refreshes, so a store change that they set off is not missed.
    connectStore();
    emit storeChanged();
    refreshPresentation();
    refreshOverlays();
}

QObject* WindowPresenter::storeObject() const {
    return store_.data();
}

void WindowPresenter::setStoreObject(QObject* store) {
    // An object of another type casts to null and so counts as having no store.
    setStore(qobject_cast<KestroStore*>(store));
}

void WindowPresenter::setDiskStore(QObject* diskStore) {
    diskStore_ = diskStore;
    emit storeChanged();
}

void WindowPresenter::setIsLifecycleActive(bool active) {
    if (isLifecycleActive_ == active) return;
    isLifecycleActive_ = active;
    // Both refreshes are needed: the flag's property notifies through presentationChanged, and the
    // flag is also one of the overlay inputs.
    refreshPresentation();
    refreshOverlays();
}

void WindowPresenter::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    // No refresh is needed, as the choice of sheet does not depend on this flag and default-made
    // controllers read it when they need it.
    emit presentationChanged();
}

void WindowPresenter::setContentModel(window::ContentViewModel* model) {
    if (contentModel_ == model) return;
    // Without this the former model would keep triggering refreshes. On the first call the
    // connection is still empty, and disconnecting it does nothing.
    disconnect(contentConnection_);
    contentModel_ = model;
    // The content's navigation changes often; only the flag matters here.
    if (model)
        contentConnection_ = connect(model, &window::ContentViewModel::navigationChanged, this, [this] {
            // Compares with the flag as last presented. Moving between pages with the flag false
            // both times does nothing, while a change from false to true refreshes once and
            // updates showsRAMTools_.
            if (contentModel_ && contentModel_->showsRAMTools() != showsRAMTools_) refreshPresentation();
        });
    emit storeChanged();
    refreshPresentation();
}

window::ContentViewModel* WindowPresenter::contentModel() const {
    return contentModel_.data();
}

QObject* WindowPresenter::contentModelObject() const {
    return contentModel_.data();
}

void WindowPresenter::setContentModelObject(QObject* model) {
    setContentModel(qobject_cast<window::ContentViewModel*>(model));
}

void WindowPresenter::connectStore() {
    // Runs before the null check, so that taking the store away also ends its connections.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    if (!store_) return;
    const auto presentation = [this] { refreshPresentation(); };
    const auto overlays = [this] { refreshOverlays(); };
    auto* s = store_.data();
    // One signal for each value that the two driver tables test. They can share a loop because the
    // signals have the same signature.
    for (auto signal : {&KestroStore::isLookDeeperPresentedChanged, &KestroStore::showDeletionSheetChanged,
                        &KestroStore::showLargeFileDeletionSheetChanged, &KestroStore::pendingRemoveDownloadChanged,
                        &KestroStore::removeDownloadResultChanged, &KestroStore::pendingDuplicateCleanupChanged,
                        &KestroStore::uninstallPlanChanged, &KestroStore::orphanCleanupPlanChanged,
                        &KestroStore::commandLineToolRemovalPlanChanged, &KestroStore::removedAppLeftoverPlanChanged,
                        &KestroStore::selfUninstallChanged, &KestroStore::showMissingLockfileFrictionChanged,
                        &KestroStore::showUncommittedGitFrictionChanged,
                        &KestroStore::showHighRiskDeletionSecondConfirmChanged, &KestroStore::errorMessageChanged})
        connections_.push_back(connect(s, signal, this, presentation));
    for (auto signal : {&KestroStore::isDeletingChanged, &KestroStore::manualDeletionSessionChanged,
                        &KestroStore::interactiveSafeCleanupSessionChanged,
                        &KestroStore::onboardingCelebrationMovedToTrashBytesChanged})
        connections_.push_back(connect(s, signal, this, overlays));
    // The session's phase decides whether a removal has its own overlay.
    connections_.push_back(connect(s, &KestroStore::gatesChanged, this, overlays));
    connections_.push_back(
        connect(s, &KestroStore::lastDeletionReportChanged, this, [this] { lastDeletionReportChanged(); }));
    // A report that exists when the store is attached counts as already seen, so only a later one
    // can open a receipt.
    lastReportID_ = s->lastDeletionReport() ? std::optional(s->lastDeletionReport()->id) : std::nullopt;
}

// ---- Sheets and alerts ---------------------------------------------------------

QString WindowPresenter::activeSheet() const {
    // Store sheets come first, then the memory tools, then the receipt. A receipt made while a
    // store sheet is due is not lost: receipt_ stays set and is presented when nothing ahead of it
    // is due.
    if (store_)
        for (const auto& driver : sheetDrivers)
            if (driver.isDue(*store_)) return QLatin1String(driver.name);
    if (contentModel_ && contentModel_->showsRAMTools()) return QLatin1String(ramToolsSheet);
    if (receipt_) return QLatin1String(receiptSheet);
    return {};
}

QString WindowPresenter::activeSheetTitle() const {
    const auto name = activeSheet();
    const auto* driver = sheetNamed(name);
    return driver ? qtText(localized(driver->title)) : QString();
}

QString WindowPresenter::activeAlert() const {
    // Alerts wait for sheets. An error set while "deletion" is up gives an empty name here, and
    // "error" is returned once no sheet is active.
    if (!store_ || !activeSheet().isEmpty()) return {};
    for (const auto& driver : alertDrivers)
        if (driver.isDue(*store_)) return QLatin1String(driver.name);
    return {};
}

QString WindowPresenter::alertTitle() const {
    const auto* driver = alertNamed(activeAlert());
    return driver ? qtText(localized(driver->title)) : QString();
}

QString WindowPresenter::alertMessage() const {
    const auto name = activeAlert();
    if (name == QLatin1String("missingLockfile"))
        return qtText(localized(
            "We could not find the file that tells us how to reinstall this folder. Deleting is probably fine, but "
            "when you reinstall later it might download slightly different versions than before."));
    // A non-empty alert name implies a store, since activeAlert returns early without one. That is
    // why store_ is used unchecked here.
    if (name == QLatin1String("uncommittedGit")) return qtText(store_->uncommittedGitFrictionMessage());
    if (name == QLatin1String("highRisk")) return qtText(store_->highRiskDeletionSecondConfirmMessage());
    if (name == QLatin1String("error")) return qtText(store_->errorMessage().value_or(std::string()));
    return {};
}

QString WindowPresenter::alertCancelTitle() const {
    const auto* driver = alertNamed(activeAlert());
    // The error alert has no cancel title and yields an empty string, which is how the views can
    // tell that it has a single button.
    return driver && driver->cancelTitle ? qtText(localized(driver->cancelTitle)) : QString();
}

QString WindowPresenter::alertConfirmTitle() const {
    const auto* driver = alertNamed(activeAlert());
    return driver ? qtText(localized(driver->confirmTitle)) : QString();
}

void WindowPresenter::refreshPresentation() {
    const auto sheet = activeSheet();
    // The sheet's content is built as it opens, from the values of that moment.
    if (sheet == QLatin1String("deletion") && shownSheet_ != sheet && store_) {
        // Reached only when "deletion" becomes the active sheet, so refreshes while it stays open
        // leave its list alone even if the store's candidates change.
        auto candidates = store_->deletionCandidatesForSheet();
        // The permanent ids and the icons are both derived from the candidates, so they must be
        // computed before the candidates are moved into the confirmation below.
        auto permanent = store_->permanentlyDeletedCandidateIDs(candidates);
        auto icons = cardIconSources(candidates, store_->cacheItems(), store_->devTools());
        deletionSheet_.show(DeletionConfirmation(std::move(candidates), std::move(permanent)), std::move(icons));
    }
    // Remembering other sheets and the empty name too is what makes the next opening build again:
    // "deletion", then nothing, then "deletion" builds the content twice.
    shownSheet_ = sheet;
    showsRAMTools_ = contentModel_ && contentModel_->showsRAMTools();
    // Emitted even when the sheet is the same, because alerts, receipt texts and the lifecycle
    // flag share this signal.
    emit presentationChanged();
}

void WindowPresenter::confirmDeletion() {
    // A click that arrives after the sheet has left, or while another one is in front, must not
    // start a deletion.
    if (store_ && activeSheet() == QLatin1String("deletion")) store_->userConfirmedDeletionFromPrimarySheet();
}

void WindowPresenter::cancelDeletion() {
    if (store_) store_->dismissDeletionSheet();
}

void WindowPresenter::confirmLargeFileDeletion() {
    if (activeSheet() == QLatin1String("largeFileDeletion")) largeFileDeletionSheet_.confirm();
}

void WindowPresenter::cancelLargeFileDeletion() {
    largeFileDeletionSheet_.cancel();
}

void WindowPresenter::confirmAlert() {
    // A driver is found only when activeAlert had a store to ask, so the calls below can
    // dereference store_.
    const auto* driver = alertNamed(activeAlert());
    if (!driver) return;
    if (driver->confirm)
        (store_->*(driver->confirm))();
    else
        clearError(*store_);
}

void WindowPresenter::cancelAlert() {
    const auto* driver = alertNamed(activeAlert());
    if (!driver) return;
    if (driver->cancel)
        (store_->*(driver->cancel))();
    else
        clearError(*store_);
}

void WindowPresenter::dismissActiveSheet() {
    const auto name = activeSheet();
    // This name is returned only while contentModel_ is set, so the pointer needs no check.
    if (name == QLatin1String(ramToolsSheet)) {
        contentModel_->setShowsRAMTools(false);
        return;
    }
    if (name == QLatin1String(receiptSheet)) {
        finishReceipt();
        return;
    }
    if (const auto* driver = sheetNamed(name); driver && store_) (store_->*(driver->dismiss))();
}

// ---- Receipt -----------------------------------------------------------------

void WindowPresenter::lastDeletionReportChanged() {
    const auto& report = store_->lastDeletionReport();
    std::optional<std::string> id = report ? std::optional(report->id) : std::nullopt;
    // The signal can come again for a report already handled. With "A" remembered, another "A"
    // stops here, while "B" goes on to make a receipt.
    if (id == lastReportID_) return;
    // Stored before the exits below, so that a report passed over now does not bring up a receipt
    // at a later signal.
    lastReportID_ = id;
    // The command-line tools sheet tells each tool's outcome itself and is
    // closed with its own Done: a receipt after it would tell it twice.
    if (store_->commandLineToolRemovalPlan()) return;
    auto receipt = CleanupReceipt::forReport(
        report, {isLifecycleActive_, store_->manualDeletionSession() != nullptr,
                 store_->interactiveSafeCleanupSession() != nullptr, store_->onboardingCelebrationMovedToTrashBytes()});
    // With no receipt for this report, an earlier one that is still open stays as it is.
    if (!receipt) return;
    receipt_ = std::move(receipt);
    refreshPresentation();
}

void WindowPresenter::finishReceipt() {
    // A second call finds no receipt and emits nothing.
    if (!receipt_) return;
    receipt_.reset();
    refreshPresentation();
}

QString WindowPresenter::receiptID() const {
    return receipt_ ? qtText(receipt_->id) : QString();
}

QString WindowPresenter::receiptHeading() const {
    return qtText(CleanupReceipt::heading());
}

QStringList WindowPresenter::receiptLines() const {
    // Runs parallel to receiptLineKinds: both walk the same lines in the same order, so entry n of
    // one belongs to entry n of the other.
    QStringList lines;
    if (receipt_)
        for (const auto& line : receipt_->lines()) lines << qtText(line.text);
    return lines;
}

QStringList WindowPresenter::receiptLineKinds() const {
    // Indexed by the numeric value of the line's kind, so value 2 gives "removed". The names must
    // keep the order of that enum and cover each of its values, or the index would pick a wrong
    // name or run past the end.
    static const char* const names[] = {"movedBytes", "movedCount", "removed", "failed", "skipped"};
    QStringList kinds;
    if (receipt_)
        for (const auto& line : receipt_->lines()) kinds << QLatin1String(names[static_cast<int>(line.kind)]);
    return kinds;
}

// ---- Overlays ----------------------------------------------------------------

CompletionOverlays::Inputs WindowPresenter::overlayInputs() const {
    if (!store_) return {.isLifecycleActive = isLifecycleActive_};
    // Filled by position, in the order in which Inputs declares its fields. Swapping two of the
    // bools would still compile and show the wrong layers.
    return {store_->isDeleting(),
            store_->isManualCleaningInProgress(),
            store_->interactiveSafeCleanupSession() != nullptr,
            store_->manualDeletionSession() != nullptr,
            store_->onboardingCelebrationMovedToTrashBytes(),
            isLifecycleActive_};
}

bool WindowPresenter::showsRemovalBadge() const {
    return CompletionOverlays::showsRemovalBadge(overlayInputs());
}

QString WindowPresenter::removalBadgeTitle() const {
    return qtText(CompletionOverlays::removalBadgeTitle());
}

namespace {

bool hasLayer(const std::vector<CompletionOverlays::LayerEntry>& layers, CompletionOverlays::Layer layer) {
    return std::any_of(layers.begin(), layers.end(), [layer](const auto& entry) { return entry.layer == layer; });
}

}  // namespace

CelebrationController* WindowPresenter::safeCleanupCelebration() const {
    // Having a controller is not enough to show it: it is handed out only while its layer is
    // listed. Otherwise the views get null and the controller is kept.
    const auto layers = CompletionOverlays::layers(overlayInputs());
    return hasLayer(layers, CompletionOverlays::Layer::safeCleanupCelebration) ? safeCleanupController_.data()
                                                                               : nullptr;
}

CelebrationController* WindowPresenter::cleanupSummary() const {
    const auto layers = CompletionOverlays::layers(overlayInputs());
    return hasLayer(layers, CompletionOverlays::Layer::cleanupSummary) ? summaryController_.data() : nullptr;
}

bool WindowPresenter::showsOnboardingCelebration() const {
    return hasLayer(CompletionOverlays::layers(overlayInputs()), CompletionOverlays::Layer::onboardingCelebration);
}

qint64 WindowPresenter::onboardingCelebrationBytes() const {
    // Zero stands both for no store and for no value, so showsOnboardingCelebration is what tells
    // whether there is anything to show.
    return store_ ? store_->onboardingCelebrationMovedToTrashBytes().value_or(0) : 0;
}

int WindowPresenter::sessionChangeMilliseconds() const {
    return CompletionOverlays::sessionChangeAnimationMilliseconds(reduceMotion_);
}

CelebrationController* WindowPresenter::makeController(const std::shared_ptr<DeletionSession>& session) {
    // An injected factory replaces all the options below and gets the presenter as parent. The
    // presenter holds controllers only through QPointer, so it is the parent that owns them.
    if (controllerFactory_) return controllerFactory_(session, this);
    CelebrationController::Options options;
    options.doneTitle = qtText(localized("Done"));
    options.allowsSupportNudge = true;
    // Reads the flag at the time of the call, so a change reaches controllers that already exist.
    // The QPointer covers a call made after the presenter is gone.
    options.reduceMotion = [self = QPointer<WindowPresenter>(this)] { return self && self->reduceMotion_; };
    return new CelebrationController(session, std::move(options), storeCelebrationServices(*store_),
                                     systemCelebrationTimeline(), this);
}

void WindowPresenter::refreshOverlays() {
    // Brings one slot's controller in line with the store's session. Going from session A to B
    // schedules A's controller for deletion after 1000 ms, empties the slot and makes a controller
    // for B. Going from A to none does only the first two.
    const auto follow = [this](std::shared_ptr<DeletionSession>& held, QPointer<CelebrationController>& controller,
                               const std::shared_ptr<DeletionSession>& current, void (WindowPresenter::*done)()) {
        // Sessions are compared by identity. Many signals lead here without a change of session,
        // and rebuilding each time would start a running celebration over.
        if (held == current) return;
        held = current;
        if (controller) {
            // Let the leaving layer finish its fade before its controller goes.
            auto leaving = controller;
            // The leaving controller is its own timer context, so the action is dropped if it is
            // deleted sooner. The check inside also covers a replaced scheduler that ignores the
            // context.
            scheduler_(controllerLingerMilliseconds, leaving.data(), [leaving] {
                if (leaving) leaving->deleteLater();
            });
            // Emptied at once, so the getters no longer return the old controller. It lives on
            // through its parent until the delay ends.
            controller.clear();
        }
        if (!current) return;
        controller = makeController(current);
        connect(controller.data(), &CelebrationController::doneRequested, this, done);
    };
    if (store_) {
        follow(safeCleanupSession_, safeCleanupController_, store_->interactiveSafeCleanupSession(),
               &WindowPresenter::completeInteractiveSafeCleanupCelebration);
        follow(summarySession_, summaryController_, store_->manualDeletionSession(),
               &WindowPresenter::completeDeletionSummary);
    }
    emit overlaysChanged();
}

void WindowPresenter::refreshDisk(bool animated) {
    // Called by name because the disk store is known only as a QObject. It needs an invokable
    // refresh that takes a bool.
    if (diskStore_) QMetaObject::invokeMethod(diskStore_.data(), "refresh", Q_ARG(bool, animated));
}

void WindowPresenter::completeSession(void (KestroStore::*dismiss)()) {
    if (!store_) return;
    const auto timing = CompletionOverlays::sessionDismissTiming(reduceMotion_);
    (store_.data()->*dismiss)();
    // Without a delay there is no leaving layer to wait for, so the figures change at once and
    // unanimated.
    if (timing.refreshDelayMilliseconds == 0) {
        refreshDisk(false);
        return;
    }
    // The disk figures move once the layer has left, so the change is seen.
    QPointer<QObject> disk = diskStore_;
    // Holds the disk store of this moment, so replacing diskStore_ during the delay does not
    // redirect the refresh. Without a disk store the presenter serves as context and the action
    // does nothing.
    scheduler_(timing.refreshDelayMilliseconds, disk ? disk.data() : this, [disk] {
        if (disk) QMetaObject::invokeMethod(disk.data(), "refresh", Q_ARG(bool, true));
    });
}

void WindowPresenter::completeDeletionSummary() {
    completeSession(&KestroStore::dismissManualDeletionSession);
}

void WindowPresenter::completeInteractiveSafeCleanupCelebration() {
    completeSession(&KestroStore::dismissInteractiveSafeCleanupCelebration);
}

void WindowPresenter::completeOnboardingCelebration() {
    if (!store_) return;
    // The saved flag is cleared before the store's value, so handlers that react to the value
    // already find the flag false.
    store_->defaults()->set("onboarding.pendingCelebration", false);
    store_->setOnboardingCelebrationMovedToTrashBytes(std::nullopt);
    refreshDisk(false);
}

}  // namespace vantorel::Cleanup
