/*
 * Carries QML's loosely typed values into the celebration rules and their answers back. Rows are
 * rebuilt as failure items, numbers are converted to the integer types the rules take, and texts
 * return as QString. The wording and the choices stay in the rules; only the conversions and the
 * key names are settled here, and no state is kept.
 */
#include "Views/Celebration/CelebrationTexts.h"

#include <algorithm>
#include <cmath>

#include "Utilities/Formatting.h"
#include "Views/Celebration/CelebrationRules.h"
#include "Utilities/State/QtText.h"

namespace vantorel {

namespace {

// Fills just the four fields the rows carry. A missing key gives an empty string, and an
// unrecognised reason becomes unknown, so a malformed row still counts as a failure.
Celebration::Failures failuresFrom(const QVariantList& rows) {
    Celebration::Failures failures;
    for (const auto& value : rows) {
        const QVariantMap row = value.toMap();
        CleanFailureItem item;
        item.id = row.value("id").toString().toStdString();
        item.path = row.value("path").toString().toStdString();
        item.displayName = row.value("displayName").toString().toStdString();
        item.reason = cleanFailureReasonFromRawValue(row.value("reason").toString().toStdString())
                          .value_or(CleanFailureReason::unknown);
        failures.push_back(std::move(item));
    }
    return failures;
}

// These names are what QML compares against, so changing one means changing the views too.
QString statusName(Celebration::AdministratorPanelTexts::Status status) {
    using Status = Celebration::AdministratorPanelTexts::Status;
    switch (status) {
    case Status::none:
        return QStringLiteral("none");
    case Status::notResponding:
        return QStringLiteral("notResponding");
    case Status::secureRemovalOn:
        return QStringLiteral("secureRemovalOn");
    case Status::approvalHint:
        return QStringLiteral("approvalHint");
    }
    return {};
}

}  // namespace

QString CelebrationTexts::failureCardHeader(int count) const {
    // A negative count is raised to zero first, since converting -1 to an unsigned size would give
    // a huge number.
    return qtText(Celebration::failureCardHeaderText(static_cast<std::size_t>(std::max(0, count))));
}

bool CelebrationTexts::failureCardOffersRetryAll(const QVariantList& rows) const {
    return Celebration::failureCardOffersRetryAll(failuresFrom(rows));
}

QVariantMap CelebrationTexts::administratorPanel(const QVariantList& items, bool isHelperEnabled,
                                                 bool isHelperUnresponsive, bool needsApproval) const {
    const auto texts =
        Celebration::administratorPanel(failuresFrom(items), isHelperEnabled, isHelperUnresponsive, needsApproval);
    // An unset names line becomes an empty string, so QML finds text under that key in either
    // case.
    return {
        {"title", qtText(texts.title)},
        {"namesLine", qtText(texts.namesLine.value_or(std::string()))},
        {"explanation", qtText(texts.explanation)},
        {"trustLine", qtText(texts.trustLine)},
        {"primaryTitle", qtText(texts.primaryTitle)},
        {"status", statusName(texts.status)},
        {"statusText", qtText(texts.statusText)},
        {"showsFinderButton", texts.showsFinderButton},
    };
}

QString CelebrationTexts::supportCardSentence(double milestoneBytes) const {
    return qtText(Celebration::supportCardSentence(static_cast<std::int64_t>(milestoneBytes)));
}

QString CelebrationTexts::bytesText(double bytes) const {
    // A figure that is counting up passes fractions, which are rounded to the nearest byte: 1536.7
    // becomes 1537, where a plain cast would give 1536.
    return qtText(formatBytes(static_cast<std::int64_t>(std::llround(bytes))));
}

}  // namespace vantorel
