/*
 * Works out when the scheduled cleanup is next due, keeps one pending notice for that moment and
 * runs the cleanup when the application becomes active past it. The due date is not stored but
 * derived from three dates in the defaults: the schedule's start, the last successful sweep and
 * the last failed attempt. A successful sweep writes its date, records its outcome and then
 * re-arms the notice; a preference change re-arms it too. A sweep needs an attached store or an
 * overridden clean. Coroutines that use members after a suspension first check through a QPointer
 * that the registrar still exists.
 */
#include "Services/ScheduledCleaning/State/ScheduleRegistrar.h"

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QGuiApplication>

#include "Platform/ReferenceDate.h"

namespace vantorel {

namespace {

// The cast truncates, so a fraction below one clock tick is lost. The result must fit the clock's
// duration; `addSeconds` checks that first.
std::chrono::system_clock::duration secondsDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
}

// The interval is at most 365 months; anything beyond a date's range would
// be a corrupt setting, so the sum saturates instead of wrapping.
Date addSeconds(Date date, double seconds) {
    // The comparison is made in floating-point seconds, before any conversion, because converting
    // an oversized value to clock ticks would already overflow.
    const double room = std::chrono::duration<double>(Date::max() - date).count();
    if (seconds >= room) return Date::max();
    return date + secondsDuration(seconds);
}

// A start-up or a running sweep must not wait on a notice that never comes.
constexpr std::chrono::seconds shortestTrigger{60};
// Counted from the failed attempt: one that failed at 10:30 is not due again before 11:30.
constexpr double retryAfterFailureSeconds = 3600;

}  // namespace

// ---- Outcome ------------------------------------------------------------------------

std::optional<LastScheduledCleanOutcome> LastScheduledCleanOutcome::decode(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    // Points into `object`, so the result is valid only while that lives. A value of another type,
    // such as the text "5", counts as absent.
    const auto number = [&](const char* key) -> const nlohmann::json* {
        auto found = object.find(key);
        if (found == object.end() || !found->is_number()) return nullptr;
        return &*found;
    };
    const auto* date = number("date");
    const auto* count = number("deletedCount");
    const auto* bytes = number("bytesMovedToTrash");
    if (!bytes) bytes = number("freedBytes");
    // Both counts must be JSON integers, so 3.0 is refused like a missing key. The date may carry
    // a fraction.
    if (!date || !count || !bytes || !count->is_number_integer() || !bytes->is_number_integer()) return std::nullopt;
    auto when = dateFromReferenceSeconds(date->get<double>());
    if (!when) return std::nullopt;
    return LastScheduledCleanOutcome{
        .date = *when, .bytesMovedToTrash = bytes->get<int64_t>(), .deletedCount = count->get<int>()};
}

nlohmann::json LastScheduledCleanOutcome::encode() const {
    return {{"date", secondsSinceReferenceDate(date)},
            {"bytesMovedToTrash", bytesMovedToTrash},
            {"deletedCount", deletedCount}};
}

// ---- Activation -----------------------------------------------------------------------

AppActivation& AppActivation::live() {
    static auto* const shared = [] {
        auto* activation = new AppActivation();
        // The connection is tried only on the first call, so that call must come after the
        // QGuiApplication is constructed; otherwise `becameActive` is never emitted from here.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::applicationStateChanged, activation,
                             [activation](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive) emit activation->becameActive();
                             });
        return activation;
    }();
    return *shared;
}

// ---- Registrar ------------------------------------------------------------------------

ScheduleRegistrar::ScheduleRegistrar(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    // Parsing runs without exceptions: malformed text yields a discarded value and the last
    // outcome stays empty.
    if (auto text = parts_.defaults->stringValue(lastOutcomeKey)) {
        auto object = nlohmann::json::parse(*text, nullptr, false);
        if (!object.is_discarded()) lastOutcome_ = LastScheduledCleanOutcome::decode(object);
    }
}

void ScheduleRegistrar::attach(KestroStore& store) {
    if (parts_.bindStore) store_ = parts_.bindStore(store);
}

void ScheduleRegistrar::observePrefsChanges() {
    // A live connection makes a repeated call do nothing, so one preference change re-arms only
    // once.
    if (prefsObserver_) return;
    QPointer self(this);
    prefsObserver_ =
        connect(parts_.prefs, &ScheduledCleaningPreferenceStore::scheduledCleaningPrefsChanged, this, [self] {
            if (self) self->performRearm();
        });
}

