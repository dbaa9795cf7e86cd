/*
 * Turns the state of the store's self-uninstaller into what the sheet draws (hero, rows, footer
 * buttons) and turns button presses back into its operations. A change of the store's presentation
 * goes through followPresentation, which swaps the held self-uninstaller and reconnects its
 * signals. Those signals and the store's gate changes end in refresh, which rebuilds the three
 * list models and then announces the screen. Presses come in through trigger, which accepts just
 * the buttons those lists hold enabled at that moment, so a press is judged against the last
 * refresh. Calls to the desktop go through the replaceable SheetServices.
 */
#include "SelfUninstallSheetModel.h"

#include "Views/Onboarding/FullDiskAccessSettings.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QUrl>
#include <algorithm>

#include "Services/SelfUninstall/SelfUninstallPolicy.h"
#include "Services/SelfUninstall/State/SelfUninstallQuitting.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/Localization.h"
#include "Utilities/State/DesktopLauncher.h"
#include "Views/Kit/ControlVariants.h"
#include "Utilities/State/QtText.h"

namespace vantorel::SelfUninstallView {

namespace {

using PhaseKind = SelfUninstaller::PhaseKind;
using kit::ButtonRole;

// ---- Rows ----------------------------------------------------------------------

std::string rowIDOf(const StepKind& kind) {
    // The "part." prefix keeps a part's id from ever equalling "data" or "app". The id depends on
    // the kind alone, so a part has the same id on the confirm screen as in the steps of the run.
    switch (kind.kind) {
    case StepKind::Kind::part:
        return "part." + std::string(rawValue(kind.part));
    case StepKind::Kind::data:
        return "data";
    case StepKind::Kind::app:
        break;
    }
    return "app";
}

// A part listed before the run has no step yet: the empty state gives it no status mark and an
// empty state name, unlike a pending step, whose name is "pending".
FactRow partRow(SelfUninstallPart part) {
    const auto kind = StepKind::ofPart(part);
    return {rowIDOf(kind), symbol(kind), title(kind), std::nullopt, {}, false};
}

// Detail and fix are filled for a failed step alone. A failed "Admin helper" gets "Still in Login
// Items" and the button; a failed "Finder right-click item" gets its detail but no button, because
// its table entry isn't listed there.
FactRow stepRow(const SelfUninstaller::Step& step, bool dataIsSplit) {
    FactRow row{rowIDOf(step.kind), symbol(step.kind), title(step.kind), step.state, {}, false};
    if (step.state == StepState::failed) {
        row.detail = failedDetail(step.kind, dataIsSplit);
        row.hasFix = isListedInLoginItems(step.kind);
    }
    return row;
}

// ---- Hero ----------------------------------------------------------------------

struct Hero {
    HeroIcon icon = HeroIcon::app;
    std::string title;
    std::string subtitle;
};

// Built afresh from the current phase at each call, so nothing has to be kept in step with the
// model. couldNotMove leaves the switch and is answered by the last return, the one place that
// reads the phase's problem.
Hero heroOf(const SelfUninstaller& model) {
    switch (model.phase().kind) {
    case PhaseKind::reading:
        return {HeroIcon::app, localized("Uninstall Brisklet?"), {}};
    case PhaseKind::confirm:
        return {HeroIcon::app, localized("Uninstall Brisklet?"),
                model.partsOn().empty() ? localized("Moves Brisklet to the Trash.")
                                        : localized("Turns these off, then moves Brisklet to the Trash.")};
    case PhaseKind::working:
        return {HeroIcon::app, localized("Uninstalling Brisklet"), {}};
    case PhaseKind::stepFailed:
        return {HeroIcon::failed, failureTitle(model.failedSteps()), localized("Brisklet wasn\u2019t moved.")};
    case PhaseKind::done:
        return {HeroIcon::done, localized("Brisklet is in the Trash"),
                model.movedData() ? localized("Settings and history too.") : std::string()};
    case PhaseKind::couldNotMove:
        break;
    }
    return {HeroIcon::warning, localized("Move Brisklet to the Trash yourself"), reason(model.phase().problem)};
}

// ---- Buttons -------------------------------------------------------------------

SheetButton button(const char* action, const char* title, ButtonRole::Value role, bool isDefault = false) {
    // The title is the untranslated text, since localized runs here; passing a translated one
    // would look it up twice. Buttons start enabled and without the Escape mark, and callers
    // change those two fields afterwards.
    return {action, localized(title), role, isDefault, false, true};
}

SheetButton cancelButton() {
    auto cancel = button("cancel", "Cancel", ButtonRole::Secondary);
    cancel.isCancel = true;
    return cancel;
}

// Uninstall Anyway is offered when the data is already split (nothing of it
// can be put back any more) or when the data is not among the failures.
bool offersUninstallAnyway(const SelfUninstaller& model) {
    // With only the data failed, this is false while the data is whole and true once it is split.
    // With only a part failed, it is true either way.
    const auto failed = model.failedSteps();
    const bool dataFailed = std::any_of(failed.begin(), failed.end(),
                                        [](const auto& step) { return step.kind.kind == StepKind::Kind::data; });
    return model.dataIsSplit() || !dataFailed;
}

// The last character of "Stopping…" is one ellipsis character.
constexpr const char* stoppingTitle = "Stopping\u2026";

}  // namespace

// ---- List models -------------------------------------------------------------------

QVariant FactRowListModel::field(const FactRow& row, int role) const {
    switch (role) {
    case RowIdRole:
        return qtText(row.id);
    case TitleRole:
        return qtText(row.title);
    // These rows have no size, but the role is shared with the store's other list models, so it
    // answers a number and not an empty value.
    case SizeBytesRole:
        return 0.0;
    case SymbolRole:
        return qtText(row.symbol);
    case StateNameRole:
        return qtText(stateName(row.state));
    case IsActiveRole:
        return isActive(row.state);
    case DetailRole:
        return qtText(row.detail);
    case FixTitleRole:
        // An empty title stands for a row without the button.
        return row.hasFix ? qtText(localized("Open Login Items")) : QString();
    case StatusSymbolRole:
        return qtText(statusMark(row.state).symbol);
    case StatusColorRole:
        return qtText(statusMark(row.state).color);
    case AccessibilityStatusRole:
        return qtText(statusMark(row.state).accessibility);
    default:
        return {};
    }
}

QVariant SheetButtonListModel::field(const SheetButton& button, int role) const {
    switch (role) {
    case RowIdRole:
        return qtText(button.action);
    case TitleRole:
        return qtText(button.title);
    case SizeBytesRole:
        return 0.0;
    case ButtonRoleRole:
        return button.role;
    case IsDefaultRole:
        return button.isDefault;
    case IsCancelRole:
        return button.isCancel;
    case IsEnabledRole:
        return button.isEnabled;
    default:
        return {};
    }
}

// ---- Services ----------------------------------------------------------------------

namespace {

// Holds no state of its own, so a new instance for each sheet model behaves the same as a shared
// one.
class LiveSheetServices final : public SheetServices {
public:
    // This desktop has no Login Items settings to open.
    bool openLoginItems() override { return false; }
    bool canOpenFullDiskAccessSettings() override { return vantorel::canOpenFullDiskAccessSettings(); }
    void openFullDiskAccessSettings() override { vantorel::openFullDiskAccessSettings(); }

