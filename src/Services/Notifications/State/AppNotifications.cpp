/*
 * Builds the texts of the scheduled-clean and menu-scan notices and hands them to the notification
 * centre, then routes the user's answers back to actions. The two kinds are delivered differently:
 * scheduled notices go out on a short timer without asking for authorization, while menu-scan
 * notices ask first and are posted at once. The clean button appears only if configure() has
 * registered its category before the notice is delivered, and its answer arrives only if
 * installPresentationDelegate() has set the handler.
 */
#include "Services/Notifications/State/AppNotifications.h"

#include <QCoreApplication>
#include <QUuid>

#include "Utilities/Formatting.h"

namespace vantorel {

namespace {

// The notice classes are not QObjects, so they have no tr() of their own; this one looks texts up
// under a fixed context.
QString tr(const char* text) {
    return QCoreApplication::translate("Notifications", text);
}

QString sizeText(int64_t bytes) {
    return QString::fromStdString(formatBytes(bytes));
}

// The centre replaces a pending request that has the same identifier. A new one each time lets two
// notices within the 750 ms delay both appear.
QString freshIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Result notices appear a moment after the work that caused them ends.
constexpr std::chrono::milliseconds scheduledNoticeDelay{750};

}  // namespace

// ---- Scheduled cleanup ----------------------------------------------------------

QCoro::Task<bool> ScheduledCleanupNotices::requestAuthorizationIfNeeded() {
    co_return co_await center_.requestAuthorization();
}

QString ScheduledCleanupNotices::finishedTitle() {
    return tr("Scheduled clean finished");
}

QString ScheduledCleanupNotices::finishedBody(int64_t bytesMovedToTrash, int deletedCount) {
    // arg() fills the lowest-numbered marker left, so the count must come before the size.
    return tr("Moved %1 items to Trash, about %2. Empty the trash to reclaim the space.")
        .arg(deletedCount)
        .arg(sizeText(bytesMovedToTrash));
}

QString ScheduledCleanupNotices::nothingEligibleBody() {
    return tr("Nothing matched your safe settings yet. We\u2019ll try again later.");
}

QString ScheduledCleanupNotices::failedTitle() {
    return tr("Scheduled clean");
}

QString ScheduledCleanupNotices::failedBody() {
    return tr("Something went wrong during the automated clean. Open Brisklet when you get a chance to try again.");
}

QCoro::Task<> ScheduledCleanupNotices::notifyScheduledCleanFinished(int64_t bytesMovedToTrash, int deletedCount) {
    auto posting = deliver(finishedTitle(), finishedBody(bytesMovedToTrash, deletedCount));
    co_await std::move(posting);
}

QCoro::Task<> ScheduledCleanupNotices::notifyNothingEligible() {
    // Shares its title with a clean that moved files; only the body tells the two apart.
    auto posting = deliver(finishedTitle(), nothingEligibleBody());
    co_await std::move(posting);
}

QCoro::Task<> ScheduledCleanupNotices::notifyScheduledCleanFailed() {
    auto posting = deliver(failedTitle(), failedBody());
    co_await std::move(posting);
}

QCoro::Task<> ScheduledCleanupNotices::deliver(QString title, QString body) {
    if (TestHost::isActive(environment_)) co_return;
    NotificationRequest request{.identifier = freshIdentifier(),
                                .title = std::move(title),
                                .body = std::move(body),
                                .categoryIdentifier = {},
                                .trigger = scheduledNoticeDelay};
    // With a trigger set, add() returns once the timer is armed, so the awaiting caller resumes
    // before the notice is posted.
    auto adding = center_.add(std::move(request));
    co_await std::move(adding);
}

// ---- Menu-bar scans ---------------------------------------------------------------

void MenuScanNotifier::configure() {
    // The button's label is translated here, once, and keeps that language until configure() runs
    // again.
    center_.setNotificationCategories(
        {{.identifier = QLatin1String(resultCategoryIdentifier),
          .actions = {{.identifier = QLatin1String(cleanActionIdentifier), .title = tr("Clean Safe Files")}}}});
}

QString MenuScanNotifier::scanResultTitle() {
    return tr("Scan complete");
}

QString MenuScanNotifier::scanResultBody(int64_t readyBytes) {
    // The same limit as in notifyScanResult: 0 bytes gives the all-clear text and no category, 1
    // byte gives a size and the clean button. Change both together, or the button could appear
    // beside the all-clear text.
    if (readyBytes < 1) return tr("You're all clear.");
    return tr("%1 ready to clean.").arg(sizeText(readyBytes));
}

QString MenuScanNotifier::cleanedTitle(int64_t bytesMovedToTrash) {
    return tr("Moved %1 to Trash").arg(sizeText(bytesMovedToTrash));
}

QString MenuScanNotifier::cleanedBody() {
    return tr("Empty the trash to reclaim the space.");
}

QCoro::Task<> MenuScanNotifier::notifyScanResult(int64_t readyBytes) {
    const QString category = readyBytes >= 1 ? QLatin1String(resultCategoryIdentifier) : QString();
    auto posting = deliver(scanResultTitle(), scanResultBody(readyBytes), category);
    co_await std::move(posting);
}

QCoro::Task<> MenuScanNotifier::notifyCleaned(int64_t bytesMovedToTrash) {
    auto posting = deliver(cleanedTitle(bytesMovedToTrash), cleanedBody(), QString());
    co_await std::move(posting);
}

QCoro::Task<> MenuScanNotifier::deliver(QString title, QString body, QString category) {
    if (TestHost::isActive(environment_)) co_return;
    // Authorization here means that a notification server answered; otherwise the notice is
    // dropped without an error.
    if (!co_await center_.requestAuthorization()) co_return;
    NotificationRequest request{.identifier = freshIdentifier(),
                                .title = std::move(title),
                                .body = std::move(body),
                                .categoryIdentifier = std::move(category),
                                .trigger = std::nullopt};
    // Without a trigger the centre posts now, so this waits for the server's reply. Whether
    // posting worked is not passed on.
    auto adding = center_.add(std::move(request));
    co_await std::move(adding);
}

// ---- Answers ------------------------------------------------------------------------

void DesktopNotifications::installPresentationDelegate() {
    // The centre holds one handler, so this replaces an earlier one. It captures this object,
    // which must therefore live as long as the handler is set.
    center_.setResponseHandler([this](const QString&, const QString& actionIdentifier) {
        if (actionIdentifier == QLatin1String(UserNotificationCenter::defaultActionIdentifier)) {
            if (const auto& action = noticeClickAction()) action();
            return;
        }
        if (actionIdentifier != QLatin1String(MenuScanNotifier::cleanActionIdentifier)) return;
        if (const auto& action = cleanAction()) action();
    });
}

}  // namespace vantorel