void ScheduleRegistrar::observeAppActivation(std::function<bool()> quitsOnItsOwn) {
    // A later call is ignored together with its predicate. Without an activation source, the
    // default predicate, which answers false, stays in place.
    if (activationObserver_ || !parts_.activation) return;
    quitsOnItsOwn_ = std::move(quitsOnItsOwn);
    QPointer self(this);
    activationObserver_ = connect(parts_.activation, &AppActivation::becameActive, this, [self] {
        if (self) self->sweepAfterActivation();
    });
}

QString ScheduleRegistrar::dueNoticeTitle() {
    return QCoreApplication::translate("Notifications", "Scheduled cleanup due");
}

QString ScheduleRegistrar::dueNoticeBody() {
    return QCoreApplication::translate(
        "Notifications",
        "Open Brisklet when you\u2019re ready \u2014 safe items clear automatically soon after launch.");
}

// The schedule counts from the later of its start and its last successful sweep: started on 1
// March and swept on 10 March, it counts from 10 March. Despite looking like a query, this can
// write to the preferences.
Date ScheduleRegistrar::scheduleAnchor(Date referenceDate) {
    auto enabledAt = parts_.prefs->enabledAt();
    // A start in the future (the clock was set back) would hold the
    // schedule off for as long; it counts from now instead.
    if (enabledAt && *enabledAt > referenceDate) {
        // Stored, not just used here, so that later calls count from the same moment instead of
        // from their own. It emits no preference change and therefore does not re-arm.
        parts_.prefs->restartSchedule(referenceDate);
        enabledAt = referenceDate;
    }
    const auto lastSweep = parts_.defaults->dateValue(lastGraceSweepKey);
    if (enabledAt && lastSweep) return std::max(*enabledAt, *lastSweep);
    if (enabledAt) return *enabledAt;
    if (lastSweep) return *lastSweep;
    // With neither date stored, the anchor moves along with the caller's date, so the due date
    // stays a whole interval ahead of it.
    return referenceDate;
}

// A recent failure can only push the date back. Weekly from 1 March 10:00 gives 8 March 10:00; a
// failure on 8 March at 10:30 moves that to 11:30, while one from days earlier changes nothing.
Date ScheduleRegistrar::dueDate(Date referenceDate) {
    const Date candidate = addSeconds(scheduleAnchor(referenceDate), parts_.prefs->effectiveRepeatIntervalSeconds());
    const auto failed = parts_.defaults->dateValue(lastFailedAttemptKey);
    if (!failed) return candidate;
    return std::max(candidate, addSeconds(*failed, retryAfterFailureSeconds));
}

// The date may lie in the past while a sweep is overdue; `nextCleanDate` raises it to the
// reference date.
std::optional<Date> ScheduleRegistrar::nextScheduledDueDate(Date referenceDate) {
    if (!parts_.prefs || !parts_.prefs->isEnabled()) return std::nullopt;
    return dueDate(referenceDate);
}

Date ScheduleRegistrar::nextCleanDate(Date referenceDate) {
    return std::max(dueDate(referenceDate), referenceDate);
}

QCoro::Task<> ScheduleRegistrar::applyScheduleFromPrefs() {
    auto* center = parts_.center;
    // Withdrawn before the enabled check, so switching the schedule off also takes away its
    // notice.
    center->removePendingNotificationRequests({QLatin1String(dueNoticeIdentifier)});
    if (!parts_.prefs->isEnabled()) co_return;
    // Asked for its prompt only: the notice is scheduled either way, and a
    // refused one simply never shows.
    QPointer self(this);
    co_await center->requestAuthorization();
    if (!self) co_return;
    // Read after the prompt, which may have stayed open for a while. An overdue schedule gives a
    // wait of zero, raised to 60 seconds below.
    const Date now = parts_.clock->now();
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextCleanDate(now) - now);
    NotificationRequest request{.identifier = QLatin1String(dueNoticeIdentifier),
                                .title = dueNoticeTitle(),
                                .body = dueNoticeBody(),
                                .categoryIdentifier = {},
                                .trigger = std::max<std::chrono::milliseconds>(wait, shortestTrigger),
                                .answersClick = true};
    auto adding = center->add(std::move(request));
    const bool added = co_await std::move(adding);
    if (!added) std::printf("ScheduledCleaningRegistrar: repeating notification schedule failed\n");
}