    // An executable outside a bundle (a build run in place) is shown itself.
    std::filesystem::path runningBundle() override {
        return SelfUninstallPolicy::runningBundle().value_or(
            std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()));
    }

    std::optional<std::filesystem::path> originalOfTranslocated(const std::filesystem::path& bundle) override {
        return SelfUninstallPolicy::originalURL(bundle);
    }

    void revealInFileManager(const std::filesystem::path& path) override {
        // The launcher is handed a file URL in text form, not a bare path.
        DesktopLauncher::shared()->showItemsInFileManager({QUrl::fromLocalFile(qtText(path.string())).toString()}, {});
    }

    void quitClosingSheet(std::function<void()> closeSheet) override {
        SelfUninstallQuitting::quitClosingSheet(std::move(closeSheet));
    }
};

}  // namespace

std::shared_ptr<SheetServices> SheetServices::live() {
    return std::make_shared<LiveSheetServices>();
}

// ---- The sheet's model -------------------------------------------------------------

SelfUninstallSheetModel::SelfUninstallSheetModel(QObject* parent)
    : QObject(parent), rows_(this), leadingButtons_(this), trailingButtons_(this) {}

// Disconnected by hand because the members are destroyed before QObject drops its connections: a
// signal sent while model_ is being released would otherwise run refresh on list models that are
// already gone.
SelfUninstallSheetModel::~SelfUninstallSheetModel() {
    for (const auto& connection : storeConnections_) disconnect(connection);
    for (const auto& connection : modelConnections_) disconnect(connection);
}

