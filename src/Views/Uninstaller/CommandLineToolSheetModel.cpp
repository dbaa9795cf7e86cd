/*
 * Turns the removal plan held by the store into values a QML sheet can bind to. Each getter
 * fetches the plan afresh through plan() and falls back to an empty value when there is none,
 * while the wording comes from CommandLineToolTexts. Control runs the other way through close and
 * confirm, which only ask the store to act. The store then signals a changed plan, planChanged is
 * emitted, and the bound properties are read again.
 */
#include "CommandLineToolSheetModel.h"

#include <QStringList>
#include <QVariantMap>

#include "CommandLineToolTexts.h"
#include "Services/Store/ScanFlows.h"
#include "Utilities/FinderReveal.h"
#include "Utilities/Formatting.h"

namespace vantorel::Uninstaller {

namespace {

QString toolSheetText(const std::string& text) {
    return QString::fromStdString(text);
}

// The message is passed on only for a failed item, so text left in any other state never shows up
// as a failure.
QString toolSheetFailure(const CommandLineToolRemovalPlan::ItemState& state) {
    return state.kind == CommandLineToolRemovalPlan::ItemState::Kind::failed ? toolSheetText(state.message) : QString();
}

}  // namespace

CommandLineToolSheetModel::CommandLineToolSheetModel(QObject* parent) : QObject(parent) {}

void CommandLineToolSheetModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Without this, a replaced store would go on triggering planChanged here. On the first call
    // the handle is still empty and disconnect does nothing.
    disconnect(connection_);
    store_ = store;
    if (store_)
        connection_ = connect(store_, &KestroStore::commandLineToolRemovalPlanChanged, this,
                              &CommandLineToolSheetModel::planChanged);
    // Both signals come after store_ is set, so a binding that reads back at once sees the new
    // store. A different store also means a different plan, or none, hence planChanged without
    // waiting for the store to send it.
    emit storeChanged();
    emit planChanged();
}

// The pointer is borrowed from the store and is good only until the store replaces or drops its
// plan. Callers use it within one call and never keep it. Null covers both a missing store and a
// store without a plan.
const CommandLineToolRemovalPlan* CommandLineToolSheetModel::plan() const {
    if (!store_ || !store_->commandLineToolRemovalPlan()) return nullptr;
    return &*store_->commandLineToolRemovalPlan();
}

bool CommandLineToolSheetModel::hasPlan() const {
    return plan() != nullptr;
}

QString CommandLineToolSheetModel::phase() const {
    const auto* shown = plan();
    if (!shown) return {};
    switch (shown->phase) {
    case CommandLineToolRemovalPlan::Phase::review:
        return QStringLiteral("review");
    case CommandLineToolRemovalPlan::Phase::checking:
        return QStringLiteral("checking");
    case CommandLineToolRemovalPlan::Phase::working:
        return QStringLiteral("working");
    case CommandLineToolRemovalPlan::Phase::finished:
        return QStringLiteral("finished");
    }
    return {};
}

bool CommandLineToolSheetModel::isBusy() const {
    const auto* shown = plan();
    return shown && (shown->phase == CommandLineToolRemovalPlan::Phase::checking ||
                     shown->phase == CommandLineToolRemovalPlan::Phase::working);
}

QString CommandLineToolSheetModel::title() const {
    const auto* shown = plan();
    return shown ? toolSheetText(CommandLineToolTexts::titleText(*shown)) : QString();
}

QString CommandLineToolSheetModel::intro() const {
    const auto* shown = plan();
    return shown ? toolSheetText(CommandLineToolTexts::introText(*shown)) : QString();
}

