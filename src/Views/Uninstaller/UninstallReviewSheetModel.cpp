/*
 * Holds the review sheet's own copy of the store's uninstall plan and lets the user edit its ticks
 * before anything is carried out. takePlan() brings a plan in, the getters derive texts and lists
 * from the copy, and the toggles change it and emit planChanged so that the view reads them again.
 * The store sees the edited ticks only when confirm() hands over a plan. App, item and suite
 * arguments are positions in the lists last derived from that copy.
 */
#include "UninstallReviewSheetModel.h"

#include <QVariantMap>

#include "Services/Apps/LinuxApps.h"
#include "Services/Store/ScanFlows.h"
#include "UninstallReviewRules.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Uninstaller {

namespace {

QString reviewText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

UninstallReviewSheetModel::UninstallReviewSheetModel(QObject* parent) : QObject(parent) {}

// The plan is fetched straight away as well as on the signal, because the store may already hold
// one that will not be announced again.
void UninstallReviewSheetModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    disconnect(connection_);
    store_ = store;
    if (store_) connection_ = connect(store_, &KestroStore::uninstallPlanChanged, this, [this] { takePlan(); });
    emit storeChanged();
    takePlan();
}

// Compares plans by ID, so a repeated signal for the same plan does not overwrite ticks the user
// has changed. When the store has no plan, the copy is cleared and the getters return empty
// values.
void UninstallReviewSheetModel::takePlan() {
    // The temporary on the right makes the whole expression a value, and binding it to a const
    // reference keeps it alive to the end of the method.
    const auto& published = store_ ? store_->uninstallPlan() : std::optional<UninstallPlan>();
    // The user's ticks live in the copy until the plan itself changes.
    if (published && plan_ && published->id == plan_->id) return;
    show(published);
}

void UninstallReviewSheetModel::show(std::optional<UninstallPlan> plan) {
    plan_ = std::move(plan);
    emit planChanged();
}

QString UninstallReviewSheetModel::title() const {
    return plan_ ? reviewText(UninstallReview::titleText(*plan_)) : QString();
}

QString UninstallReviewSheetModel::intro() const {
    return plan_ ? reviewText(UninstallReview::introText(*plan_)) : QString();
}

// Builds the whole list anew on each read, in plan order, so the view's positions can be given
// back to toggleHeader() and toggleItem().
QVariantList UninstallReviewSheetModel::apps() const {
    QVariantList apps;
    if (!plan_) return apps;
    for (const auto& app : plan_->apps) {
        QVariantList items;
        for (const auto& item : app.items) {
            items.push_back(QVariantMap{
                {QStringLiteral("itemID"), reviewText(item.id())},
                {QStringLiteral("title"), reviewText(localized(item.safetyInfo.headline.str()))},
                {QStringLiteral("location"), reviewText(displayDirectoryPath(item.path))},
                {QStringLiteral("path"), reviewText(item.path.string())},
                {QStringLiteral("symbol"), reviewText(std::string(symbolName(item.category)))},
                {QStringLiteral("sizeText"), reviewText(formatBytes(item.sizeBytes))},
                {QStringLiteral("isSelected"), item.isSelected},
                {QStringLiteral("isToggleDisabled"), item.isKeptForOtherApp()},
                {QStringLiteral("keptNote"), reviewText(UninstallReview::keptNote(item))},
            });
        }
        QStringList notes;
        for (const auto& note : UninstallReview::appNotes(app)) notes.push_back(reviewText(note));
        apps.push_back(QVariantMap{
            {QStringLiteral("name"), reviewText(app.app.name)},
            {QStringLiteral("bundlePath"), reviewText(app.app.bundleURL.string())},
            {QStringLiteral("isHomebrew"), app.app.homebrewCask.has_value()},
            {QStringLiteral("ownershipNote"),
             reviewText(app.app.linuxInstall ? LinuxApps::ownershipNote(*app.app.linuxInstall) : std::string())},
            {QStringLiteral("quitsFirst"), app.quitsAppFirst()},
            {QStringLiteral("sizeText"), reviewText(formatBytes(app.selectedBytes()))},
            {QStringLiteral("headerState"), static_cast<int>(app.headerSelection())},
            {QStringLiteral("items"), items},
        });
    }
    return apps;
}

