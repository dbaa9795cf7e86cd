/*
 * Holds the cleanup schedule's settings in memory, backed by the defaults, and turns them into a
 * repeat interval in seconds. The constructor registers fallbacks and loads the values, replacing
 * unknown names and out-of-range amounts. Each setter updates the member, writes it to the
 * defaults and only then emits the change signal, so a listener finds both up to date. The
 * schedule's start date is handled apart: it is read from the defaults on each request and written
 * without a signal.
 */
#include "Services/ScheduledCleaning/State/ScheduledCleaningPreferenceStore.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Utilities/AppSupportFolder.h"

namespace vantorel {

namespace {

// These names are the stored form. Renaming one makes settings saved under the old name load as
// the fallback, monthly here and week for the units.
constexpr std::array<std::pair<ScheduledCleaningFrequency, const char*>, 4> frequencyNames{{
    {ScheduledCleaningFrequency::weekly, "weekly"},
    {ScheduledCleaningFrequency::monthly, "monthly"},
    {ScheduledCleaningFrequency::quarterly, "quarterly"},
    {ScheduledCleaningFrequency::custom, "custom"},
}};

constexpr std::array<std::pair<CustomCleaningIntervalUnit, const char*>, 3> unitNames{{
    {CustomCleaningIntervalUnit::day, "day"},
    {CustomCleaningIntervalUnit::week, "week"},
    {CustomCleaningIntervalUnit::month, "month"},
}};

// A value missing from the table gives an empty string, which `valueNamed` does not find again, so
// a new enumerator needs an entry here.
template <typename Value, size_t count>
std::string nameOf(const std::array<std::pair<Value, const char*>, count>& names, Value value) {
    for (const auto& [candidate, name] : names)
        if (candidate == value) return name;
    return {};
}

// The match is exact and case-sensitive: "Weekly" finds nothing.
template <typename Value, size_t count>
std::optional<Value> valueNamed(const std::array<std::pair<Value, const char*>, count>& names, const std::string& raw) {
    for (const auto& [candidate, name] : names)
        if (raw == name) return candidate;
    return std::nullopt;
}

constexpr double day = 86400;

// Clamped while still wide, so a huge value becomes the maximum instead of being cut by the cast
// to int.
int clampedAmount(long long amount) {
    return static_cast<int>(std::clamp<long long>(amount, ScheduledCleaningPreferenceStore::minimumAmount,
                                                  ScheduledCleaningPreferenceStore::maximumAmount));
}

}  // namespace

namespace ScheduledCleaningValues {

std::string rawValue(ScheduledCleaningFrequency frequency) {
    return nameOf(frequencyNames, frequency);
}
std::string rawValue(CustomCleaningIntervalUnit unit) {
    return nameOf(unitNames, unit);
}
std::optional<ScheduledCleaningFrequency> frequency(const std::string& raw) {
    return valueNamed(frequencyNames, raw);
}
std::optional<CustomCleaningIntervalUnit> unit(const std::string& raw) {
    return valueNamed(unitNames, raw);
}

// Nothing is returned for a custom frequency, which tells the caller to use the amount and unit.
// Months and quarters are fixed at 30 and 90 days, whatever the calendar says.
std::optional<double> repeatIntervalSeconds(ScheduledCleaningFrequency frequency) {
    switch (frequency) {
    case ScheduledCleaningFrequency::weekly:
        return 7 * day;
    case ScheduledCleaningFrequency::monthly:
        return 30 * day;
    case ScheduledCleaningFrequency::quarterly:
        return 90 * day;
    case ScheduledCleaningFrequency::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

double seconds(CustomCleaningIntervalUnit unit) {
    switch (unit) {
    case CustomCleaningIntervalUnit::day:
        return day;
    case CustomCleaningIntervalUnit::week:
        return 7 * day;
    case CustomCleaningIntervalUnit::month:
        return 30 * day;
    }
    // Reached only by a value outside the enumerators, which then counts as one day.
    return day;
}

}  // namespace ScheduledCleaningValues

ScheduledCleaningPreferenceStore::ScheduledCleaningPreferenceStore(std::shared_ptr<UserDefaults> defaults,
                                                                   std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent), ud_(std::move(defaults)), clock_(std::move(clock)) {
    // Must come before the reads below, which rely on these fallbacks for keys without a stored
    // value.
    ud_->registerDefaults({
        {enabledKey, false},
        {frequencyKey, "monthly"},
        {amountKey, 2},
        {unitKey, "week"},
    });
    isEnabled_ = ud_->boolean(enabledKey);
    // An unknown name is replaced in memory only; the stored text stays until a setter writes it.
    frequency_ = ScheduledCleaningValues::frequency(ud_->stringValue(frequencyKey).value_or(""))
                     .value_or(ScheduledCleaningFrequency::monthly);
    customIntervalAmount_ = clampedAmount(ud_->integer(amountKey));
    customIntervalUnit_ = ScheduledCleaningValues::unit(ud_->stringValue(unitKey).value_or(""))
                              .value_or(CustomCleaningIntervalUnit::week);
}

ScheduledCleaningPreferenceStore& ScheduledCleaningPreferenceStore::shared() {
    // Created on the first call and never deleted, so references to it stay valid until the
    // process ends.
    static auto* const store = new ScheduledCleaningPreferenceStore(standardUserDefaults());
    return *store;
}

void ScheduledCleaningPreferenceStore::setIsEnabled(bool enabled) {
    // Only a change from off to on restarts the schedule. Enabled weekly on 1 March and set to
    // true again on 5 March, it is still due on 8 March.
    const bool switchesOn = enabled && !isEnabled_;
    isEnabled_ = enabled;
    ud_->set(enabledKey, enabled);
    // Comes before the signal, because `ScheduleRegistrar` re-arms on it and would otherwise count
    // from the previous start.
    if (switchesOn) restartSchedule(clock_->now());
    emit scheduledCleaningPrefsChanged();
}

// The start date is kept, so going from weekly to monthly moves the due date from 7 to 30 days
// after the same anchor.
void ScheduledCleaningPreferenceStore::setFrequency(ScheduledCleaningFrequency frequency) {
    frequency_ = frequency;
    ud_->set(frequencyKey, ScheduledCleaningValues::rawValue(frequency));
    emit scheduledCleaningPrefsChanged();
}

void ScheduledCleaningPreferenceStore::setCustomIntervalAmount(int amount) {
    customIntervalAmount_ = clampedAmount(amount);
    // Stores the clamped amount, not the one passed in, so memory and defaults agree.
    ud_->set(amountKey, customIntervalAmount_);
    emit scheduledCleaningPrefsChanged();
}

void ScheduledCleaningPreferenceStore::setCustomIntervalUnit(CustomCleaningIntervalUnit unit) {
    customIntervalUnit_ = unit;
    ud_->set(unitKey, ScheduledCleaningValues::rawValue(unit));
    emit scheduledCleaningPrefsChanged();
}

std::optional<Date> ScheduledCleaningPreferenceStore::enabledAt() const {
    return ud_->dateValue(enabledAtKey);
}

// Emits nothing, which lets `ScheduleRegistrar::scheduleAnchor` correct the start while working
// out a date without setting off a re-arm.
void ScheduledCleaningPreferenceStore::restartSchedule(Date at) {
    ud_->setDate(enabledAtKey, at);
}

double ScheduledCleaningPreferenceStore::effectiveRepeatIntervalSeconds() const {
    // The custom amount and unit count only when the frequency has no fixed length: 2 weeks give 2
    // * 604800 = 1209600 seconds.
    if (auto fixed = ScheduledCleaningValues::repeatIntervalSeconds(frequency_)) return *fixed;
    return static_cast<double>(customIntervalAmount_) * ScheduledCleaningValues::seconds(customIntervalUnit_);
}

QString ScheduledCleaningPreferenceStore::frequencyName() const {
    return QString::fromStdString(ScheduledCleaningValues::rawValue(frequency_));
}

// An unknown name is ignored: nothing is written and no signal is emitted.
void ScheduledCleaningPreferenceStore::setFrequencyName(const QString& name) {
    if (auto frequency = ScheduledCleaningValues::frequency(name.toStdString())) setFrequency(*frequency);
}

QString ScheduledCleaningPreferenceStore::customIntervalUnitName() const {
    return QString::fromStdString(ScheduledCleaningValues::rawValue(customIntervalUnit_));
}

// Changes the unit even while a fixed frequency is chosen; the interval then stays the same,
// though the signal is still emitted.
void ScheduledCleaningPreferenceStore::setCustomIntervalUnitName(const QString& name) {
    if (auto unit = ScheduledCleaningValues::unit(name.toStdString())) setCustomIntervalUnit(*unit);
}

}  // namespace vantorel
