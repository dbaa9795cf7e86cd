/*
 * Plays scan findings into a list model one timer turn at a time. Each turn asks the provider for
 * its current findings, merges them by id into a buffer that keeps first-seen order, and then
 * reveals one finding, ends the run or waits to poll again. The turn books its own successor, so
 * at most one timer handle is held and dropping it stops the run. The model is a flat list that
 * QML reads through roles, and it announces every change of its row count.
 */
#include "Views/Onboarding/OnboardingScanReveal.h"

#include <QVariant>

#include "Views/Kit/AdaptiveBrandIconImage.h"

namespace vantorel::Onboarding {

namespace {

// A string icon reaches QML as a QString; every other alternative is wrapped as its own type, so
// QML can tell the cases apart by the value's type.
QVariant onboardingFindingIconVariant(const OnboardingFindingIcon& icon) {
    return std::visit(
        [](const auto& source) -> QVariant {
            using Source = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<Source, std::string>)
                return QString::fromStdString(source);
            else
                return QVariant::fromValue(source);
        },
        icon);
}

}  // namespace

// ---- The revealed rows ------------------------------------------------------------

int OnboardingFindingsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant OnboardingFindingsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto& finding = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case FindingIdRole:
        return QString::fromStdString(finding.id);
    case IconRole:
        return onboardingFindingIconVariant(finding.icon);
    case Qt::DisplayRole:
    case TitleRole:
        return QString::fromStdString(finding.title);
    case FormattedSizeRole:
        return QString::fromStdString(finding.formattedSize);
    default:
        return {};
    }
}

QHash<int, QByteArray> OnboardingFindingsModel::roleNames() const {
    return {
        {FindingIdRole, "findingId"}, {IconRole, "icon"}, {TitleRole, "title"}, {FormattedSizeRole, "formattedSize"}};
}

void OnboardingFindingsModel::append(OnboardingScanFinding finding) {
    // The new row's index is the old count, taken before the insert is announced: with 3 rows, the
    // fourth goes in at 3.
    const int row = count();
    beginInsertRows({}, row, row);
    rows_.push_back(std::move(finding));
    endInsertRows();
    emit countChanged();
}

void OnboardingFindingsModel::clear() {
    // An empty list returns early, so views see neither a reset nor a countChanged.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
    emit countChanged();
}

// ---- The reveal -------------------------------------------------------------------

OnboardingScanRevealController::OnboardingScanRevealController(QObject* parent)
    : QObject(parent), timers_(FlowTimers::live()), revealed_(this) {}

OnboardingScanRevealController::~OnboardingScanRevealController() {
    cancel();
}

void OnboardingScanRevealController::startReveal(ItemProvider itemProvider, std::function<bool()> scanFinished,
                                                 std::function<void()> onReadyForResults) {
    // The old turn must be stopped first, or it could run against the state reset below.
    cancel();
    revealed_.clear();
    setSimulatedProgress(0);
    if (sourceScanFinished_) {
        sourceScanFinished_ = false;
        emit sourceScanFinishedChanged();
    }
    bufferedByID_.clear();
    bufferOrder_.clear();
    revealedIDs_.clear();
    nextUnrevealed_ = 0;
    provider_ = std::move(itemProvider);
    scanFinished_ = std::move(scanFinished);
    onReady_ = std::move(onReadyForResults);
    schedule(0);
}

void OnboardingScanRevealController::cancel() {
    if (pending_) pending_->cancel();
    pending_.reset();
}

void OnboardingScanRevealController::markSourceScanFinished() {
    if (sourceScanFinished_) return;
    sourceScanFinished_ = true;
    emit sourceScanFinishedChanged();
}

void OnboardingScanRevealController::schedule(double seconds) {
    pending_ = timers_->after(seconds, [this] { turn(); });
}

void OnboardingScanRevealController::turn() {
    // The handle is dropped up front, so isRevealing() turns false unless this turn schedules
    // another.
    pending_.reset();
    // Findings that later leave the provider's answer stay buffered and are
    // still revealed; one seen again only takes its newer value.
    if (const auto provided = provider_ ? provider_() : nullptr)
        for (const auto& finding : *provided) {
            const auto [entry, inserted] = bufferedByID_.insert_or_assign(finding.id, finding);
            // Only an id's first appearance takes a place in the order; a repeat never moves it.
            if (inserted) bufferOrder_.push_back(finding.id);
        }
    while (nextUnrevealed_ < bufferOrder_.size() && revealedIDs_.contains(bufferOrder_[nextUnrevealed_]))
        ++nextUnrevealed_;
    if (nextUnrevealed_ < bufferOrder_.size()) {
        const auto& id = bufferOrder_[nextUnrevealed_];
        revealedIDs_.insert(id);
        revealed_.append(bufferedByID_.at(id));
        // From 0 the first reveal gives 0.9 * 0.12 = 0.108, the second 0.108 + 0.792 * 0.12 =
        // 0.203; the steps shrink and never reach 0.9.
        setSimulatedProgress(progress(simulatedProgress_));
        schedule(revealPauseSeconds);
        return;
    }
    // Asked only when nothing is left to reveal, so a finished scan cannot cut off buffered
    // findings.
    if (scanFinished_ && scanFinished_()) {
        setSimulatedProgress(1.0);
        // The client may start a new reveal from here.
        auto ready = onReady_;
        // Called through the copy because a startReveal inside it assigns onReady_, which would
        // replace the function while it is running.
        if (ready) ready();
        return;
    }
    schedule(pollPauseSeconds);
}

void OnboardingScanRevealController::setSimulatedProgress(double progress) {
    if (simulatedProgress_ == progress) return;
    simulatedProgress_ = progress;
    emit simulatedProgressChanged();
}

}  // namespace vantorel::Onboarding
