#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Services/Cleaning/CleaningValues.h"
#include "Services/Notifications/State/NotificationCenter.h"
#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"
#include "Services/ShellServices/ShellServices.h"
#include "Utilities/State/WaitList.h"

namespace vantorel {

// The outcome of the last successful scheduled sweep.
struct LastScheduledCleanOutcome {
    Date date;
    int64_t bytesMovedToTrash = 0;
    int deletedCount = 0;

    bool operator==(const LastScheduledCleanOutcome&) const = default;

    // "date" counts seconds from 2001-01-01 UTC; "freedBytes" is the older
    // name of "bytesMovedToTrash" and is only read.
    static std::optional<LastScheduledCleanOutcome> decode(const nlohmann::json& object);
    nlohmann::json encode() const;
};

// The application coming to the foreground.
class AppActivation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Follows the GUI application's state; never released.
    static AppActivation& live();

signals:
    void becameActive();
};

// Turns the schedule into a pending due notice and runs the scheduled safe
// cleanup when the application comes forward (or its window starts) past
// the due date. Nothing runs in the background.
class ScheduleRegistrar : public QObject, public ScheduledCleaningRegistrar {
    Q_OBJECT

public:
    static constexpr const char* lastOutcomeKey = "ScheduledCleaningRegistrar.lastOutcome";
    static constexpr const char* lastGraceSweepKey = "ScheduledCleaningRegistrar.lastGraceSweep";
    static constexpr const char* lastFailedAttemptKey = "ScheduledCleaningRegistrar.lastFailedAttempt";
    static constexpr const char* onboardingKey = "hasCompletedOnboarding";
    static constexpr const char* dueNoticeIdentifier = "local.vantorel.app.scheduled-clean";

    // What a sweep needs of the central store, which is held weakly.
    struct StoreAccess {
        std::function<bool()> exists;
        std::function<QCoro::Task<ScheduledCleaningSummary>(ScheduledCleaningPreferenceStore&)> performScheduledClean;
        std::function<bool()> isReviewingOrCleaning;
    };
    using StoreBinder = std::function<StoreAccess(KestroStore&)>;

    // Replacements of the store's clean, of the re-arm step and of the
    // store's busy test; each empty one keeps its own.
    struct Overrides {
        std::function<QCoro::Task<ScheduledCleaningSummary>()> performClean;
        std::function<QCoro::Task<>()> rearm;
        std::function<bool()> isReviewingOrCleaning;
    };

    struct Parts {
        ScheduledCleaningPreferenceStore* prefs = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        UserNotificationCenter* center = nullptr;
        std::shared_ptr<const Clock> clock;
        StoreBinder bindStore;
        AppActivation* activation = nullptr;
        Overrides overrides;
    };

    explicit ScheduleRegistrar(Parts parts, QObject* parent = nullptr);

    std::optional<LastScheduledCleanOutcome> lastOutcome() const { return lastOutcome_; }

    void attach(KestroStore& store) override;
    void attach(StoreAccess access) { store_ = std::move(access); }
    void observePrefsChanges() override;
    void observeAppActivation(std::function<bool()> quitsOnItsOwn) override;
    QCoro::Task<> applyScheduleFromPrefs() override;
    QCoro::Task<> runGracefulActivationSweepIfPastDue(Date referenceDate) override;

    Date scheduleAnchor(Date referenceDate);
    Date dueDate(Date referenceDate);
    std::optional<Date> nextScheduledDueDate(Date referenceDate) override;
    Date nextCleanDate(Date referenceDate);

    static QString dueNoticeTitle();
    static QString dueNoticeBody();

signals:
    void lastOutcomeChanged();

private:
    QCoro::Task<> sweepAfterActivation();
    QCoro::Task<ScheduledCleaningSummary> performClean();
    QCoro::Task<> performRearm();
    QCoro::Task<> finishSchedule(ScheduledCleaningSummary summary, Date referenceDate);
    void recordOutcome(const ScheduledCleaningSummary& summary, Date referenceDate);
    bool isBusy() const;
    bool hasStore() const { return store_.exists && store_.exists(); }

    Parts parts_;
    StoreAccess store_;
    std::optional<LastScheduledCleanOutcome> lastOutcome_;
    QMetaObject::Connection prefsObserver_;
    QMetaObject::Connection activationObserver_;
    std::function<bool()> quitsOnItsOwn_ = [] { return false; };
    bool isSweepRunning_ = false;
    // Callers that came while a sweep ran; they return when it ends.
    WaitList sweepWaiters_;
};

}  // namespace vantorel
