/*
 * Backs the Settings tab by translating between what QML shows and the stores that own each
 * preference. Getters read the owner afresh on each call, and setters pass the change on and then
 * signal, so a refused change makes the control return to the stored value. Changes from elsewhere
 * arrive through store signals or an observer on the defaults and end in the same signals. Owners
 * may be absent, in which case getters give fixed fallbacks and setters write nothing.
 */
#include "SettingsViewModel.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "Platform/UserDefaults.h"
#include "Services/Developer/DevToolsStaleness.h"
#include "Services/Scan/LargeFileFilter.h"
#include "Utilities/AppSupportFolder.h"
#include "Services/ShellServices/ShellServices.h"
#include "Utilities/Localization.h"
#include "Utilities/State/QtText.h"
#include "Views/Onboarding/FullDiskAccessSettings.h"

namespace vantorel::settings {

namespace {

// Reading, writing and the observer's filter all use these constants; a key read here but left out
// of that filter would go stale when another screen writes it.
constexpr const char* settingsLargeFileSizeKey = "filter.largeFiles.size";
constexpr const char* settingsAppearanceKey = "appearance.mode";
constexpr int settingsDefaultLargeFileSize = 100;

QString settingsText(const char* key) {
    return qtText(localized(key));
}

QVariantMap settingsChoice(const QString& title, const QVariant& value) {
    return {{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
}

// The mode the window shows, by the same rule as the window: dark until a
// mode is stored, "system" for a stored text that names none.
QString settingsWindowMode(const std::optional<UserDefaults::Value>& stored) {
    if (!stored) return QStringLiteral("dark");
    if (stored->is_string()) {
        const auto raw = stored->get<std::string>();
        if (raw == "light" || raw == "dark" || raw == "system") return qtText(raw);
    }
    // A stored value that is no text at all, such as a number, ends here too.
    return QStringLiteral("system");
}

// A missing object and a missing property both read as false, since QObject::property then gives
// an invalid QVariant.
bool settingsBoolProperty(const QObject* object, const char* name) {
    return object && object->property(name).toBool();
}

// Started and left to run: the probe's answer is applied even when the view
// that asked is gone by then, and only its own view hears that it ended.
QCoro::Task<> settingsAccessCheck(QPointer<SettingsViewModel> self, QPointer<KestroStore> store) {
    // The caller must pass a live store, because it is used here before any test. During the wait
    // either object may be destroyed, so both pointers are tested again afterwards. They are taken
    // by value so that they live in the coroutine's own frame.
    const bool granted = co_await store->probeFullDiskAccess();
    // The store gets the answer before the view ends its check, so the view does not leave the
    // checking state while the old answer still stands.
    if (store) store->applyFullDiskAccess(granted);
    if (self) self->finishCheck();
}

}  // namespace

SettingsViewModel::Services SettingsViewModel::Services::live() {
    Services services;
    services.defaults = standardUserDefaults();
    services.schedule = &ScheduledCleaningPreferenceStore::shared();
    services.helper = &PrivilegedHelperPreferenceStore::shared();
    // Left empty where nothing can be opened; canOpenAccessSettings() reports exactly whether this
    // function is set.
    if (canOpenFullDiskAccessSettings())
        services.openFullDiskAccessSettings = [] { vantorel::openFullDiskAccessSettings(); };
    return services;
}

SettingsViewModel::SettingsViewModel(QObject* parent) : SettingsViewModel(Services::live(), parent) {}

SettingsViewModel::SettingsViewModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    connectServices();
    // Defaults given in the services can be observed already; without them this does nothing until
    // setStore() supplies a store.
    observeDefaults();
}

SettingsViewModel::~SettingsViewModel() {
    // The defaults can outlive this view, so the observer has to be taken off here.
    if (observedDefaults_) observedDefaults_->removeObserver(defaultsObserver_);
}

// Runs once, from the constructor; the services do not change afterwards, so these connections are
// not renewed.
void SettingsViewModel::connectServices() {
    if (services_.schedule)
        connect(services_.schedule, &ScheduledCleaningPreferenceStore::scheduledCleaningPrefsChanged, this,
                &SettingsViewModel::scheduleChanged);
    // helperStatus() combines the status, the responsiveness and the last registration's result,
    // so a change in one of them has to refresh the text.
    if (services_.helper) {
        connect(services_.helper, &PrivilegedHelperPreferenceStore::statusChanged, this,
                &SettingsViewModel::helperChanged);
        connect(services_.helper, &PrivilegedHelperPreferenceStore::isUnresponsiveChanged, this,
                &SettingsViewModel::helperChanged);
        connect(services_.helper, &PrivilegedHelperPreferenceStore::lastRegistrationFailedChanged, this,
                &SettingsViewModel::helperChanged);
    }
}

std::shared_ptr<UserDefaults> SettingsViewModel::defaults() const {
    // Defaults given in the services win over the store's own, whichever store is set later.
    if (services_.defaults) return services_.defaults;
    return store_ ? store_->defaults() : nullptr;
}

// Another screen (the Large Files size menu) or another window may change
// the same keys: the tab follows whoever wrote them.
void SettingsViewModel::observeDefaults() {
    auto current = defaults();
    // The same defaults keep their observer, so calling this after each store change does not
    // register a second one.
    if (current == observedDefaults_) return;
    if (observedDefaults_) observedDefaults_->removeObserver(defaultsObserver_);
    // Holding a shared pointer keeps the old defaults alive until the observer has been removed
    // from them.
    observedDefaults_ = std::move(current);
    defaultsObserver_ = 0;
    if (!observedDefaults_) return;
    QPointer<SettingsViewModel> self(this);
    defaultsObserver_ = observedDefaults_->addObserver([self](const std::string& key) {
        // Keys the tab does not show are dropped here, before any work is handed to the view's
        // thread.
        if (key != settingsLargeFileSizeKey && key != settingsAppearanceKey && key != DevToolsStalenessOption::key &&
            key != RemovedAppMonitor::offerLeftoverReviewKey)
            return;
        // Runs at once when the write came from this object's thread, and is queued to that thread
        // otherwise. A queued call may run late, so the pointer is tested again inside.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (!self) return;
                emit self->preferencesChanged();
                // Both signals go out whichever key changed, because the leftover review key feeds
                // offersDeletedAppReviews() when no monitor object is set.
                emit self->removedAppsStateChanged();
            },
            Qt::AutoConnection);
    });
}

void SettingsViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // Without this the previous store would go on announcing access changes for a view that no
    // longer shows it.
    disconnect(storeConnection_);
    store_ = store;
    if (store_)
        storeConnection_ =
            connect(store_, &KestroStore::hasFullDiskAccessChanged, this, &SettingsViewModel::accessChanged);
    // Must follow the assignment of store_, from which defaults() may take its answer. The signals
    // come after it, so whoever reacts to them reads the new store's values.
    observeDefaults();
    emit storeChanged();
    emit accessChanged();
    emit preferencesChanged();
    emit removedAppsStateChanged();
}

void SettingsViewModel::setStartup(QObject* startup) {
    if (startup_ == startup) return;
    // Removes every connection from the old object to this one, whichever of the three signals it
    // had.
    if (startup_) disconnect(startup_, nullptr, this, nullptr);
    startup_ = startup;
    if (startup_) {
        // The object is known only by its signal names, so each is looked up before connecting and
        // a missing one is skipped. SIGNAL() puts a one-character code before the signature, which
        // `signal + 1` steps over for the lookup.
        for (const char* signal :
             {SIGNAL(showsMenuBarIconChanged()), SIGNAL(launchesAtLoginChanged()), SIGNAL(hidesDockIconChanged())})
            if (startup_->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1).constData()) >= 0)
                connect(startup_, signal, this, SIGNAL(startupStateChanged()));
    }
    emit startupChanged();
    emit startupStateChanged();
}