QObject* SelfUninstallSheetModel::storeObject() const {
    return store_.data();
}

void SelfUninstallSheetModel::setStoreObject(QObject* store) {
    // An object of another type casts to null, which clears the store just as passing null does.
    setStore(qobject_cast<KestroStore*>(store));
}

void SelfUninstallSheetModel::setStore(KestroStore* store) {
    // Setting the same store again keeps the connections and sends no signal.
    if (store_ == store) return;
    for (const auto& connection : storeConnections_) disconnect(connection);
    storeConnections_.clear();
    store_ = store;
    // Without a store nothing is connected, and followPresentation below then finds nothing
    // presented and empties the screen.
    if (store_) {
        storeConnections_.push_back(
            connect(store_, &KestroStore::selfUninstallChanged, this, [this] { followPresentation(); }));
        // The waiting indicator and Uninstall follow the cleanup gates.
        storeConnections_.push_back(connect(store_, &KestroStore::gatesChanged, this, [this] { refresh(); }));
    }
    emit storeChanged();
    followPresentation();
}

void SelfUninstallSheetModel::followPresentation() {
    auto presented = store_ ? store_->selfUninstall() : nullptr;
    // The store may signal again while it presents the same self-uninstaller. Returning here keeps
    // the access read at presentation from being read a second time in the middle of a run.
    if (presented == model_) return;
    // This may release the old self-uninstaller before connectModel drops its connections, which
    // is fine: a connection handle can still be disconnected after its sender has gone.
    model_ = std::move(presented);
    // Full Disk Access is read once: the done screen speaks of the access
    // the application had when the user chose to remove it.
    hadFullDiskAccess_ = model_ && store_ && store_->hasFullDiskAccess();
    // The system is asked only when access was held. The answer stays fixed for the whole
    // presentation, so the done screen's box and its buttons, which both read it, can't disagree.
    remindsOfAccessList_ = hadFullDiskAccess_ && services().canOpenFullDiskAccessSettings();
    connectModel();
    // Sent after model_ and both access flags are set, because handlers read isPresented and
    // hadFullDiskAccess straight away.
    emit presentationChanged();
    refresh();
}

void SelfUninstallSheetModel::connectModel() {
    for (const auto& connection : modelConnections_) disconnect(connection);
    modelConnections_.clear();
    if (!model_) return;
    // A plain pointer is enough: the slots capture this alone, so the connections don't keep the
    // self-uninstaller alive.
    auto* model = model_.get();
    for (auto signal :
         {&SelfUninstaller::phaseChanged, &SelfUninstaller::partsOnChanged, &SelfUninstaller::stepsChanged,
          &SelfUninstaller::movesDataChanged, &SelfUninstaller::isStoppingChanged,
          &SelfUninstaller::hasStartedMovingChanged, &SelfUninstaller::movedDataChanged,
          &SelfUninstaller::dataIsSplitChanged, &SelfUninstaller::otherCopiesChanged})
        modelConnections_.push_back(connect(model, signal, this, [this] { refresh(); }));
}