// The order is that of the plan's partialSuites(), which openUninstaller() asks for again to find
// the suite by position.
QVariantList UninstallReviewSheetModel::partialSuites() const {
    QVariantList suites;
    if (!plan_) return suites;
    for (const auto& suite : plan_->partialSuites()) {
        suites.push_back(QVariantMap{
            {QStringLiteral("text"), reviewText(UninstallReview::partialSuiteText(suite))},
            {QStringLiteral("openTitle"), reviewText(formatLocalized("Open %@", {suite.uninstallerName}))},
            {QStringLiteral("hasUninstaller"), !suite.uninstallerURL.empty()},
        });
    }
    return suites;
}

QString UninstallReviewSheetModel::sizeLine() const {
    return plan_ ? reviewText(UninstallReview::sizeLine(*plan_)) : QString();
}

int UninstallReviewSheetModel::selectedCount() const {
    return plan_ ? plan_->totalSelectedItems() : 0;
}

// An empty string stands for no second button.
QString UninstallReviewSheetModel::secondaryTitle() const {
    if (!plan_) return {};
    const auto title = UninstallReview::secondaryButtonTitle(*plan_);
    return title ? reviewText(*title) : QString();
}

QString UninstallReviewSheetModel::primaryTitle() const {
    return plan_ ? reviewText(UninstallReview::primaryButtonTitle(*plan_)) : QString();
}

// The app decides what the header click does to its items; the signal then has the sizes, counts
// and button titles read again.
void UninstallReviewSheetModel::toggleHeader(int app) {
    if (!plan_ || app < 0 || app >= static_cast<int>(plan_->apps.size())) return;
    plan_->apps[static_cast<std::size_t>(app)].toggleAllFromHeader();
    emit planChanged();
}

// Both positions are checked before use, app first, as the item list belongs to that app. An item
// kept for another app stays as it is.
void UninstallReviewSheetModel::toggleItem(int app, int item) {
    if (!plan_ || app < 0 || app >= static_cast<int>(plan_->apps.size())) return;
    auto& items = plan_->apps[static_cast<std::size_t>(app)].items;
    if (item < 0 || item >= static_cast<int>(items.size())) return;
    auto& chosen = items[static_cast<std::size_t>(item)];
    if (chosen.isKeptForOtherApp()) return;
    chosen.isSelected = !chosen.isSelected;
    emit planChanged();
}

// The local copy is not cleared here; it goes when the store reports that its plan has changed.
void UninstallReviewSheetModel::cancel() {
    if (store_) store_->dismissUninstallPlan();
}

// Does nothing without a ticked item. The flag is set on a separate copy, so plan_ stays as the
// user left it, and confirmed is emitted before the store is checked, so listeners get the plan
// even when no store is set.
void UninstallReviewSheetModel::confirm(bool throughHomebrew) {
    if (!plan_ || plan_->totalSelectedItems() == 0) return;
    auto handed = UninstallReview::removingThroughHomebrew(*plan_, throughHomebrew);
    emit confirmed(handed);
    if (!store_) return;
    // The flow captures this guarded pointer and the plan, not the model, so it does not depend on
    // the sheet still existing. The pointer turns null if the store is destroyed before the flow
    // checks it.
    QPointer<KestroStore> store(store_);
    // The coroutine reads its captures from the lambda object, which therefore has to live until
    // the flow has finished.
    startFlow([store, handed = std::move(handed)](RunningFlow&) -> QCoro::Task<> {
        if (store) co_await store->confirmUninstallPlan(handed);
    });
}

// Positions are checked against a freshly derived list, and the URL is copied out of it before the
// store is asked to open it.
void UninstallReviewSheetModel::openUninstaller(int suite) {
    if (!plan_) return;
    const auto suites = plan_->partialSuites();
    if (suite < 0 || suite >= static_cast<int>(suites.size())) return;
    const auto url = suites[static_cast<std::size_t>(suite)].uninstallerURL;
    if (store_) store_->openSuiteUninstaller(url);
}

}  // namespace vantorel::Uninstaller
