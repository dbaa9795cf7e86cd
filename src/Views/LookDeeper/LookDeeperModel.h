#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include <qcoro/qcorotask.h>

#include "Services/Store/KestroStore.h"
#include "Services/Store/LockedPlacesFindings.h"
#include "Services/Store/ScanFlows.h"

namespace vantorel::LookDeeper {

// The look-deeper invitation: asks for Full Disk Access, notices the grant
// within a second of it happening (whoever granted it, wherever), and in
// onboarding reveals what the formerly locked places held. It records no
// grant of its own: it probes and hands each answer to the store, which
// owns the recorded state.
class LookDeeperModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(bool isOnboarding READ isOnboarding WRITE setIsOnboarding NOTIFY contextChanged)
    Q_PROPERTY(bool didClean READ didClean WRITE setDidClean NOTIFY contextChanged)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(bool didOpenSettings READ didOpenSettings NOTIFY didOpenSettingsChanged)
    Q_PROPERTY(QString leadText READ leadText NOTIFY contextChanged)
    Q_PROPERTY(bool isWorthLeadingWith READ isWorthLeadingWith NOTIFY phaseChanged)
    Q_PROPERTY(QString headlineFigure READ headlineFigure NOTIFY phaseChanged)
    Q_PROPERTY(QString smallFindingsMessage READ smallFindingsMessage NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY phaseChanged)
    Q_PROPERTY(QString finishTitle READ finishTitle NOTIFY phaseChanged)

public:
    enum class Context { onboarding, sheet };
    enum class Phase { asking, scanning, revealed };

    static constexpr double pollSeconds = 1.0;
    static constexpr double minimumScanningSeconds = 1.5;

    using LockedPlacesScan = std::function<QCoro::Task<LockedPlacesFindings>(std::stop_token)>;

    explicit LookDeeperModel(QObject* parent = nullptr);
    ~LookDeeperModel() override;

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    // QML hands the store over as a plain object.
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }
    Context context() const { return context_; }
    void setContext(Context context);
    // The context for QML: true in the onboarding flow, false in the sheet.
    bool isOnboarding() const { return context_ == Context::onboarding; }
    void setIsOnboarding(bool onboarding) { setContext(onboarding ? Context::onboarding : Context::sheet); }
    bool didClean() const { return didClean_; }
    void setDidClean(bool didClean);
    // Tests move time by hand and give their own scan; the live timers and
    // the store's scan otherwise.
    void setTimers(std::shared_ptr<FlowTimers> timers) { timers_ = std::move(timers); }
    void setLockedPlacesScan(LockedPlacesScan scan) { scan_ = std::move(scan); }
    // Opens the system's Full Disk Access settings; nothing by default.
    void setOpenSettings(std::function<void()> open) { openSettings_ = std::move(open); }

    Phase phase() const { return phase_; }
    // "asking", "scanning" or "revealed".
    QString phaseName() const;
    bool didOpenSettings() const { return didOpenSettings_; }
    const std::optional<LockedPlacesFindings>& findings() const { return findings_; }
    QString leadText() const;
    bool isWorthLeadingWith() const { return findings_ && findings_->isWorthLeadingWith(); }
    QString headlineFigure() const;
    QString smallFindingsMessage() const;
    // Maps with "kind", "symbol", "title" and "size", largest first.
    QVariantList categories() const;
    QString finishTitle() const;

    static std::string smallFindingsMessage(const LockedPlacesFindings& findings);

    // The view came on screen: polling starts at once, whatever the phase.
    Q_INVOKABLE void appear();
    // The view left the screen: polling and a pending reveal are dropped.
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void letKestroIn();
    Q_INVOKABLE void notNow() { emit notNowRequested(); }
    // The revealed screen's button: in onboarding, findings worth leading
    // with open the tab that holds the largest part.
    Q_INVOKABLE void finish();

signals:
    void storeChanged();
    void contextChanged();
    void phaseChanged();
    void didOpenSettingsChanged();
    void notNowRequested();
    void finished();
    // The user asked for System Settings.
    void settingsOpened();

private:
    QCoro::Task<> pollUntilGranted(std::stop_token stop);
    QCoro::Task<> handleGrant(std::stop_token stop);
    void setPhase(Phase phase);

    QPointer<KestroStore> store_;
    std::shared_ptr<FlowTimers> timers_;
    LockedPlacesScan scan_;
    std::function<void()> openSettings_;
    Context context_ = Context::sheet;
    bool didClean_ = false;
    Phase phase_ = Phase::asking;
    bool didOpenSettings_ = false;
    std::optional<LockedPlacesFindings> findings_;
    std::optional<std::stop_source> polling_;
};

}  // namespace vantorel::LookDeeper