// The lists are replaced before screenChanged goes out, since showsRows counts rows_ and would
// otherwise report the previous screen. Every signal leads to the same full rebuild, so the order
// in which the self-uninstaller reports its changes doesn't matter.
void SelfUninstallSheetModel::refresh() {
    rows_.setRows(currentRows());
    auto [leading, trailing] = currentButtons();
    leadingButtons_.setRows(leading);
    trailingButtons_.setRows(trailing);
    emit screenChanged();
}

// False without a store, which leaves Uninstall enabled as far as the cleanup gates are concerned.
bool SelfUninstallSheetModel::isReviewingOrCleaning() const {
    return store_ && store_->isReviewingOrCleaning();
}

// ---- Screen ------------------------------------------------------------------------

QString SelfUninstallSheetModel::phaseName() const {
    if (!model_) return {};
    // The text is the enumerator's own name, so PhaseKind::stepFailed gives "stepFailed". Renaming
    // an enumerator changes what QML compares against.
    return QLatin1String(QMetaEnum::fromType<PhaseKind>().valueToKey(static_cast<int>(model_->phase().kind)));
}

QString SelfUninstallSheetModel::heroIcon() const {
    return model_ ? qtText(heroPicture(heroOf(*model_).icon).name) : QString();
}

QString SelfUninstallSheetModel::heroSymbol() const {
    return model_ ? qtText(heroPicture(heroOf(*model_).icon).symbol) : QString();
}

QString SelfUninstallSheetModel::heroGlyphColor() const {
    return model_ ? qtText(heroPicture(heroOf(*model_).icon).glyphColor) : QString();
}

QString SelfUninstallSheetModel::heroFillColor() const {
    return model_ ? qtText(heroPicture(heroOf(*model_).icon).fillColor) : QString();
}

QString SelfUninstallSheetModel::heroTitle() const {
    return model_ ? qtText(heroOf(*model_).title) : QString();
}

QString SelfUninstallSheetModel::heroSubtitle() const {
    return model_ ? qtText(heroOf(*model_).subtitle) : QString();
}

bool SelfUninstallSheetModel::showsSpinner() const {
    return model_ && model_->phase().kind == PhaseKind::reading;
}

bool SelfUninstallSheetModel::showsRows() const {
    // Follows the list as last refreshed, not the phase: a done screen without failed steps has no
    // rows, and neither has a confirm screen with no part on.
    return rows_.count() > 0;
}

bool SelfUninstallSheetModel::showsDataChoice() const {
    return model_ && model_->phase().kind == PhaseKind::confirm;
}

bool SelfUninstallSheetModel::movesData() const {
    return model_ && model_->movesData();
}

bool SelfUninstallSheetModel::mayChangeMovesData() const {
    // One other copy is enough to lock the choice. setMovesData asks this again, so the lock holds
    // even if QML still passes a change on.
    return model_ && model_->otherCopies().empty();
}

bool SelfUninstallSheetModel::showsOtherCopyNote() const {
    // showsDataChoice is true only with a model, which makes the dereference after it valid; keep
    // this order.
    return showsDataChoice() && !model_->otherCopies().empty();
}

bool SelfUninstallSheetModel::showsWaitingIndicator() const {
    // Shown under the same condition that disables Uninstall in currentButtons, so a greyed button
    // on the confirm screen comes with its indicator.
    return showsDataChoice() && isReviewingOrCleaning();
}

bool SelfUninstallSheetModel::showsFullDiskAccessBox() const {
    return model_ && model_->phase().kind == PhaseKind::done && remindsOfAccessList_;
}

std::vector<FactRow> SelfUninstallSheetModel::currentRows() const {
    std::vector<FactRow> rows;
    if (!model_) return rows;
    // The confirm screen lists the parts found on, a run lists all its steps, and the done screen
    // keeps just those that failed. The two phases at the end have no rows, which also hides the
    // list.
    switch (model_->phase().kind) {
    case PhaseKind::confirm:
        for (const auto part : model_->partsOn()) rows.push_back(partRow(part));
        break;
    case PhaseKind::working:
    case PhaseKind::stepFailed:
        for (const auto& step : model_->steps()) rows.push_back(stepRow(step, model_->dataIsSplit()));
        break;
    case PhaseKind::done:
        // What Uninstall Anyway left as it was.
        for (const auto& step : model_->failedSteps()) rows.push_back(stepRow(step, model_->dataIsSplit()));
        break;
    case PhaseKind::reading:
    case PhaseKind::couldNotMove:
        break;
    }
    return rows;
}

