#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "Services/Store/KestroStore.h"
#include "Services/Store/ScanFlows.h"

namespace vantorel::Onboarding {

// The main window's choice between onboarding and its content, and the
// hand-over between them: when onboarding leaves for home, the content is
// mounted unseen behind it and, 120 ms later, revealed (the view fades it
// in over 0.45 s), so the window is never empty.
class OnboardingHandOver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY stateChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding NOTIFY stateChanged)
    Q_PROPERTY(bool isExitingToHome READ isExitingToHome NOTIFY stateChanged)
    Q_PROPERTY(bool isMainAppRevealed READ isMainAppRevealed NOTIFY stateChanged)
    Q_PROPERTY(bool showsMainAppContent READ showsMainAppContent NOTIFY stateChanged)
    Q_PROPERTY(bool showsMainApp READ showsMainApp NOTIFY stateChanged)

public:
    static constexpr double revealDelaySeconds = 0.12;
    static constexpr int fadeMilliseconds = 450;

    explicit OnboardingHandOver(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }
    void setTimers(std::shared_ptr<FlowTimers> timers) { timers_ = std::move(timers); }
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    bool isExitingToHome() const { return isExitingToHome_; }
    bool isMainAppRevealed() const { return isMainAppRevealed_; }
    bool showsMainAppContent() const { return hasCompletedOnboarding_ || isExitingToHome_; }
    bool showsMainApp() const { return hasCompletedOnboarding_ || isMainAppRevealed_ || reduceMotion_; }

    // Onboarding starts (true) or abandons (false) its exit to home.
    void setIsExitingToHome(bool exiting);
    // Onboarding is over: stored under "hasCompletedOnboarding".
    void completeOnboarding();

signals:
    void storeChanged();
    void stateChanged();

private:
    void setRevealed(bool revealed);

    QPointer<KestroStore> store_;
    std::shared_ptr<FlowTimers> timers_;
    FlowTimerHandle pendingReveal_;
    bool reduceMotion_ = false;
    bool hasCompletedOnboarding_ = false;
    bool isExitingToHome_ = false;
    bool isMainAppRevealed_ = false;
};

}  // namespace vantorel::Onboarding
