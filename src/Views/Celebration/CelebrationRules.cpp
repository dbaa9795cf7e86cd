/*
 * Turns the facts of a running or finished cleanup into the choices and wording of the
 * celebration. The outcome and the presence of administrator failures select a header kind, and
 * that kind then steers where the administrator panel goes, which failure rows are listed and
 * which footer action is offered. Since nothing is remembered between calls, the answers agree
 * with each other only if the caller passes every function the same session facts. Parameters
 * called otherFailures stand for the second list made by splitFailures, and the single-failure
 * wording depends on its size.
 */
#include "Views/Celebration/CelebrationRules.h"

#include <algorithm>

#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::Celebration {

namespace {

using Reason = CleanFailureReason;

// Widens a size to the signed 64-bit integer that the %lld placeholders in the localized formats
// stand for.
long long count(std::size_t n) {
    return static_cast<long long>(n);
}

}  // namespace

// Copies each failure into exactly one of the two lists and appends it there, so the session order
// survives in both and the input stays untouched.
FailureSplit splitFailures(const Failures& failures) {
    FailureSplit split;
    for (const auto& failure : failures)
        (failure.reason == Reason::needsAdministrator ? split.administrator : split.other).push_back(failure);
    return split;
}

bool wantsHeaderAtTop(bool isComplete, int removedCount, const Failures& failures) {
    if (!isComplete) return false;
    const auto split = splitFailures(failures);
    // The outcome is resolved from the full failure list, not from one half of the split, because
    // administrator failures count towards it too.
    switch (resolveCleanOutcome(removedCount, failures)) {
    case CleanOutcome::partial:
    case CleanOutcome::allSkippedForSafety:
        // Administrator failures alone don't move the header here; one failure of another kind is
        // enough, since neither a partial nor a skipped outcome has its header replace the card
        // row.
        return !split.other.empty();
    case CleanOutcome::failed:
        // When administrator failures exist, the panel takes the header's place and can't tell the
        // story of another failure, so one is enough to need a card. Without them the header names
        // a lone failure itself, and cards are needed from two on.
        if (!split.administrator.empty()) return !split.other.empty();
        return split.other.size() >= 2;
    case CleanOutcome::cleaned:
    case CleanOutcome::nothingRemoved:
        return false;
    }
    return false;
}

// The threshold is inclusive: exactly 2,147,483,648 bytes passes and one byte less doesn't. A
// partial cleanup never qualifies, however much it moved.
bool showsConfetti(bool armed, CleanOutcome outcome, std::int64_t finalBytesMoved, bool reduceMotion) {
    return armed && outcome == CleanOutcome::cleaned && finalBytesMoved >= confettiThresholdBytes && !reduceMotion;
}

// An overlay that has been up for 0.3 s gets 0.9 s of counting, so the figure lands 1.2 s after it
// appeared. From 1.2 s on the answer is a fixed 0.25 s.
double countUpSeconds(double secondsSinceAppeared) {
    return secondsSinceAppeared < 1.2 ? 1.2 - secondsSinceAppeared : 0.25;
}

HeaderKind headerKind(bool isComplete, bool completionHeaderShown, CleanOutcome outcome,
                      bool hasAdministratorFailures) {
    // The figure stays until the cleanup is complete and the completion header is due as well, so
    // the outcome can't change the header early.
    if (!isComplete || !completionHeaderShown) return HeaderKind::figure;
    switch (outcome) {
    case CleanOutcome::cleaned:
    case CleanOutcome::partial:
        return HeaderKind::figure;
    case CleanOutcome::failed:
        // Administrator failures take precedence: a failed cleanup with both sorts shows the panel
        // as its header and leaves the rest to the failure card.
        return hasAdministratorFailures ? HeaderKind::administrator : HeaderKind::failed;
    case CleanOutcome::allSkippedForSafety:
        return HeaderKind::skipped;
    case CleanOutcome::nothingRemoved:
        return HeaderKind::nothingLeft;
    }
    return HeaderKind::figure;
}

