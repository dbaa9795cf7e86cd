/*
 * Turns the progress and outcome of one deletion session into flat, QML-readable values, and takes
 * the overlay's button presses back as invokable calls. Stored members hold what the timed
 * sequence and the retries change step by step, while totals, header, panel, footer and failure
 * rows come from const getters that hand out plain text, numbers and lists. Apart from
 * `animations` and the constant `doneTitle`, the properties share the signal `stateChanged`, so
 * one emission refreshes them together. A change that should animate therefore has three steps in
 * a fixed order: announce its duration, set the members, then emit.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Services/Deletion/Report/CleanFailureItem.h"
#include "Services/HelperClient/State/PrivilegedHelperPreferenceStore.h"
#include "Utilities/SupportNudge.h"
#include "Views/Celebration/CelebrationRules.h"
#include "Views/Celebration/CelebrationServices.h"

namespace vantorel {

// A forward declaration is enough because this header only holds the session through a shared_ptr.
// Code that calls into the session has to include its full definition.
class DeletionSession;

// The state and sequence of the cleanup celebration overlay: it follows one
// deletion session live, plays the timed completion on its timeline, then
// stays as the cleanup's result with its retries, the administrator route
// and the support nudge. The overlay's QML only draws what this publishes;
// every change that QML animates is announced first in `animations` (the
// milliseconds of the next change of that part, 0 for none).
//
// Main thread only. The session is observed, never owned alone: the store
// keeps it for its retries.
class CelebrationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Presenters create the overlay's controller for their session")

    // ---- Sequence state ----
    Q_PROPERTY(double checkmarkProgress READ checkmarkProgress NOTIFY stateChanged)
    Q_PROPERTY(double checkmarkScale READ checkmarkScale NOTIFY stateChanged)
    Q_PROPERTY(bool checkmarkVisible READ checkmarkVisible NOTIFY stateChanged)
    Q_PROPERTY(bool subtitleShowsComplete READ subtitleShowsComplete NOTIFY stateChanged)
    Q_PROPERTY(bool completionLinesVisible READ completionLinesVisible NOTIFY stateChanged)
    Q_PROPERTY(bool footerVisible READ footerVisible NOTIFY stateChanged)
    Q_PROPERTY(bool progressGroupVisible READ progressGroupVisible NOTIFY stateChanged)
    Q_PROPERTY(qint64 displayedBytes READ displayedBytes NOTIFY stateChanged)
    Q_PROPERTY(double displayedFraction READ displayedFraction NOTIFY stateChanged)
    Q_PROPERTY(bool showsTimeTagline READ showsTimeTagline NOTIFY stateChanged)
    Q_PROPERTY(bool completionHeaderShown READ completionHeaderShown NOTIFY stateChanged)
    Q_PROPERTY(bool headerAnchoredToTop READ headerAnchoredToTop NOTIFY stateChanged)
    Q_PROPERTY(int boltFlashToken READ boltFlashToken NOTIFY stateChanged)
    Q_PROPERTY(bool showsConfetti READ showsConfetti NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap animations READ animations NOTIFY animationsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY stateChanged)

    // ---- Figure header ----
    Q_PROPERTY(bool isComplete READ isComplete NOTIFY stateChanged)
    Q_PROPERTY(QString figureText READ figureText NOTIFY stateChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY stateChanged)
    Q_PROPERTY(QString currentItemText READ currentItemText NOTIFY stateChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY stateChanged)
    Q_PROPERTY(QString partialLine READ partialLine NOTIFY stateChanged)
    Q_PROPERTY(QVariantList comparisonItems READ comparisonItems NOTIFY stateChanged)
    Q_PROPERTY(double elapsedSeconds READ elapsedSeconds NOTIFY stateChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY stateChanged)

    // ---- Outcome header and results ----
    Q_PROPERTY(QString headerKind READ headerKindName NOTIFY stateChanged)
    Q_PROPERTY(QString outcomeSymbol READ outcomeSymbol NOTIFY stateChanged)
    Q_PROPERTY(QString outcomeTitle READ outcomeTitle NOTIFY stateChanged)
    Q_PROPERTY(QString outcomeSubtitle READ outcomeSubtitle NOTIFY stateChanged)
    Q_PROPERTY(QString outcomeNote READ outcomeNote NOTIFY stateChanged)
    Q_PROPERTY(QString panelPlace READ panelPlaceName NOTIFY stateChanged)
    Q_PROPERTY(QVariantList administratorItems READ administratorItems NOTIFY stateChanged)
    Q_PROPERTY(bool isHelperEnabled READ isHelperEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool isHelperUnresponsive READ isHelperUnresponsive NOTIFY stateChanged)
    Q_PROPERTY(bool helperNeedsApproval READ helperNeedsApproval NOTIFY stateChanged)
    Q_PROPERTY(bool administratorWorking READ administratorWorking NOTIFY stateChanged)
    Q_PROPERTY(QVariantList failureCardRows READ failureCardRowsForViews NOTIFY stateChanged)
    Q_PROPERTY(bool failureCardShowsHeader READ failureCardShowsHeader NOTIFY stateChanged)
    Q_PROPERTY(QStringList retryingIDs READ retryingIDList NOTIFY stateChanged)
    Q_PROPERTY(QStringList retryFailedIDs READ retryFailedIDList NOTIFY stateChanged)

    // ---- Footer ----
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString footerActionKind READ footerActionKind NOTIFY stateChanged)
    Q_PROPERTY(QString footerActionTitle READ footerActionTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isRetrying READ isRetrying NOTIFY stateChanged)
    Q_PROPERTY(bool reservesTrashDisclaimerSpace READ reservesTrashDisclaimerSpace NOTIFY stateChanged)
    Q_PROPERTY(bool showsOwnershipWarning READ showsOwnershipWarning NOTIFY stateChanged)
    Q_PROPERTY(QStringList notes READ notes NOTIFY stateChanged)
    Q_PROPERTY(bool hasSupportMilestone READ hasSupportMilestone NOTIFY stateChanged)
    Q_PROPERTY(qint64 supportMilestoneBytes READ supportMilestoneValue NOTIFY stateChanged)
    Q_PROPERTY(QString supportCardSentence READ supportCardSentence NOTIFY stateChanged)
    Q_PROPERTY(bool hasSupportFooterLine READ hasSupportFooterLine NOTIFY stateChanged)
    Q_PROPERTY(QString supportLinePrefix READ supportLinePrefix NOTIFY stateChanged)
    Q_PROPERTY(QString supportLineLinkText READ supportLineLinkText NOTIFY stateChanged)
    Q_PROPERTY(bool supportLinkOpened READ supportLinkOpened NOTIFY stateChanged)

public:
    // Passed by value and kept for the controller's whole life. With the defaults, the button
    // reads "Done", the nudge is allowed, no failure counts as already retried, and the
    // `reduceMotion` function is empty. Calling an empty std::function throws, so it has to be
    // tested before use.
    struct Options {
        QString doneTitle = QStringLiteral("Done");
        bool allowsSupportNudge = true;
        std::set<std::string> retryFailedIDs;  // failures whose retry already changed nothing
        // The system's reduce-motion setting; the appearance's when empty.
        std::function<bool()> reduceMotion;
    };

    // The three shared pointers keep session, services and timeline alive at least as long as this
    // controller. `parent` is ordinary QObject ownership: a parent deletes the controller with
    // itself, so such a controller must not also be held by an owning smart pointer.
    CelebrationController(std::shared_ptr<DeletionSession> session, Options options,
                          std::shared_ptr<CelebrationServices> services, std::shared_ptr<CelebrationTimeline> timeline,
                          QObject* parent = nullptr);
    ~CelebrationController() override;

    // ---- Lifecycle, called by the overlay ----
    // The overlay appeared: follow the session from here and refresh the
    // helper's status.
    Q_INVOKABLE void appear();
    // The overlay went away: the completion sequence stops.
    Q_INVOKABLE void disappear();

    // ---- Actions ----
    Q_INVOKABLE void retryFailure(const QString& id);
    // Takes no id, unlike `retryFailure`, so the set of failures to retry has to be worked out
    // here and not in QML.
    Q_INVOKABLE void retryAllFailures();
    Q_INVOKABLE void handleAdministratorAction();
    Q_INVOKABLE void revealAdministratorItemInFinder();
    Q_INVOKABLE void showFailureInFinder(const QString& id);
    Q_INVOKABLE void openFullDiskAccessSettings();
    Q_INVOKABLE void performFooterAction();
    Q_INVOKABLE void openSupportLink();
    // The done button: the presenter decides what follows.
    Q_INVOKABLE void done();

    // ---- State ----
    double checkmarkProgress() const { return checkmarkProgress_; }
    double checkmarkScale() const { return checkmarkScale_; }
    bool checkmarkVisible() const { return checkmarkVisible_; }
    bool subtitleShowsComplete() const { return subtitleShowsComplete_; }
    bool completionLinesVisible() const { return completionLinesVisible_; }
    bool footerVisible() const { return footerVisible_; }
    bool progressGroupVisible() const { return progressGroupVisible_; }
    // Not a QML property: views bind to `showsConfetti()`, which is derived, so a change to this
    // flag reaches them only through that getter and a `stateChanged`.
    bool confettiArmed() const { return confettiArmed_; }
    // Returned as qint64, the integer type the property system declares, while the member is
    // std::int64_t; both are 64 bits wide, so no value is lost here. In QML the number becomes a
    // double, exact up to 2^53 bytes, about 9 petabytes.
    qint64 displayedBytes() const { return displayedBytes_; }
    double displayedFraction() const { return displayedFraction_; }
    bool showsTimeTagline() const { return showsTimeTagline_; }
    bool didBeginCompletion() const { return didBeginCompletion_; }
    bool completionHeaderShown() const { return completionHeaderShown_; }
    bool headerAnchoredToTop() const { return headerAnchoredToTop_; }
    int boltFlashToken() const { return boltFlashToken_; }
    // A reference to the live set, not a snapshot: it changes as retries start and end, and it is
    // valid only while the controller exists. Copy it if the ids are needed later.
    const std::set<std::string>& retryingFailureIDs() const { return retryingFailureIDs_; }
    const std::set<std::string>& retryFailedIDSet() const { return retryFailedIDs_; }
    // Keeps "no milestone" apart from a milestone of 0 bytes. C++ callers can use this one getter
    // where QML needs the pair `hasSupportMilestone` and `supportMilestoneBytes`.
    std::optional<std::int64_t> supportMilestoneBytes() const { return supportMilestoneBytes_; }
    const std::optional<SupportNudge::Line>& supportFooterLine() const { return supportFooterLine_; }
    bool supportLinkOpened() const { return supportLinkOpened_; }
    QVariantMap animations() const { return animations_; }
    // Backed by no member of its own, and announced to QML by `stateChanged` only. A binding
    // therefore keeps its last answer until the next emission, even if the setting behind it has
    // changed meanwhile.
    bool reduceMotion() const;

    // ---- Derived ----
    bool isComplete() const;
    // This getter and the next ones return C++ types for code that makes decisions. QML can't read
    // those directly, so several have a counterpart for it: `headerKind()` has `headerKindName()`,
    // `panelPlace()` has `panelPlaceName()`, and `failureCardRows()` has
    // `failureCardRowsForViews()`. A new enum value needs its string in the counterpart and a
    // matching case in the QML.
    CleanOutcome outcome() const;
    Celebration::FailureSplit failures() const;
    bool showsConfetti() const;
    Celebration::HeaderKind headerKind() const;
    Celebration::PanelPlace panelPlace() const;
    Celebration::FooterAction footerAction() const;
    Celebration::Failures failureCardRows() const;

    QString figureText() const;
    QString subtitleText() const;
    QString currentItemText() const;
    QString progressLabel() const;
    QString partialLine() const;
    QVariantList comparisonItems() const;
    // QML doesn't poll this: a bound text moves on only when `stateChanged` is emitted, not with
    // the passing of time.
    double elapsedSeconds() const;
    QString timeText() const;
    QString headerKindName() const;
    QString outcomeSymbol() const;
    QString outcomeTitle() const;
    QString outcomeSubtitle() const;
    QString outcomeNote() const;
    QString panelPlaceName() const;
    QVariantList administratorItems() const;
    bool isHelperEnabled() const;
    bool isHelperUnresponsive() const;
    bool helperNeedsApproval() const;
    bool administratorWorking() const;
    QVariantList failureCardRowsForViews() const;
    // Depends on the header kind alone, so the card's own header and the overlay's header can't be
    // decided from different facts.
    bool failureCardShowsHeader() const { return Celebration::failureCardShowsHeader(headerKind()); }
    QStringList retryingIDList() const;
    QStringList retryFailedIDList() const;
    // Declared CONSTANT, with no notify signal. Changing `options_.doneTitle` after QML has bound
    // to it would leave the old text on the button.
    QString doneTitle() const { return options_.doneTitle; }
    QString footerActionKind() const;
    QString footerActionTitle() const;
    // Derived from the set, so there is no separate flag to keep in step. With two ids in it,
    // removing one still gives true; only removing the second gives false. An id left behind would
    // keep this true.
    bool isRetrying() const { return !retryingFailureIDs_.empty(); }
    bool reservesTrashDisclaimerSpace() const;
    bool showsOwnershipWarning() const;
    QStringList notes() const;
    bool hasSupportMilestone() const { return supportMilestoneBytes_.has_value(); }
    // Gives 0 when there is no milestone, so 0 alone can't be read as "none"; check
    // `hasSupportMilestone` first.
    qint64 supportMilestoneValue() const { return supportMilestoneBytes_.value_or(0); }
    QString supportCardSentence() const;
    bool hasSupportFooterLine() const { return supportFooterLine_.has_value(); }
    QString supportLinePrefix() const;
    QString supportLineLinkText() const;

    // Milliseconds of the spring that brings the checkmark in.
    static int checkmarkSpringMilliseconds();

signals:
    // Emitted for a change to nearly any property, so every binding on them is evaluated again.
    // Getters must stay cheap and must not emit it themselves, or they would loop.
    void stateChanged();
    // Separate from `stateChanged` so that a new duration can reach QML before the value it
    // applies to. In the other order, the change would start with the previous duration.
    void animationsChanged();
    void doneRequested();

private:
    void handleAppear();
    void refreshHelperStatus();
    void mirrorLiveProgress(std::int64_t bytes);
    void beginCompletionSequence();
    void runSequenceWithMotion();
    void runSequenceReduced();
    void finishingChanges();
    void reconcileHeaderWithOutcome();
    void resolveSupportNudge();
    void helperStatusChanged();
    void retryItem(const CleanFailureItem& failure);
    void retryInstallLeftovers(const std::vector<CleanFailureItem>& group, bool viaAdministrator);
    void noteRetryChangedNothing(const std::vector<CleanFailureItem>& retried);
    void retryAdministratorFailures();
    void addFreedBytes(std::int64_t bytes);
    // Returns a copy, or nothing if the id matches no failure. Ids come back from QML as text, and
    // the list may have changed since the row was drawn, so callers have to handle the empty case.
    std::optional<CleanFailureItem> failureWithID(const std::string& id) const;
    std::vector<CleanFailureItem> retryableInstallLeftovers() const;
    // Announces how the next change of `part` animates (0: at once).
    void animate(const char* part, int milliseconds);
    int eased(int milliseconds) const;
    // Directly connected handlers, such as QML bindings, run before this returns. Set all members
    // that belong together first, or views will read a half-updated state.
    void changed() { emit stateChanged(); }
    // Runs `step` after `seconds` of the sequence's timeline; with
    // `stopIfCancelled` the step is dropped once the sequence was cancelled.
    void sequenceStep(double seconds, bool stopIfCancelled, std::function<void()> step);

    std::shared_ptr<DeletionSession> session_;
    Options options_;
    std::shared_ptr<CelebrationServices> services_;
    std::shared_ptr<CelebrationTimeline> timeline_;

    double checkmarkProgress_ = 0;
    double checkmarkScale_ = 0.85;
    bool checkmarkVisible_ = false;
    bool subtitleShowsComplete_ = false;
    bool completionLinesVisible_ = false;
    bool footerVisible_ = false;
    // The one flag that starts true: the overlay opens on the progress display, with the
    // checkmark, completion lines, footer and time tagline still hidden.
    bool progressGroupVisible_ = true;
    bool confettiArmed_ = false;
    std::int64_t displayedBytes_ = 0;
    double displayedFraction_ = 0;
    bool showsTimeTagline_ = false;
    double appearedAt_ = 0;
    bool didBeginCompletion_ = false;
    // Affects only steps scheduled with `stopIfCancelled`; a step scheduled without it still runs
    // after cancellation.
    bool sequenceCancelled_ = false;
    std::set<std::string> retryingFailureIDs_;
    // Kept apart from `retryingFailureIDs_`: that set holds retries still running, this one those
    // that ended without changing anything. Being sets, both ignore an id added twice.
    std::set<std::string> retryFailedIDs_;
    bool completionHeaderShown_ = false;
    bool headerAnchoredToTop_ = false;
    // A number and not a flag, because `stateChanged` doesn't tell which value changed. Going from
    // 1 to 2 shows a QML binding a second flash, while a bool set to true again would look
    // unchanged.
    int boltFlashToken_ = 0;
    std::optional<std::int64_t> supportMilestoneBytes_;
    std::optional<SupportNudge::Line> supportFooterLine_;
    bool supportLinkOpened_ = false;
    bool helperWasEnabled_ = false;
    // Keyed by part name with one entry per part, so a later announcement replaces the earlier
    // one. A part with no entry reads as undefined in QML, not as 0.
    QVariantMap animations_;
};

}  // namespace vantorel