void SettingsViewModel::setRemovedApps(QObject* removedApps) {
    if (removedApps_ == removedApps) return;
    if (removedApps_) disconnect(removedApps_, nullptr, this, nullptr);
    removedApps_ = removedApps;
    // Here the signature is written plainly for the lookup, without the code character that
    // SIGNAL() adds.
    if (removedApps_ && removedApps_->metaObject()->indexOfSignal("isEnabledChanged()") >= 0)
        connect(removedApps_, SIGNAL(isEnabledChanged()), this, SIGNAL(removedAppsStateChanged()));
    emit removedAppsChanged();
    emit removedAppsStateChanged();
}

// ---- Cleaning -------------------------------------------------------------------

QVariantList SettingsViewModel::sizeChoices() {
    QVariantList choices;
    // The value is the threshold's number, the same one that chooseLargeFileSize() takes back and
    // largeFileSize() returns.
    for (const auto size : allLargeFileSizeThresholds)
        choices << settingsChoice(qtText(label(size)), static_cast<int>(size));
    return choices;
}

int SettingsViewModel::largeFileSize() const {
    const auto stored = defaults() ? defaults()->object(settingsLargeFileSizeKey) : std::nullopt;
    if (!stored) return settingsDefaultLargeFileSize;
    if (stored->is_number_integer()) return static_cast<int>(stored->get<long long>());
    return 0;
}

void SettingsViewModel::chooseLargeFileSize(int megabytes) {
    // Only a number that matches a threshold is stored; anything else leaves the old choice and
    // sends no signal.
    if (!largeFileSizeThreshold(megabytes) || !defaults()) return;
    defaults()->set(settingsLargeFileSizeKey, megabytes);
    emit preferencesChanged();
}

// ---- Full Disk Access ------------------------------------------------------------

QString SettingsViewModel::accessStatus() const {
    return hasFullDiskAccess() ? settingsText("Access detected") : settingsText("Access not detected");
}

QString SettingsViewModel::accessStatusColor() const {
    return hasFullDiskAccess() ? QStringLiteral("statusSafeText") : QStringLiteral("statusCheckText");
}

QString SettingsViewModel::accessHint() const {
    // Empty once access is detected, so there is no instruction left to show.
    if (hasFullDiskAccess()) return {};
    return settingsText(
        "Open the copy in Applications. In Full Disk Access, add that copy if needed, enable it, then quit and "
        "reopen Brisklet.");
}

QString SettingsViewModel::checkTitle() const {
    return isChecking_ ? settingsText("Checking…") : settingsText("Check Access Again");
}

void SettingsViewModel::checkAccess() {
    if (isChecking_ || !store_) return;
    // Set before the task starts: if the probe ended without waiting, finishCheck() would run
    // inside the call below, and setting the flag afterwards would leave the check running for
    // good.
    isChecking_ = true;
    emit accessChanged();
    settingsAccessCheck(QPointer<SettingsViewModel>(this), store_);
}

// Called by settingsAccessCheck() at its end; clearing the flag lets checkAccess() start the next
// probe.
void SettingsViewModel::finishCheck() {
    isChecking_ = false;
    emit accessChanged();
}

void SettingsViewModel::openFullDiskAccessSettings() {
    if (services_.openFullDiskAccessSettings) services_.openFullDiskAccessSettings();
}

// ---- Scheduled cleaning -----------------------------------------------------------

QVariantList SettingsViewModel::frequencyChoices() {
    return {settingsChoice(settingsText("Weekly"), QStringLiteral("weekly")),
            settingsChoice(settingsText("Monthly"), QStringLiteral("monthly")),
            settingsChoice(settingsText("Quarterly"), QStringLiteral("quarterly")),
            settingsChoice(settingsText("Custom"), QStringLiteral("custom"))};
}

QVariantList SettingsViewModel::unitChoices() {
    return {settingsChoice(settingsText("days"), QStringLiteral("day")),
            settingsChoice(settingsText("weeks"), QStringLiteral("week")),
            settingsChoice(settingsText("months"), QStringLiteral("month"))};
}

bool SettingsViewModel::scheduleEnabled() const {
    return services_.schedule && services_.schedule->isEnabled();
}

QString SettingsViewModel::frequency() const {
    // Without a schedule store the tab reads as monthly, with 2 weeks as the custom interval, and
    // stays switched off.
    return services_.schedule ? services_.schedule->frequencyName() : QStringLiteral("monthly");
}