// The onboarding flag and the predicate guard only this path; a direct call of
// `runGracefulActivationSweepIfPastDue` passes neither.
QCoro::Task<> ScheduleRegistrar::sweepAfterActivation() {
    if (!parts_.defaults->boolean(onboardingKey)) co_return;
    if (quitsOnItsOwn_()) co_return;
    auto sweep = runGracefulActivationSweepIfPastDue(parts_.clock->now());
    co_await std::move(sweep);
}

QCoro::Task<> ScheduleRegistrar::runGracefulActivationSweepIfPastDue(Date referenceDate) {
    // No suspension until the sweep is marked running, so a second caller
    // can never pass these checks while the first one cleans.
    if (isSweepRunning_) {
        // A caller arriving during a sweep waits for its end and starts none of its own.
        co_await sweepWaiters_.wait();
        co_return;
    }
    if (!parts_.prefs->isEnabled()) co_return;
    if (!parts_.overrides.performClean && !hasStore()) co_return;
    // A reference date equal to the due date already counts as due.
    if (referenceDate < dueDate(referenceDate)) co_return;
    // Nothing is recorded here, so the sweep stays due and the next activation tries again.
    if (isBusy()) co_return;
    isSweepRunning_ = true;

    QPointer self(this);
    const ScheduledCleaningSummary summary = co_await performClean();
    if (!self) co_return;
    auto finishing = finishSchedule(summary, referenceDate);
    co_await std::move(finishing);
    if (!self) co_return;
    // Cleared only after the new dates are stored, so no second sweep can start on the old due
    // date, and before the waiters resume, so they find the sweep ended.
    isSweepRunning_ = false;
    sweepWaiters_.resumeAll();
}

// The override wins even when a store is attached. With neither, the answer is false.
bool ScheduleRegistrar::isBusy() const {
    if (parts_.overrides.isReviewingOrCleaning) return parts_.overrides.isReviewingOrCleaning();
    return hasStore() && store_.isReviewingOrCleaning();
}

QCoro::Task<ScheduledCleaningSummary> ScheduleRegistrar::performClean() {
    if (parts_.overrides.performClean) co_return co_await parts_.overrides.performClean();
    if (!hasStore()) co_return ScheduledCleaningSummary{};
    auto cleaning = store_.performScheduledClean(*parts_.prefs);
    co_return co_await std::move(cleaning);
}

QCoro::Task<> ScheduleRegistrar::performRearm() {
    if (parts_.overrides.rearm)
        co_await parts_.overrides.rearm();
    else
        co_await applyScheduleFromPrefs();
}

QCoro::Task<> ScheduleRegistrar::finishSchedule(ScheduledCleaningSummary summary, Date referenceDate) {
    // Another cleanup held the store: still due at the next activation.
    if (summary.skippedForAnotherClean) co_return;
    if (summary.failed) {
        // The last sweep date stays as it was, so the schedule remains overdue and `dueDate` only
        // holds it back for the retry delay.
        parts_.defaults->setDate(lastFailedAttemptKey, referenceDate);
        co_return;
    }
    parts_.defaults->remove(lastFailedAttemptKey);
    // Uses the date the sweep was started with, so the time spent cleaning does not shift the
    // schedule. It must be written before the re-arm below, which derives the next notice from it.
    parts_.defaults->setDate(lastGraceSweepKey, referenceDate);
    recordOutcome(summary, referenceDate);
    co_await performRearm();
}

void ScheduleRegistrar::recordOutcome(const ScheduledCleaningSummary& summary, Date referenceDate) {
    // Set before the signal, so a slot reading `lastOutcome()` gets the new value. The JSON text
    // stored afterwards is what the constructor decodes at the next start.
    lastOutcome_ = LastScheduledCleanOutcome{
        .date = referenceDate, .bytesMovedToTrash = summary.bytesMovedToTrash, .deletedCount = summary.deletedCount};
    emit lastOutcomeChanged();
    parts_.defaults->set(lastOutcomeKey, lastOutcome_->encode().dump());
}

}  // namespace vantorel
