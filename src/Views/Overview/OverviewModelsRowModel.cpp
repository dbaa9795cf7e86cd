/*
 * Feeds one overview row from the models store and passes the row's button presses back to it.
 * Displayed values are computed on demand from a fresh copy of the store's state, and the store
 * signals it connects to all lead to changed(). Being on screen drives a polling coroutine whose
 * life hangs on a shared interrupt flag and on the interval it was started with. Removal takes two
 * steps: beginRemoval() fixes a plan and confirmRemoval() consumes it.
 */
#include "Views/Overview/OverviewModelsRowModel.h"

#include <QVariantMap>
#include <chrono>

#include <qcoro/qcorotimer.h>

#include "Services/Store/ScanFlows.h"

namespace vantorel::overview {

namespace {

// Sleeps in short steps so an interruption ends the wait soon.
QCoro::Task<> modelsRowSleep(double seconds, std::shared_ptr<bool> interrupted) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (!*interrupted && steady_clock::now() < end) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now());
        // The remainder is cut to whole milliseconds, so the extra one keeps a last wait of 0.4 ms
        // from becoming a zero sleep that spins. With 900 ms left this sleeps 251 ms, with 100 ms
        // left 101 ms, so an interruption is noticed after about a quarter of a second.
        co_await QCoro::sleepFor(std::min(left, milliseconds(250)) + milliseconds(1));
    }
}

QVariantList modelsRowLines(const std::vector<ModelsBreakdownLine>& lines) {
    QVariantList list;
    for (const auto& line : lines)
        list << QVariantMap{{QStringLiteral("label"), line.label}, {QStringLiteral("value"), line.value}};
    return list;
}

QCoro::Task<> modelsRowPoll(QPointer<AppleIntelligenceModelStore> store, double interval,
                            std::shared_ptr<bool> interrupted, OverviewModelsRowModel::Sleep sleep) {
    while (true) {
        // A poll belongs to one interval: once the store reports another, or none, it ends by
        // itself and restartPoll() starts the replacement. The store is checked again after the
        // wait because it can be destroyed while the coroutine is suspended.
        if (*interrupted || !store || store->arrivalPollInterval() != interval) co_return;
        co_await sleep(interval, interrupted);
        // Interrupted or not, the models are read once more.
        if (!store) co_return;
        co_await store->refresh();
    }
}

}  // namespace

OverviewModelsRowModel::OverviewModelsRowModel(QObject* parent) : QObject(parent), sleep_(modelsRowSleep) {}

OverviewModelsRowModel::~OverviewModelsRowModel() {
    // The flows hold no pointer to this row, so a running poll can outlive it and learns through
    // the shared flag that it should end.
    if (pollInterrupted_) *pollInterrupted_ = true;
}

void OverviewModelsRowModel::setStore(AppleIntelligenceModelStore* store) {
    if (store_ == store) return;
    for (auto& connection : storeConnections_) disconnect(connection);
    storeConnections_.clear();
    stopPoll();
    store_ = store;
    if (store_) {
        for (auto signal :
             {&AppleIntelligenceModelStore::stateChanged, &AppleIntelligenceModelStore::readingChanged,
              &AppleIntelligenceModelStore::hasTriedReadingChanged, &AppleIntelligenceModelStore::phaseChanged,
              &AppleIntelligenceModelStore::lastOutcomeChanged, &AppleIntelligenceModelStore::isStoppingChanged,
              &AppleIntelligenceModelStore::otherAccountsChanged})
            storeConnections_.push_back(connect(store_, signal, this, &OverviewModelsRowModel::storeChanged));
    }
    if (onScreen_) restartPoll();
    emit changed();
}

void OverviewModelsRowModel::storeChanged() {
    // Polling can itself change the store, so a restart on every signal would begin the wait again
    // and again. Only a different interval, including one that appears or goes away, replaces the
    // poll.
    if (onScreen_ && store_ && store_->arrivalPollInterval() != pollInterval_) restartPoll();
    emit changed();
}

ModelsRowState OverviewModelsRowModel::state() const {
    // Without a store the defaults read as idle with nothing tried, which gives the detail
    // "Checking..." and no buttons.
    return store_ ? ModelsRowState::of(*store_) : ModelsRowState{};
}

QString OverviewModelsRowModel::detail() const {
    return ModelsRowRules::detail(state());
}