std::pair<std::vector<SheetButton>, std::vector<SheetButton>> SelfUninstallSheetModel::currentButtons() const {
    std::vector<SheetButton> leading;
    std::vector<SheetButton> trailing;
    // Both lists are empty while nothing is presented, so trigger and the two key actions find
    // nothing to press.
    if (!model_) return {leading, trailing};
    const auto& model = *model_;
    switch (model.phase().kind) {
    case PhaseKind::reading:
        trailing = {cancelButton()};
        break;
    case PhaseKind::confirm: {
        // Uninstall has no key: Return never starts the removal.
        auto uninstall = button("uninstall", "Uninstall", ButtonRole::Destructive);
        // Re-evaluated when the store's gates change, because setStore connects gatesChanged to
        // refresh.
        uninstall.isEnabled = !isReviewingOrCleaning();
        trailing = {cancelButton(), uninstall};
        break;
    }
    case PhaseKind::working: {
        // Titled "Cancel" at first, yet its action is "stop" and it has no Escape mark, so Escape
        // doesn't interrupt a run. It is disabled once a stop was requested, and also once moving
        // has started.
        auto stop = button("stop", model.isStopping() ? stoppingTitle : "Cancel", ButtonRole::Secondary);
        stop.isEnabled = !model.isStopping() && !model.hasStartedMoving();
        trailing = {stop};
        break;
    }
    case PhaseKind::stepFailed:
        if (offersUninstallAnyway(model)) leading = {button("uninstallAnyway", "Uninstall Anyway", ButtonRole::Quiet)};
        // The self-uninstaller decides whether leaving is still possible. When it isn't, the
        // screen has no cancel button and Escape does nothing.
        if (model.mayCancel()) trailing.push_back(cancelButton());
        trailing.push_back(button("tryAgain", "Try Again", ButtonRole::Primary, true));
        break;
    case PhaseKind::done:
        if (remindsOfAccessList_)
            trailing = {
                button("quitOnly", "Quit Only", ButtonRole::Secondary),
                button("quitAndOpenFullDiskAccess", "Quit and Open Full Disk Access", ButtonRole::Primary, true)};
        else
            trailing = {button("quit", "Quit", ButtonRole::Primary, true)};
        break;
    case PhaseKind::couldNotMove:
        trailing = {button("quit", "Quit", ButtonRole::Secondary),
                    button("revealAndQuit", "Show in Finder and Quit", ButtonRole::Primary, true)};
        break;
    }
    return {leading, trailing};
}

// ---- Actions -----------------------------------------------------------------------

namespace {

// Runs an operation of the self-uninstaller on by itself, holding it until
// the operation ends: the sheet may close (and drop it) while it runs.
QCoro::Task<> runHolding(std::shared_ptr<SelfUninstaller> model, QCoro::Task<> (SelfUninstaller::*operation)()) {
    // The model is taken by value, and a coroutine keeps such parameters in its frame until it
    // ends; that copy is what holds the self-uninstaller. With a reference, closing the sheet
    // could destroy it at a suspension point. Callers drop the returned task, which doesn't stop
    // the coroutine.
    co_await (model.get()->*operation)();
}

}  // namespace

void SelfUninstallSheetModel::appear() {
    // A sheet shown again after loading finds a later phase and doesn't load a second time.
    if (model_ && model_->phase().kind == PhaseKind::reading) runHolding(model_, &SelfUninstaller::load);
}