PanelPlace administratorPanelPlace(bool isComplete, bool completionHeaderShown, bool headerAnchoredToTop,
                                   HeaderKind kind, bool hasAdministratorFailures) {
    // This comes before the check for administrator failures because the header kind alone settles
    // the place: the panel is the header then and must not appear a second time.
    if (kind == HeaderKind::administrator) return PanelPlace::header;
    if (!hasAdministratorFailures) return PanelPlace::none;
    // Tested before the footer case because a partial cleanup can satisfy both. With other
    // failures listed its header is at the top and the panel joins the results; with administrator
    // failures only, the header stays put and the panel goes to the footer.
    if (headerAnchoredToTop) return PanelPlace::results;
    if (isComplete && completionHeaderShown && kind == HeaderKind::figure) return PanelPlace::footer;
    return PanelPlace::none;
}

// Only the failed header names a lone failure. Under the administrator header a single other
// failure keeps its row, or it would not be shown there at all.
Failures failureCardRows(HeaderKind kind, const Failures& otherFailures) {
    if (kind == HeaderKind::failed && otherFailures.size() == 1) return {};
    return otherFailures;
}

bool failureCardShowsHeader(HeaderKind kind) {
    return kind == HeaderKind::figure || kind == HeaderKind::administrator;
}

// Offers an action only under the failed header. One failure gets an action suited to its reason,
// while several get one only if a joint retry makes sense.
FooterAction footerAction(HeaderKind kind, const Failures& otherFailures) {
    if (kind != HeaderKind::failed) return {};
    if (otherFailures.size() == 1) {
        const auto& only = otherFailures.front();
        // Retry is tested first, so a reason that allows it never leads to the settings action.
        // The item travels with the action because its reason also chooses the button title.
        if (showsRetry(only.reason)) return {FooterAction::Kind::retry, only, 0};
        if (only.reason == Reason::needsFullDiskAccess) return {FooterAction::Kind::openSettings, std::nullopt, 0};
        return {};
    }
    const int retryable = retryableCount(otherFailures);
    // The count covers the retryable failures, not all of them: three failures of which two are
    // retryable give "Retry 2 items", and with just one retryable there is no action.
    if (retryable >= 2) return {FooterAction::Kind::retryAll, std::nullopt, retryable};
    return {};
}

std::string footerActionTitle(const FooterAction& action) {
    switch (action.kind) {
    case FooterAction::Kind::retry:
        // A retry action must carry its item, as footerAction ensures; the optional is
        // dereferenced without a check.
        return retryTitle(action.item->reason);
    case FooterAction::Kind::retryAll:
        return formatLocalized("Retry %lld items", {static_cast<long long>(action.count)});
    case FooterAction::Kind::openSettings:
        return localized("Open Settings");
    case FooterAction::Kind::none:
        break;
    }
    return {};
}

std::string failedTitle(const Failures& otherFailures) {
    if (otherFailures.size() == 1) return formatLocalized("Couldn't remove %@", {otherFailures.front().displayName});
    return localized("Nothing was cleaned");
}

std::string failedSubtitle(const Failures& otherFailures) {
    // A lone failure explains itself here, matching the title that already names it. Any other
    // number is reported as a count under the general title.
    if (otherFailures.size() == 1) return otherFailures.front().explanation();
    return formatLocalized("%lld items couldn't be removed", {count(otherFailures.size())});
}

// The note appears only for a lone failure whose id is among the retried ones. With several
// failures it is left out, as the header would not say which of them it meant.
std::optional<std::string> failedRetryNote(const Failures& otherFailures, const IDSet& retryFailedIDs) {
    if (otherFailures.size() == 1 && retryFailedIDs.contains(otherFailures.front().id))
        return retriedStillFailingNote();
    return std::nullopt;
}

std::string skippedSubtitle(const Failures& otherFailures) {
    if (otherFailures.size() == 1)
        return formatLocalized("Brisklet kept %@ to stay on the safe side.", {otherFailures.front().displayName});
    return formatLocalized("Brisklet kept %lld items to stay on the safe side.", {count(otherFailures.size())});
}