bool SettingsViewModel::showsCustomInterval() const {
    // Follows from the frequency alone, so choosing "weekly" hides the custom fields without
    // touching the amount and unit.
    return frequency() == QLatin1String("custom");
}

int SettingsViewModel::customAmount() const {
    return services_.schedule ? services_.schedule->customIntervalAmount() : 2;
}

QString SettingsViewModel::customUnit() const {
    return services_.schedule ? services_.schedule->customIntervalUnitName() : QStringLiteral("week");
}

void SettingsViewModel::setScheduleEnabled(bool enabled) {
    // An unchanged value is not written again, so a switch that merely echoes the stored state has
    // no effect.
    if (services_.schedule && enabled != scheduleEnabled()) services_.schedule->setIsEnabled(enabled);
}

void SettingsViewModel::chooseFrequency(const QString& raw) {
    // A name that ScheduledCleaningValues does not know is ignored, so only valid names reach the
    // store. The scheduleChanged signal then comes from the store's own change.
    if (services_.schedule && ScheduledCleaningValues::frequency(raw.toStdString()))
        services_.schedule->setFrequencyName(raw);
}

void SettingsViewModel::setCustomAmount(int amount) {
    // The store clamps; the field is told even when the kept value did not
    // move, so a typed 0 shows the 1 that was kept.
    if (services_.schedule) services_.schedule->setCustomIntervalAmount(amount);
    emit scheduleChanged();
}

void SettingsViewModel::chooseCustomUnit(const QString& raw) {
    // The same check as for the frequency: an unknown unit is ignored and the kept one stays.
    if (services_.schedule && ScheduledCleaningValues::unit(raw.toStdString()))
        services_.schedule->setCustomIntervalUnitName(raw);
}

// ---- Appearance ------------------------------------------------------------------

QVariantList SettingsViewModel::appearanceChoices() {
    return {settingsChoice(settingsText("System"), QStringLiteral("system")),
            settingsChoice(settingsText("Light"), QStringLiteral("light")),
            settingsChoice(settingsText("Dark"), QStringLiteral("dark"))};
}

QString SettingsViewModel::appearance() const {
    // Missing defaults count as nothing stored, which gives "dark".
    return settingsWindowMode(defaults() ? defaults()->object(settingsAppearanceKey) : std::nullopt);
}

void SettingsViewModel::chooseAppearance(const QString& raw) {
    // The match is exact, so "Dark" with a capital is ignored. These three names must stay the
    // same as those settingsWindowMode() accepts, or a stored choice would read back as "system".
    if (!defaults() ||
        (raw != QLatin1String("system") && raw != QLatin1String("light") && raw != QLatin1String("dark")))
        return;
    // The application follows the key and repaints the window at once.
    defaults()->set(settingsAppearanceKey, raw.toStdString());
    emit preferencesChanged();
}

// ---- Start-up ---------------------------------------------------------------------

bool SettingsViewModel::showsTrayIcon() const {
    return settingsBoolProperty(startup_, "showsMenuBarIcon");
}

bool SettingsViewModel::opensAtLogin() const {
    return settingsBoolProperty(startup_, "launchesAtLogin");
}

bool SettingsViewModel::hidesTaskBarEntry() const {
    return settingsBoolProperty(startup_, "hidesDockIcon");
}

void SettingsViewModel::setShowsTrayIcon(bool show) {
    bool done = false;
    // Called by name because the object's class is not known here; the method must take a bool and
    // return one to match.
    if (startup_)
        QMetaObject::invokeMethod(startup_, "setShowsMenuBarIcon", Q_RETURN_ARG(bool, done), Q_ARG(bool, show));
    // A refusal leaves the switch where the store stands.
    emit startupStateChanged();
}

void SettingsViewModel::setOpensAtLogin(bool open) {
    bool done = false;
    // Switching on needs the tray icon, but switching off is passed on regardless, so the option
    // can still be cleared after the icon has gone.
    if (startup_ && (!open || trayOptionsEnabled()))
        QMetaObject::invokeMethod(startup_, "setLaunchesAtLogin", Q_RETURN_ARG(bool, done), Q_ARG(bool, open));
    // Sent even when nothing was called, so a switch the user has just flipped goes back to the
    // stored state.
    emit startupStateChanged();
}