ModelsRowControls OverviewModelsRowModel::controls() const {
    return ModelsRowRules::controls(state());
}

QString OverviewModelsRowModel::controlKind() const {
    switch (controls().kind) {
    case ModelsRowControls::Kind::cancel:
        return QStringLiteral("cancel");
    case ModelsRowControls::Kind::stop:
        return QStringLiteral("stop");
    case ModelsRowControls::Kind::working:
        return QStringLiteral("working");
    case ModelsRowControls::Kind::idle:
        break;
    }
    return QStringLiteral("idle");
}

QVariantList OverviewModelsRowModel::breakdownList() const {
    return modelsRowLines(ModelsRowRules::breakdown(store_ ? store_->reading() : std::nullopt));
}

QVariantList OverviewModelsRowModel::planBreakdownList() const {
    return plan_ ? modelsRowLines(ModelsRowRules::breakdown(plan_->reading)) : QVariantList{};
}

QStringList OverviewModelsRowModel::consequences() {
    QStringList lines;
    for (const auto& line : AppleIntelligenceCatalog::consequences())
        lines << QStringLiteral("• ") + QString::fromStdString(line);
    return lines;
}

void OverviewModelsRowModel::appear() {
    // A repeated appear() does nothing until leave(), so the accounts are read once per showing. A
    // row that isn't shown is not marked as on screen and needs another appear() once it becomes
    // relevant.
    if (onScreen_ || !isShown()) return;
    onScreen_ = true;
    // The poll first: reading the accounts may change the store at once, and
    // a change seen before the poll began would start it a second time.
    restartPoll();
    QPointer<AppleIntelligenceModelStore> store = store_;
    startFlow([store](RunningFlow&) -> QCoro::Task<> {
        if (store) co_await store->refreshAccounts();
    });
}

void OverviewModelsRowModel::leave() {
    onScreen_ = false;
    stopPoll();
}

void OverviewModelsRowModel::stopPoll() {
    if (pollInterrupted_) *pollInterrupted_ = true;
    pollInterrupted_.reset();
    pollInterval_.reset();
}

void OverviewModelsRowModel::restartPoll() {
    stopPoll();
    if (!store_) return;
    pollInterval_ = store_->arrivalPollInterval();
    if (!pollInterval_) return;
    // Each poll gets a new flag, and the old poll keeps its own reference to the old one. Setting
    // a shared flag back to false would revive a poll that is still in its wait.
    pollInterrupted_ = std::make_shared<bool>(false);
    ++pollsStarted_;
    QPointer<AppleIntelligenceModelStore> store = store_;
    startFlow([store, interval = *pollInterval_, interrupted = pollInterrupted_, sleep = sleep_](RunningFlow&) {
        return modelsRowPoll(store, interval, interrupted, sleep);
    });
}

void OverviewModelsRowModel::cancelWaiting() {
    if (store_) store_->cancelWaiting();
}

void OverviewModelsRowModel::stop() {
    if (store_) store_->stop();
}

void OverviewModelsRowModel::downloadAgain() {
    QPointer<AppleIntelligenceModelStore> store = store_;
    QPointer<DiskSummaryStore> disk = diskStore_;
    startFlow([store, disk](RunningFlow&) -> QCoro::Task<> {
        if (store) co_await store->downloadAgain();
        if (disk) disk->refresh(false);
    });
}

void OverviewModelsRowModel::beginRemoval() {
    if (!store_) return;
    // Pressing again replaces an open plan. With no reading yet the plan still opens, but holds no
    // sets and no size.
    plan_ = ModelsRemovalPlan::of(store_->reading(), store_->otherAccounts());
    emit changed();
}

void OverviewModelsRowModel::cancelRemoval() {
    plan_.reset();
    emit changed();
}

void OverviewModelsRowModel::confirmRemoval() {
    if (!plan_) return;
    // The sets are moved out before the plan is destroyed. Clearing the plan before the flow
    // starts makes a second press do nothing while the removal runs.
    auto sets = std::move(plan_->sets);
    plan_.reset();
    emit changed();
    QPointer<AppleIntelligenceModelStore> store = store_;
    QPointer<DiskSummaryStore> disk = diskStore_;
    startFlow([store, disk, sets = std::move(sets)](RunningFlow&) -> QCoro::Task<> {
        if (store) co_await store->remove(sets);
        if (disk) disk->refresh(false);
    });
}

}  // namespace vantorel::overview