std::optional<OutcomeHeaderTexts> outcomeHeader(HeaderKind kind, const Failures& otherFailures,
                                                const IDSet& retryFailedIDs) {
    switch (kind) {
    case HeaderKind::failed:
        // The image names are identifiers and stay unlocalized, unlike the texts beside them.
        return OutcomeHeaderTexts{"exclamationmark", failedTitle(otherFailures), failedSubtitle(otherFailures),
                                  failedRetryNote(otherFailures, retryFailedIDs)};
    case HeaderKind::skipped:
        return OutcomeHeaderTexts{"hand.raised", localized("Nothing was cleaned"), skippedSubtitle(otherFailures),
                                  std::nullopt};
    case HeaderKind::nothingLeft:
        return OutcomeHeaderTexts{"checkmark", localized("Nothing left to clean"),
                                  localized("Everything you picked was already gone, so there was nothing to move."),
                                  std::nullopt};
    case HeaderKind::figure:
    case HeaderKind::administrator:
        break;
    }
    return std::nullopt;
}

std::string totalSubtitle(std::int64_t totalBytes) {
    return formatLocalized("of %@", {formatBytes(totalBytes)});
}

std::string currentItemText(const std::optional<std::string>& name) {
    if (name) return formatLocalized("Cleaning %@…", {*name});
    return localized("Cleaning…");
}

std::string progressAccessibilityLabel(std::int64_t displayedBytes, std::int64_t totalBytes) {
    return formatLocalized("Cleaning, %@ of %@", {formatBytes(displayedBytes), formatBytes(totalBytes)});
}

std::string partialLine(int removedCount, int attemptedCount) {
    return formatLocalized("%lld of %lld items cleaned",
                           {static_cast<long long>(removedCount), static_cast<long long>(attemptedCount)});
}