void SettingsViewModel::setHidesTaskBarEntry(bool hide) {
    // The same one-sided rule as for opening at login: only hiding depends on the tray icon.
    if (startup_ && (!hide || trayOptionsEnabled()))
        QMetaObject::invokeMethod(startup_, "setHidesDockIcon", Q_ARG(bool, hide));
    emit startupStateChanged();
}

// ---- Background helpers --------------------------------------------------------------

bool SettingsViewModel::helperOn() const {
    // Waiting for approval counts as on, so the switch does not fall back while an administrator
    // has yet to answer.
    return services_.helper && (services_.helper->isEnabled() || services_.helper->needsApproval());
}

bool SettingsViewModel::helperNeedsApproval() const {
    return services_.helper && services_.helper->needsApproval();
}

// The order of the tests decides which text wins when several hold. An enabled helper that does
// not respond is reported as such, not as on; a pending approval comes before a failed
// registration; and a failed registration comes before the plain "On" text.
QString SettingsViewModel::helperStatus() const {
    const auto* helper = services_.helper;
    if (!helper) return {};
    if (helper->isEnabled() && helper->isUnresponsive())
        return settingsText("Brisklet's secure removal helper isn't responding. Try again later.");
    if (helper->needsApproval()) return settingsText("Waiting for an administrator to approve the helper.");
    if (helper->lastRegistrationFailed())
        return settingsText("The helper couldn't be turned on. Try again, and approve it when asked.");
    if (helper->isEnabled()) return settingsText("On. Items that need administrator rights go to the Trash too.");
    return settingsText("Off. Items that need administrator rights stay where they are.");
}

void SettingsViewModel::setHelperOn(bool on) {
    if (services_.helper) services_.helper->setEnabled(on);
    // Sent even if the helper's state did not move, so the switch shows helperOn() again after a
    // refusal.
    emit helperChanged();
}

void SettingsViewModel::approveHelper() {
    if (services_.helper) services_.helper->openApprovalSettings();
}

bool SettingsViewModel::offersDeletedAppReviews() const {
    // The monitor object is asked first as the owner of the setting; the stored key is read only
    // while none is set.
    if (removedApps_) return settingsBoolProperty(removedApps_, "isEnabled");
    const auto current = defaults();
    return current && current->boolean(RemovedAppMonitor::offerLeftoverReviewKey);
}

void SettingsViewModel::setOffersDeletedAppReviews(bool offer) {
    // Written through the monitor object alone, never straight to the key. Without that object
    // nothing changes, and deletedAppReviewsAvailable() tells the tab so.
    if (removedApps_) QMetaObject::invokeMethod(removedApps_, "setEnabled", Q_ARG(bool, offer));
    emit removedAppsStateChanged();
}

// ---- Developer ---------------------------------------------------------------------

QVariantList SettingsViewModel::stalenessChoices() {
    // Paired with DevToolsStalenessOption::allDays by position, so both lists need the same length
    // and order. A day count added there needs its title here at the same place.
    const char* titles[] = {"30 days", "90 days", "180 days", "1 year", "2 years", "Off"};
    QVariantList choices;
    for (std::size_t index = 0; index < DevToolsStalenessOption::allDays.size(); ++index)
        choices << settingsChoice(settingsText(titles[index]), DevToolsStalenessOption::allDays[index]);
    return choices;
}

int SettingsViewModel::stalenessDays() const {
    const auto current = defaults();
    // Reads as 180 days while there are no defaults to ask.
    return current ? DevToolsStalenessOption::currentThresholdDays(*current) : 180;
}

void SettingsViewModel::chooseStaleness(int days) {
    // Accepts only day counts that the option type knows, so the stored number can be matched to a
    // choice again.
    if (!DevToolsStalenessOption::fromRawValue(days) || !defaults()) return;
    defaults()->set(DevToolsStalenessOption::key, days);
    emit preferencesChanged();
}

}  // namespace vantorel::settings