void SelfUninstallSheetModel::trigger(const QString& action) {
    if (!model_) return;
    const auto name = action.toStdString();
    const auto matches = [&](const SheetButton& button) { return button.action == name && button.isEnabled; };
    // The lists are read for this check only. The operations below can cause a refresh that
    // replaces the rows, so don't use these references after it.
    const auto& leading = leadingButtons_.rows();
    const auto& trailing = trailingButtons_.rows();
    // Only what the screen offers right now: a late click of a button that
    // has just gone does nothing.
    if (std::none_of(leading.begin(), leading.end(), matches) &&
        std::none_of(trailing.begin(), trailing.end(), matches))
        return;
    if (name == "cancel") {
        // Told first, because closing the sheet can make the store present nothing, and
        // followPresentation then resets model_.
        model_->dismissed();
        closeSheet();
    } else if (name == "uninstall") {
        runHolding(model_, &SelfUninstaller::start);
    } else if (name == "stop") {
        model_->requestStop();
    } else if (name == "uninstallAnyway") {
        runHolding(model_, &SelfUninstaller::uninstallAnyway);
    } else if (name == "tryAgain") {
        runHolding(model_, &SelfUninstaller::retry);
    } else if (name == "quit" || name == "quitOnly") {
        quit(false, false);
    } else if (name == "quitAndOpenFullDiskAccess") {
        quit(true, false);
    } else if (name == "revealAndQuit") {
        quit(false, true);
    }
}

bool SelfUninstallSheetModel::activateDefault() {
    // A screen marks at most one default button. Reading, confirm and working mark none, so Return
    // gives false there.
    for (const auto* list : {&leadingButtons_, &trailingButtons_})
        for (const auto& button : list->rows())
            if (button.isDefault && button.isEnabled) {
                trigger(qtText(button.action));
                // Pressing can rebuild the very list being walked, so the loop has to end here
                // without touching button again.
                return true;
            }
    return false;
}

bool SelfUninstallSheetModel::activateCancel() {
    // The mark comes from cancelButton alone, so this finds a button while reading, on the confirm
    // screen, and after a failed step that may still be cancelled.
    for (const auto* list : {&leadingButtons_, &trailingButtons_})
        for (const auto& button : list->rows())
            if (button.isCancel && button.isEnabled) {
                trigger(qtText(button.action));
                return true;
            }
    return false;
}

void SelfUninstallSheetModel::setMovesData(bool moves) {
    // The phase is checked as well, so a change that arrives once the run has begun leaves the
    // choice as it was.
    if (model_ && model_->phase().kind == PhaseKind::confirm && mayChangeMovesData()) model_->setMovesData(moves);
}

SheetServices& SelfUninstallSheetModel::services() {
    // Created on first need, so services given through setServices beforehand are used and no live
    // ones are made.
    if (!services_) services_ = SheetServices::live();
    return *services_;
}

void SelfUninstallSheetModel::openLoginItems() {
    // With nowhere to open, the button quits, as the done screen's Quit
    // does.
    if (!services().openLoginItems()) quit(false, false);
}

void SelfUninstallSheetModel::quit(bool openingFullDiskAccess, bool revealingApp) {
    // Settings and file manager are opened first, since quitClosingSheet ends the application.
    // With both flags false this is a plain quit.
    auto& outside = services();
    if (openingFullDiskAccess) outside.openFullDiskAccessSettings();
    if (revealingApp) {
        // Show the copy where the user keeps it, not a temporary one the
        // system runs it from.
        auto target = outside.runningBundle();
        if (SelfUninstallPolicy::isTranslocated(target.string()))
            target = outside.originalOfTranslocated(target).value_or(target);
        // When the original can't be found, target is still the temporary copy, so something is
        // shown in either case.
        outside.revealInFileManager(target);
    }
    // The callback captures the guarded store pointer and not this: it may run after the sheet
    // model has gone, and a destroyed store reads as null and is skipped.
    outside.quitClosingSheet([store = store_] {
        if (store) store->dismissSelfUninstall();
    });
}

void SelfUninstallSheetModel::closeSheet() {
    if (store_) store_->dismissSelfUninstall();
}

}  // namespace vantorel::SelfUninstallView
