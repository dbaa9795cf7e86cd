/*
 * Turns the header actions computed for a tab into property maps for QML, and button presses back
 * into calls on the store or the uninstaller selection. No action is kept: the getters and press
 * methods compute them afresh from the tab, the store and the selection, so actionsChanged tells
 * the view to read again. The follower set up in setStore emits that signal when the store or its
 * two selections publish; the tab and selection setters emit it themselves. A safe clean takes two
 * steps: the primary press opens a confirmation, and confirmSafeClean or reviewCategory closes it
 * and acts.
 */
#include "Views/Window/PageHeaderActionBarModel.h"

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Window/WindowTexts.h"

namespace vantorel::window {

namespace {

// An empty map stands for a missing action. Because suffixBytes is 0 both for no suffix and for a
// zero-byte one, hasSuffix tells them apart; the cast to double matches the number type of
// JavaScript.
QVariantMap describe(const std::optional<PageHeaderAction>& action) {
    if (!action) return {};
    const auto title = QString::fromStdString(localized(action->title.toStdString()));
    QVariantMap map{
        {QStringLiteral("title"), title},
        {QStringLiteral("systemImage"), action->systemImage.value_or(QString())},
        {QStringLiteral("isBusy"), action->isBusy},
        {QStringLiteral("isCleaning"), action->isCleaning},
        {QStringLiteral("hasSuffix"), action->suffixBytes.has_value()},
        {QStringLiteral("suffixBytes"), static_cast<double>(action->suffixBytes.value_or(0))},
        {QStringLiteral("suffixText"),
         action->suffixBytes ? QString::fromStdString(formatBytes(*action->suffixBytes)) : QString()},
        {QStringLiteral("selectedCount"), action->selectedCount},
        {QStringLiteral("isDisabled"), action->isDisabled},
        {QStringLiteral("help"),
         action->help ? QString::fromStdString(localized(action->help->toStdString())) : QString()},
        {QStringLiteral("accessibilityTitle"),
         MorphingLabel::accessibilityTitle(title, action->suffixBytes, action->selectedCount)},
    };
    return map;
}

}  // namespace

PageHeaderActionBarModel::PageHeaderActionBarModel(QObject* parent)
    : QObject(parent),
      uninstaller_(std::make_shared<UninstallerSelection>()),
      refresh_([this] { emit actionsChanged(); }) {}

void PageHeaderActionBarModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    // Every published property, both selections and the gates may change a
    // title, a count or a busy state.
    if (store_)
        refresh_.follow({store_.data(), &store_->scanSelection(), &store_->largeFileSelection()});
    else
        refresh_.follow({});
    emit storeChanged();
    emit actionsChanged();
}

void PageHeaderActionBarModel::setTabKey(const QString& key) {
    // An unknown key leaves the current tab in place.
    if (const auto tab = tabFromKey(key)) setTab(*tab);
}

void PageHeaderActionBarModel::setTab(Tab tab) {
    if (tab_ == tab) return;
    tab_ = tab;
    // Cleared here as well as masked by the getter, so coming back to the overview does not reopen
    // an old confirmation.
    setIsConfirmingSafeClean(false);
    emit tabChanged();
    emit actionsChanged();
}

void PageHeaderActionBarModel::setUninstallerSelection(std::shared_ptr<UninstallerSelection> selection) {
    // uninstaller_ is never null, which actions() and press() rely on when they dereference it.
    uninstaller_ = selection ? std::move(selection) : std::make_shared<UninstallerSelection>();
    emit actionsChanged();
}

PageHeaderActions PageHeaderActionBarModel::actions() const {
    if (!store_) return {};
    return pageHeaderActions(tab_, *store_, *uninstaller_);
}

bool PageHeaderActionBarModel::showsLookDeeper() const {
    return store_ && showsBar() && window::showsLookDeeper(tab_, *store_);
}

QVariantMap PageHeaderActionBarModel::secondary() const {
    return describe(actions().secondary);
}

QVariantMap PageHeaderActionBarModel::primary() const {
    return describe(actions().primary);
}

void PageHeaderActionBarModel::setIsConfirmingSafeClean(bool confirming) {
    if (isConfirmingSafeClean_ == confirming) return;
    isConfirmingSafeClean_ = confirming;
    emit isConfirmingSafeCleanChanged();
}

void PageHeaderActionBarModel::pressSecondary() {
    press(actions().secondary);
}

void PageHeaderActionBarModel::pressPrimary() {
    press(actions().primary);
}

bool PageHeaderActionBarModel::pressSecondaryShortcut() {
    const auto current = actions();
    // showsBar() is true only with both actions set, so reading secondary is valid after it. The
    // false result tells the caller that nothing was pressed.
    if (!current.showsBar() || current.secondary->isDisabled) return false;
    press(current.secondary);
    return true;
}

void PageHeaderActionBarModel::press(const std::optional<PageHeaderAction>& action) {
    using Press = PageHeaderAction::Press;
    // A press can arrive after the button's state changed, so the freshly computed action is
    // checked again here.
    if (!store_ || !action || action->isDisabled) return;
    KestroStore& store = *store_;
    switch (action->press) {
    case Press::nothing:
        break;
    case Press::stopOrScanEverything:
        if (store.scanQueue().isRunningCategoryScan())
            store.stopScans();
        else
            store.scanEverything();
        break;
    case Press::scanCachesAndDevTools:
        store.requestScan({ScanStep::cachesAndDevTools});
        break;
    case Press::scanLargeFiles:
        store.requestScan({ScanStep::largeFiles});
        break;
    case Press::scanUninstaller:
        // The same three steps whose running and queued states decide the Rescan button's look.
        store.requestScan({ScanStep::apps, ScanStep::leftovers, ScanStep::commandLineTools});
        break;
    case Press::confirmSafeClean:
        setIsConfirmingSafeClean(true);
        break;
    case Press::showDeletionSheet:
        store.setShowDeletionSheet(true);
        break;
    case Press::showLargeFileDeletionSheet:
        // Repeats the check on the list behind the button's count, so no sheet opens for an empty
        // selection.
        if (!store.selectedTrashableLargeFiles().empty()) store.setShowLargeFileDeletionSheet(true);
        break;
    case Press::uninstallSelectedApps:
        uninstaller_->requestUninstallSelectedApps(store);
        break;
    case Press::removeOrphans:
        uninstaller_->requestOrphanCleanup(store);
        break;
    case Press::removeCommandLineTools:
        uninstaller_->requestCommandLineToolRemoval(store);
        break;
    }
}

void PageHeaderActionBarModel::confirmSafeClean(bool reduceMotion) {
    setIsConfirmingSafeClean(false);
    // The cleanup runs as the store's own task; nothing waits for it here.
    if (store_) (void)store_->cleanSafeItemsFromOverview(reduceMotion);
}

void PageHeaderActionBarModel::reviewCategory(const QString& category) {
    setIsConfirmingSafeClean(false);
    // A category name that does not parse still closes the confirmation but opens nothing.
    const auto parsed = overviewCategoryFromRawValue(category.toStdString());
    if (store_ && parsed) store_->openFromOverview(*parsed);
}

}  // namespace vantorel::window
