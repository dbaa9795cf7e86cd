#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"

namespace vantorel {

enum class ScheduledCleaningFrequency { weekly, monthly, quarterly, custom };
enum class CustomCleaningIntervalUnit { day, week, month };

namespace ScheduledCleaningValues {
std::string rawValue(ScheduledCleaningFrequency frequency);
std::string rawValue(CustomCleaningIntervalUnit unit);
std::optional<ScheduledCleaningFrequency> frequency(const std::string& raw);
std::optional<CustomCleaningIntervalUnit> unit(const std::string& raw);
// None for the custom frequency: its amount and unit decide.
std::optional<double> repeatIntervalSeconds(ScheduledCleaningFrequency frequency);
double seconds(CustomCleaningIntervalUnit unit);
}  // namespace ScheduledCleaningValues

// Whether the periodic safe cleanup is on, how often it repeats, and the
// moment its schedule counts from. Values load once; every change made here
// is written first and then announced by `scheduledCleaningPrefsChanged`.
class ScheduledCleaningPreferenceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY scheduledCleaningPrefsChanged)
    Q_PROPERTY(QString frequency READ frequencyName WRITE setFrequencyName NOTIFY scheduledCleaningPrefsChanged)
    Q_PROPERTY(int customIntervalAmount READ customIntervalAmount WRITE setCustomIntervalAmount NOTIFY
                   scheduledCleaningPrefsChanged)
    Q_PROPERTY(QString customIntervalUnit READ customIntervalUnitName WRITE setCustomIntervalUnitName NOTIFY
                   scheduledCleaningPrefsChanged)

public:
    static constexpr const char* enabledKey = "scheduledClean.enabled";
    static constexpr const char* frequencyKey = "scheduledClean.frequency";
    static constexpr const char* amountKey = "scheduledClean.customInterval.amount";
    static constexpr const char* unitKey = "scheduledClean.customInterval.unit";
    static constexpr const char* enabledAtKey = "scheduledClean.enabledAt";
    static constexpr int minimumAmount = 1;
    static constexpr int maximumAmount = 365;

    // `clock` dates the moment a schedule is switched on.
    ScheduledCleaningPreferenceStore(std::shared_ptr<UserDefaults> defaults,
                                     std::shared_ptr<const Clock> clock = Clock::shared(), QObject* parent = nullptr);

    // Over the standard user defaults; never released.
    static ScheduledCleaningPreferenceStore& shared();

    bool isEnabled() const { return isEnabled_; }
    ScheduledCleaningFrequency frequency() const { return frequency_; }
    int customIntervalAmount() const { return customIntervalAmount_; }
    CustomCleaningIntervalUnit customIntervalUnit() const { return customIntervalUnit_; }

    // Switching the schedule on also starts it now: without a start, a
    // schedule that never swept would never fall due.
    void setIsEnabled(bool enabled);
    void setFrequency(ScheduledCleaningFrequency frequency);
    // Clamped into 1...365 before it is kept and written.
    void setCustomIntervalAmount(int amount);
    void setCustomIntervalUnit(CustomCleaningIntervalUnit unit);

    // Read afresh on each call; a value that is not a date reads as none.
    std::optional<Date> enabledAt() const;
    // Writes the start of the schedule; announces nothing.
    void restartSchedule(Date at);
    double effectiveRepeatIntervalSeconds() const;

    QString frequencyName() const;
    void setFrequencyName(const QString& name);
    QString customIntervalUnitName() const;
    void setCustomIntervalUnitName(const QString& name);

signals:
    void scheduledCleaningPrefsChanged();

private:
    std::shared_ptr<UserDefaults> ud_;
    std::shared_ptr<const Clock> clock_;
    bool isEnabled_ = false;
    ScheduledCleaningFrequency frequency_ = ScheduledCleaningFrequency::monthly;
    int customIntervalAmount_ = 2;
    CustomCleaningIntervalUnit customIntervalUnit_ = CustomCleaningIntervalUnit::week;
};

}  // namespace vantorel