double progressFraction(std::int64_t bytes, std::int64_t totalBytes) {
    // Returning early for a zero or negative total avoids dividing by it. Otherwise both operands
    // become doubles first, so 1 of 4 bytes gives 0.25 and not 0, and the clamp turns 5 of 4 into
    // 1.
    if (totalBytes < 1) return 0;
    return std::clamp(static_cast<double>(bytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

std::string failureCardHeaderText(std::size_t n) {
    if (n == 1) return localized("1 item couldn't be cleaned");
    return formatLocalized("%lld items couldn't be cleaned", {count(n)});
}

// Both footerAction and failureCardOffersRetryAll rely on this count, so the footer and the card
// share one idea of what can be retried.
int retryableCount(const Failures& failures) {
    return static_cast<int>(
        std::count_if(failures.begin(), failures.end(), [](const auto& f) { return showsRetry(f.reason); }));
}

// Counts retryable rows, not rows: a card with three failures of which one is retryable offers no
// joint retry.
bool failureCardOffersRetryAll(const Failures& failures) {
    return retryableCount(failures) >= 2;
}

std::string tileTone(CleanFailureReason reason) {
    switch (reason) {
    case Reason::inUse:
    case Reason::xcodeLicenseNotAccepted:
    case Reason::simulatorServiceNeedsRestart:
    case Reason::simulatorToolsMissing:
    case Reason::stillInstalled:
    case Reason::unknown:
        return "danger";
    case Reason::safetySkipped:
    case Reason::keptForOtherApp:
        return "warning";
    // These reasons leave the switch for the neutral tone below. With no default label, a compiler
    // that checks enum switches can point out a newly added reason.
    case Reason::needsFullDiskAccess:
    case Reason::needsAdministrator:
    case Reason::needsAdministratorAccount:
    case Reason::systemProtected:
    case Reason::moveInFinder:
    case Reason::permissionDenied:
        break;
    }
    return "neutral";
}

std::optional<std::string> statusBadgeTitle(CleanFailureReason reason) {
    switch (reason) {
    case Reason::systemProtected:
        return localized("Protected");
    case Reason::safetySkipped:
        return localized("Skipped");
    case Reason::keptForOtherApp:
        return localized("Kept");
    // Reasons not listed get no badge, and a newly added one falls in here silently.
    default:
        return std::nullopt;
    }
}

std::string retriedStillFailingNote() {
    return localized("Tried again, still couldn't remove it.");
}

// Builds the panel's texts around units: each app is one unit under its own name, while all macOS
// install leftovers together form a single unit. Two apps and four leftover files therefore count
// as three units.
AdministratorPanelTexts administratorPanel(const Failures& items, bool isHelperEnabled, bool isHelperUnresponsive,
                                           bool needsApproval) {
    std::vector<std::string> apps;
    bool hasInstallLeftovers = false;
    for (const auto& item : items) {
        if (item.isMacOSInstallLeftover())
            hasInstallLeftovers = true;
        else
            apps.push_back(item.displayName);
    }
    std::vector<std::string> unitNames = apps;
    // The leftovers go last, so apps are named first and the leftovers are what disappears into
    // the remainder when the list is shortened.
    if (hasInstallLeftovers) unitNames.push_back(localized("Leftover macOS update files"));
    const bool isSingle = unitNames.size() == 1;
    // A lone leftovers unit is single but not a single app, so it still gets the plural wording.
    const bool isSingleApp = isSingle && !hasInstallLeftovers;

    AdministratorPanelTexts texts;
    texts.title = localized("macOS needs your permission");
    switch (unitNames.size()) {
    case 0:
    // With at most one unit the names line stays unset.
    case 1:
        break;
    case 2:
        texts.namesLine = formatLocalized("%@ and %@", {unitNames[0], unitNames[1]});
        break;
    case 3:
        texts.namesLine = formatLocalized("%@, %@, and %@", {unitNames[0], unitNames[1], unitNames[2]});
        break;
    default:
        // Two names are spelled out and the rest counted: five units read as two names and "3
        // more".
        texts.namesLine =
            formatLocalized("%@, %@, and %lld more", {unitNames[0], unitNames[1], count(unitNames.size() - 2)});
        break;
    }

    // The order carries meaning. Once apps is known not to be empty, leftovers mean a mixed list,
    // and a single unit after that must be an app, so apps.front() exists.
    if (apps.empty())
        texts.explanation = localized("These files belong to macOS, so moving them to the Trash needs secure removal.");
    else if (hasInstallLeftovers)
        texts.explanation = localized(
            "An administrator or macOS owns them, so macOS needs your permission before they can move to the Trash.");
    else if (isSingle)
        texts.explanation = formatLocalized(
            "An administrator installed %@, so macOS needs your permission before it can move to the Trash.",
            {apps.front()});
    else
        texts.explanation = localized(
            "An administrator installed them, so macOS needs your permission before they can move to the Trash.");

    texts.trustLine = isSingleApp ? localized("Moved to the Trash, not deleted. Restore it anytime.")
                                  : localized("Moved to the Trash, not deleted. Restore them anytime.");

    // The helper's state outranks the contents: approval first, then setup, then a retry, and only
    // a working helper gets a removal title. Two apps plus leftovers read "Remove 3 items", two
    // apps alone "Remove 2 apps".
    if (needsApproval)
        texts.primaryTitle = localized("Open System Settings");
    else if (!isHelperEnabled)
        texts.primaryTitle = localized("Set up secure removal");
    else if (isHelperUnresponsive)
        texts.primaryTitle = localized("Try Again");
    else if (isSingleApp)
        texts.primaryTitle = formatLocalized("Remove %@", {apps.front()});
    else if (!apps.empty() && hasInstallLeftovers)
        texts.primaryTitle = formatLocalized("Remove %lld items", {count(unitNames.size())});
    else if (!apps.empty())
        texts.primaryTitle = formatLocalized("Remove %lld apps", {count(apps.size())});
    else
        texts.primaryTitle = localized("Move to Trash");

    using Status = AdministratorPanelTexts::Status;
    // Here the enabled helper is looked at first, unlike for the button title, so the approval
    // hint appears only while the helper is off. If it is off and no approval is pending, the
    // status stays none with empty text.
    if (isHelperEnabled && isHelperUnresponsive) {
        texts.status = Status::notResponding;
        texts.statusText = apps.empty()
                               ? localized("Brisklet's secure removal helper isn't responding. Try again later.")
                               : localized(
                                     "Brisklet's secure removal helper isn't responding. Move the app to the Trash in "
                                     "Finder instead.");
    } else if (isHelperEnabled) {
        texts.status = Status::secureRemovalOn;
        texts.statusText = localized("Secure removal is on");
    } else if (needsApproval) {
        texts.status = Status::approvalHint;
        texts.statusText = localized(
            "In System Settings ▸ Login Items, switch Brisklet on under \"Background App Activity,\" then come back.");
    }
    texts.showsFinderButton = isSingleApp;
    return texts;
}

std::string supportCardSentence(std::int64_t milestoneBytes) {
    return formatLocalized("Over %@ cleaned up with Brisklet", {formatBytes(milestoneBytes)});
}

}  // namespace vantorel::Celebration