QVariantList CommandLineToolSheetModel::tools() const {
    QVariantList cards;
    const auto* shown = plan();
    if (!shown) return cards;
    for (const auto& tool : shown->tools) {
        // State is kept in the plan by tool id, apart from the tool itself, so the card joins the
        // two here.
        const auto state = shown->state(tool.id());
        // The look goes to QML as its enum number: a tool moved to the Trash has the look done,
        // which arrives as 2. Reordering StatusLabel::Look would change what the sheet draws.
        const auto status = CommandLineToolTexts::status(state);
        QStringList paths;
        for (const auto& path : tool.install.removalPaths()) paths.push_back(toolSheetText(displayDirectoryPath(path)));
        QStringList jobs;
        for (const auto& job : tool.install.launchAgents)
            jobs.push_back(toolSheetText(CommandLineToolTexts::backgroundJobLine(job)));
        // Nothing kept gives no line at all, which the map carries as an empty string because each
        // card has the same keys.
        const auto kept = CommandLineToolTexts::keptLine(tool.install);
        cards.push_back(QVariantMap{
            {QStringLiteral("rowID"), toolSheetText(tool.id())},
            {QStringLiteral("name"), toolSheetText(tool.name())},
            {QStringLiteral("sizeText"), toolSheetText(formatBytes(tool.sizeBytes))},
            {QStringLiteral("status"), static_cast<int>(status.look)},
            {QStringLiteral("statusText"), toolSheetText(status.text)},
            {QStringLiteral("paths"), paths},
            {QStringLiteral("settingsLine"),
             tool.settingsFiles.empty() ? QString()
                                        : toolSheetText(CommandLineToolTexts::settingsLine(tool.settingsFiles))},
            {QStringLiteral("jobLines"), jobs},
            {QStringLiteral("keptLine"), kept ? toolSheetText(*kept) : QString()},
            {QStringLiteral("failure"), toolSheetFailure(state)},
        });
    }
    return cards;
}

// Cards are built as in tools(), but with a command in place of paths. When canRun is false,
// missingLine is filled in and the command still goes along, so the user can copy it and run it by
// hand.
QVariantList CommandLineToolSheetModel::managed() const {
    QVariantList cards;
    const auto* shown = plan();
    if (!shown) return cards;
    for (const auto& tool : shown->managed) {
        const auto state = shown->state(tool.id());
        const auto status = CommandLineToolTexts::status(state);
        cards.push_back(QVariantMap{
            {QStringLiteral("rowID"), toolSheetText(tool.id())},
            {QStringLiteral("name"), toolSheetText(tool.name)},
            {QStringLiteral("sizeText"), toolSheetText(formatBytes(tool.sizeBytes))},
            {QStringLiteral("status"), static_cast<int>(status.look)},
            {QStringLiteral("statusText"), toolSheetText(status.text)},
            {QStringLiteral("command"), toolSheetText(tool.command())},
            {QStringLiteral("context"), tool.context ? toolSheetText(*tool.context) : QString()},
            {QStringLiteral("canRun"), tool.canRun()},
            {QStringLiteral("missingLine"),
             tool.canRun() ? QString() : toolSheetText(CommandLineToolTexts::missingManagerLine(tool))},
            {QStringLiteral("failure"), toolSheetFailure(state)},
        });
    }
    return cards;
}

QString CommandLineToolSheetModel::refusal() const {
    const auto* shown = plan();
    return shown && shown->refusal ? toolSheetText(*shown->refusal) : QString();
}

QString CommandLineToolSheetModel::footerStatus() const {
    const auto* shown = plan();
    return shown ? toolSheetText(CommandLineToolTexts::footerStatus(*shown)) : QString();
}

QString CommandLineToolSheetModel::confirmTitle() const {
    const auto* shown = plan();
    return shown ? toolSheetText(CommandLineToolTexts::confirmTitle(*shown)) : QString();
}

// Without a plan the count is 0. The cast is there because the property is a plain int.
int CommandLineToolSheetModel::itemCount() const {
    const auto* shown = plan();
    return shown ? static_cast<int>(shown->itemCount()) : 0;
}

void CommandLineToolSheetModel::close() {
    // The store itself ignores a close while the removal checks or works.
    if (store_) store_->closeCommandLineToolRemoval();
}

void CommandLineToolSheetModel::confirm() {
    const auto* shown = plan();
    // Only a plan in review can start a removal, so a second click during checking or working does
    // nothing. Trying again after a refusal works by the same rule: the phase has to be review.
    if (!shown || shown->phase != CommandLineToolRemovalPlan::Phase::review) return;
    // The flow may begin after the store is gone. It therefore holds a QPointer, which turns null
    // when the store is destroyed, and does not capture this model.
    QPointer<KestroStore> store(store_);
    startFlow([store](RunningFlow&) -> QCoro::Task<> {
        if (store) co_await store->confirmCommandLineToolRemoval();
    });
}

// The id is looked up among the package-manager tools only, since those are the ones with a
// command. An id that matches none of them leaves the clipboard alone.
void CommandLineToolSheetModel::copyCommand(const QString& rowID) const {
    const auto* shown = plan();
    if (!shown) return;
    for (const auto& tool : shown->managed)
        if (toolSheetText(tool.id()) == rowID) FinderReveal::copyText(tool.command());
}

}  // namespace vantorel::Uninstaller
