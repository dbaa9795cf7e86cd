/*
 * Decides when the window shows onboarding and when it shows the main content, by moving a few
 * flags that the derived visibility getters read. An exit first mounts the content hidden, then a
 * single timer reveals it, unless completion or reduced motion makes the reveal immediate. Each
 * change emits the shared state signal after its flags are set.
 */
#include "Views/Onboarding/OnboardingHandOver.h"

#include "Platform/UserDefaults.h"

namespace vantorel::Onboarding {

OnboardingHandOver::OnboardingHandOver(QObject* parent) : QObject(parent), timers_(FlowTimers::live()) {}

void OnboardingHandOver::setStore(KestroStore* store) {
    if (store_ == store) return;
    store_ = store;
    // With no store this is false; a stored completion also reveals the content at once, with no
    // exit needed.
    hasCompletedOnboarding_ = store_ && store_->defaults()->boolean("hasCompletedOnboarding");
    isMainAppRevealed_ = hasCompletedOnboarding_;
    emit storeChanged();
    emit stateChanged();
}

void OnboardingHandOver::setReduceMotion(bool reduce) {
    if (reduceMotion_ == reduce) return;
    reduceMotion_ = reduce;
    emit stateChanged();
}

void OnboardingHandOver::setRevealed(bool revealed) {
    if (isMainAppRevealed_ == revealed) return;
    isMainAppRevealed_ = revealed;
    emit stateChanged();
}

void OnboardingHandOver::setIsExitingToHome(bool exiting) {
    if (isExitingToHome_ == exiting) return;
    isExitingToHome_ = exiting;
    // Cancelled for either direction, so an abandoned exit cannot reveal the content later.
    if (pendingReveal_) pendingReveal_->cancel();
    pendingReveal_.reset();
    if (!exiting) {
        if (!hasCompletedOnboarding_) isMainAppRevealed_ = false;
        emit stateChanged();
        return;
    }
    if (hasCompletedOnboarding_ || reduceMotion_) {
        isMainAppRevealed_ = true;
        emit stateChanged();
        return;
    }
    // The content has just been mounted, unseen; it is revealed a moment
    // later so its first frame is drawn before the fade starts.
    isMainAppRevealed_ = false;
    emit stateChanged();
    QPointer<OnboardingHandOver> self(this);
    pendingReveal_ = timers_->after(revealDelaySeconds, [self] {
        // The timer may outlive this object or the exit, so both are checked again when it fires.
        if (!self || !self->isExitingToHome_ || self->hasCompletedOnboarding_) return;
        self->pendingReveal_.reset();
        self->setRevealed(true);
    });
}

void OnboardingHandOver::completeOnboarding() {
    // Written before the early return, so the current store gets the flag even on a repeated call.
    if (store_) store_->defaults()->set("hasCompletedOnboarding", true);
    if (hasCompletedOnboarding_) return;
    hasCompletedOnboarding_ = true;
    isMainAppRevealed_ = true;
    emit stateChanged();
}

}  // namespace vantorel::Onboarding
