#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Services/Deletion/Report/CleanFailureItem.h"
#include "Services/Deletion/Report/CleanOutcome.h"

// The decisions of the cleanup celebration overlay, its failure card and its
// administrator panel, as plain functions of the facts they are shown: which
// header stands, where the panel goes, which footer action is offered, and
// every text they draw. The overlay's controller and its QML read them; none
// keeps state.
namespace vantorel::Celebration {

using Failures = std::vector<CleanFailureItem>;
using IDSet = std::set<std::string>;

// ---- Facts of a session ---------------------------------------------------

struct FailureSplit {
    Failures administrator;  // reason `needsAdministrator`, in session order
    Failures other;          // every other failure, in session order
};
FailureSplit splitFailures(const Failures& failures);

// The header moves to the top when failure cards have to be listed under it;
// a single failure of a cleanup that removed nothing is told by the header.
bool wantsHeaderAtTop(bool isComplete, int removedCount, const Failures& failures);

// Confetti only for a clean sweep of at least 2 GiB, never with reduce motion.
inline constexpr std::int64_t confettiThresholdBytes = 2'147'483'648;
bool showsConfetti(bool armed, CleanOutcome outcome, std::int64_t finalBytesMoved, bool reduceMotion);

// How long the figure counts up to its final total, given how long the
// overlay has been up: a quick cleanup still gets a full 1.2 s of count-up
// from the moment the overlay appeared, a slow one a short settle.
double countUpSeconds(double secondsSinceAppeared);

// The bolt of the time tagline flashes for a cleanup faster than this.
inline constexpr double fastCleanSeconds = 3.0;

// ---- Header, results and footer ------------------------------------------

enum class HeaderKind { figure, administrator, failed, skipped, nothingLeft };
HeaderKind headerKind(bool isComplete, bool completionHeaderShown, CleanOutcome outcome, bool hasAdministratorFailures);

// Where the administrator panel stands: in place of the header, in the
// results under a header at the top, or first in the footer group.
enum class PanelPlace { none, header, results, footer };
PanelPlace administratorPanelPlace(bool isComplete, bool completionHeaderShown, bool headerAnchoredToTop,
                                   HeaderKind kind, bool hasAdministratorFailures);

// The rows of the failure card: none when the failed header already tells
// the single failure.
Failures failureCardRows(HeaderKind kind, const Failures& otherFailures);
// The card's own header row only stands under the figure or the panel.
bool failureCardShowsHeader(HeaderKind kind);

struct FooterAction {
    enum class Kind { none, retry, retryAll, openSettings };
    Kind kind = Kind::none;
    std::optional<CleanFailureItem> item;  // for `retry`
    int count = 0;                         // for `retryAll`

    bool operator==(const FooterAction&) const = default;
};
FooterAction footerAction(HeaderKind kind, const Failures& otherFailures);
std::string footerActionTitle(const FooterAction& action);

// Texts of the failed and skipped headers; only the non-administrator
// failures count (under these headers there are no administrator failures).
std::string failedTitle(const Failures& otherFailures);
std::string failedSubtitle(const Failures& otherFailures);
std::optional<std::string> failedRetryNote(const Failures& otherFailures, const IDSet& retryFailedIDs);
std::string skippedSubtitle(const Failures& otherFailures);

struct OutcomeHeaderTexts {
    std::string systemImage;
    std::string title;
    std::string subtitle;
    std::optional<std::string> note;
};
// The badge and texts of an outcome header; the figure and administrator
// kinds have none.
std::optional<OutcomeHeaderTexts> outcomeHeader(HeaderKind kind, const Failures& otherFailures,
                                                const IDSet& retryFailedIDs);

// ---- Figure header and progress -------------------------------------------

// "of 1.2 GB" while the total stands, the removal wording once complete.
std::string totalSubtitle(std::int64_t totalBytes);
std::string currentItemText(const std::optional<std::string>& name);
std::string progressAccessibilityLabel(std::int64_t displayedBytes, std::int64_t totalBytes);
// "3 of 5 items cleaned" for a partial cleanup.
std::string partialLine(int removedCount, int attemptedCount);
// The bar's fill for a byte count: never beyond full, empty without a total.
double progressFraction(std::int64_t bytes, std::int64_t totalBytes);

// ---- Failure card ---------------------------------------------------------

std::string failureCardHeaderText(std::size_t count);
int retryableCount(const Failures& failures);
// The card offers "Retry all" from two retryable rows on.
bool failureCardOffersRetryAll(const Failures& failures);
// The rows scroll in a frame of fixed height from this many on.
inline constexpr std::size_t failureCardScrollingRows = 5;
inline constexpr double failureCardScrollHeight = 212;
// Tone of the icon tile and of the status badge: "neutral", "warning" or "danger".
std::string tileTone(CleanFailureReason reason);
std::optional<std::string> statusBadgeTitle(CleanFailureReason reason);
std::string retriedStillFailingNote();

// ---- Administrator panel --------------------------------------------------

struct AdministratorPanelTexts {
    enum class Status { none, notResponding, secureRemovalOn, approvalHint };

    std::string title;
    std::optional<std::string> namesLine;
    std::string explanation;
    std::string trustLine;
    std::string primaryTitle;
    Status status = Status::none;
    std::string statusText;  // empty for `none`
    bool showsFinderButton = false;
};
AdministratorPanelTexts administratorPanel(const Failures& items, bool isHelperEnabled, bool isHelperUnresponsive,
                                           bool needsApproval);

// ---- Support nudge --------------------------------------------------------

std::string supportCardSentence(std::int64_t milestoneBytes);

}  // namespace vantorel::Celebration
