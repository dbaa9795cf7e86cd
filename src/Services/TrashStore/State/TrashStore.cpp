#include "Services/TrashStore/State/TrashStore.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "Platform/Log.h"
#include "Platform/Trash.h"
#include "Utilities/StandardizedPath.h"
#include "Utilities/State/DesktopLauncher.h"

namespace vantorel {

namespace {

// Follows the application's active state through the GUI application's
// signal when there is one; a process without one counts as active.
class ApplicationActivity : public QObject {
    Q_OBJECT
public:
    static ApplicationActivity& shared() {
        static auto* activity = new ApplicationActivity(QCoreApplication::instance());
        return *activity;
    }
    bool isActive() const { return active_; }

private:
    explicit ApplicationActivity(QObject* app) : QObject(app) {
        if (!app) return;
        const int index = app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
        if (index < 0) return;
        connect(app, app->metaObject()->method(index), this,
                staticMetaObject.method(staticMetaObject.indexOfMethod("stateChanged(Qt::ApplicationState)")));
    }

    Q_INVOKABLE void stateChanged(Qt::ApplicationState state) { active_ = state == Qt::ApplicationActive; }

private:
    bool active_ = true;
};

}  // namespace

std::chrono::milliseconds TrashStore::Timing::retryDelay(int consecutiveInconclusive) const {
    const int widenings = consecutiveInconclusive - retriesAtFirstInterval;
    if (widenings <= 0) return retryInterval;
    auto delay = retryInterval;
    for (int i = 0; i < widenings && delay < longestRetryInterval; ++i) delay *= 2;
    return std::min(delay, longestRetryInterval);
}

TrashStore::TrashStore(std::vector<std::filesystem::path> trashURLs, TrashReadings::MeasureSizes measureSizes,
                       Options options, QObject* parent)
    : QObject(parent),
      trashURLs_(std::move(trashURLs)),
      measureSizes_(std::move(measureSizes)),
      options_(std::move(options)) {
    if (!options_.isApplicationActive)
        options_.isApplicationActive = [] { return ApplicationActivity::shared().isActive(); };
    if (!options_.listFolder) options_.listFolder = TrashReadings::listing;

    debounceTimer_.setSingleShot(true);
    debounceTimer_.setTimerType(Qt::PreciseTimer);
    debounceTimer_.setInterval(options_.timing.debounceInterval);
    connect(&debounceTimer_, &QTimer::timeout, this, [this] { requestPass(QStringLiteral("folder change")); });

    retryTimer_.setSingleShot(true);
    retryTimer_.setTimerType(Qt::PreciseTimer);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { requestPass(QStringLiteral("retry")); });

    pollTimer_.setSingleShot(true);
    pollTimer_.setTimerType(Qt::PreciseTimer);
    pollTimer_.setInterval(options_.timing.pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &TrashStore::pollFired);

    connect(&passWatcher_, &QFutureWatcherBase::finished, this, &TrashStore::finishPass);

    requestPass(QStringLiteral("launch"));
    startWatchingIfNeeded();
    if (options_.pollsWhileActive) pollTimer_.start();
}

TrashStore::~TrashStore() {
    watchers_.clear();
    // A pass still measuring finishes first: its measuring function may
    // belong to whoever is releasing the store.
    disconnect(&passWatcher_, nullptr, this, nullptr);
    passWatcher_.waitForFinished();
    // Callers still waiting for a pass are released; their tasks end without
    // touching the store.
    for (auto& [number, promise] : waiters_) promise->finish();
    waiters_.clear();
}

TrashStore& TrashStore::shared() {
    static auto* store = [] {
        Options options;
        options.pollsWhileActive = true;
        return new TrashStore(trashDirectories(), TrashReadings::defaultMeasureSizes, std::move(options),
                              QCoreApplication::instance());
    }();
    return *store;
}

std::vector<std::filesystem::path> TrashStore::trashDirectories() {
    const auto home = standardizedPath(Trash::homeTrashFolder());
    std::vector<std::filesystem::path> folders{std::filesystem::path(home) / "files"};
    for (const auto& trash : Trash::trashFolders()) {
        if (standardizedPath(trash) != home)
            folders.push_back(std::filesystem::path(standardizedPath(trash)) / "files");
    }
    return folders;
}

QCoro::Task<void> TrashStore::refresh(QString trigger) {
    // Only the future is awaited: the store may be gone when it finishes.
    auto answered = requestPass(trigger);
    co_await answered;
}

void TrashStore::openTrashInFinder() {
    if (trashURLs_.empty()) return;
    DesktopLauncher::shared()->openUrl(QUrl::fromLocalFile(QString::fromStdString(trashURLs_.front().string())));
}

void TrashStore::requestRefresh(const QString& trigger) {
    requestPass(trigger);
}

QFuture<void> TrashStore::requestPass(const QString& /*trigger: the cause, for debugging*/) {
    auto promise = std::make_shared<QPromise<void>>();
    auto future = promise->future();
    promise->start();
    if (trashURLs_.empty()) {
        promise->finish();
        return future;
    }
    waiters_.emplace(++requestedPasses_, std::move(promise));
    startPassIfNeeded();
    return future;
}

void TrashStore::startPassIfNeeded() {
    if (passRunning_ || answeredPasses_ >= requestedPasses_) return;
    passRunning_ = true;
    notedRequest_ = requestedPasses_;
    ++passNumber_;
    auto urls = trashURLs_;
    auto measure = measureSizes_;
    auto list = options_.listFolder;
    auto known = originByEntry_.value_or(TrashReadings::Origins());
    passWatcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [urls, measure, list, known] {
        auto reading = TrashReadings::readTrash(urls, measure, list);
        return Pass{std::move(reading), TrashReadings::listOrigins(urls, list, known)};
    }));
}

void TrashStore::finishPass() {
    const auto pass = passWatcher_.result();
    apply(pass.reading);
    noticeRestores(pass.origins);
    answeredPasses_ = notedRequest_;
    passRunning_ = false;
    startWatchingIfNeeded();

    // Release the callers answered by this pass.
    const auto answered = waiters_.upper_bound(answeredPasses_);
    std::vector<std::shared_ptr<QPromise<void>>> done;
    for (auto it = waiters_.begin(); it != answered; ++it) done.push_back(it->second);
    waiters_.erase(waiters_.begin(), answered);
    if (pollAwaitsRequest_ != 0 && answeredPasses_ >= pollAwaitsRequest_) {
        pollAwaitsRequest_ = 0;
        pollTimer_.start();
    }
    startPassIfNeeded();
    for (auto& promise : done) promise->finish();
}

void TrashStore::noticeRestores(const std::optional<TrashReadings::Origins>& listed) {
    // Only a listing of every folder tells what left; a folder that could
    // not be read would look emptied.
    if (!listed) return;
    QStringList restored;
    if (originByEntry_)
        for (const auto& origin : TrashReadings::restoredOrigins(*originByEntry_, *listed))
            restored << QString::fromStdString(origin);
    originByEntry_ = *listed;
    if (!restored.isEmpty()) emit itemsRestored(restored);
}

void TrashStore::apply(const TrashReadings::TrashReading& reading) {
    using Kind = TrashReadings::TrashMeasurement::Kind;
    const auto verdict = TrashReadings::resolveMeasurement(reading);
    switch (verdict.kind) {
    case Kind::measured:
        consecutiveInconclusive_ = 0;
        retryTimer_.stop();
        setAccess(Access::readable);
        setTrashBytes(verdict.bytes);
        return;
    case Kind::denied:
        consecutiveInconclusive_ = 0;
        retryTimer_.stop();
        setAccess(Access::unreadable);
        setTrashBytes(0);
        return;
    case Kind::inconclusive:
        break;
    }
    ++consecutiveInconclusive_;
    if (trashBytes_ > 0) {
        setAccess(Access::readable);
    } else if (consecutiveInconclusive_ >= options_.timing.retriesAtFirstInterval) {
        // Once the first retries are spent, say what is known rather than
        // measuring for good: entries that keep measuring nothing are an
        // empty-sized Trash; a Trash that cannot be listed or measured is
        // unreadable until a later pass succeeds.
        if (reading.measuredBytes && reading.listing == TrashReadings::TrashReading::Listing::counted) {
            setAccess(Access::readable);
            setTrashBytes(0);
        } else if (access_ == Access::measuring) {
            setAccess(Access::unreadable);
            setTrashBytes(0);
        }
    }
    scheduleRetry();
}

void TrashStore::setTrashBytes(qint64 bytes) {
    trashBytes_ = bytes;
    emit trashBytesChanged();
}

void TrashStore::setAccess(Access access) {
    access_ = access;
    emit accessChanged();
}

void TrashStore::scheduleRetry() {
    retryTimer_.start(options_.timing.retryDelay(consecutiveInconclusive_));
}

void TrashStore::pollFired() {
    if (!options_.isApplicationActive()) {
        pollTimer_.start();
        return;
    }
    requestPass(QStringLiteral("poll"));
    // The next wait counts from the end of this pass.
    pollAwaitsRequest_ = requestedPasses_;
}

namespace {

// The folder itself when it exists, else the nearest folder above it that
// does: a home whose Trash was never used has none of its folders yet.
std::filesystem::path nearestExistingFolder(const std::filesystem::path& folder) {
    auto at = folder;
    std::error_code error;
    while (!std::filesystem::is_directory(at, error) && at.has_relative_path()) at = at.parent_path();
    return at;
}

// Whether a change in the folder above brought the next step towards
// `folder`: that step was created, moved in, or is `folder` itself.
bool bringsCloser(const FolderEvents& events, const std::filesystem::path& folder) {
    return std::any_of(events.changes.begin(), events.changes.end(), [&](const FolderChange& change) {
        const auto relative = folder.lexically_relative(change.path);
        return !relative.empty() && *relative.begin() != "..";
    });
}

}  // namespace

void TrashStore::startWatchingIfNeeded() {
    for (const auto& folder : trashURLs_) {
        if (watchers_.contains(folder)) continue;
        const auto watched = nearestExistingFolder(folder);
        const bool fromAbove = watched != folder;
        // The watcher is joined before the store goes, so `this` is alive
        // whenever the handler runs; a call still queued when the store
        // goes is dropped with it.
        auto watcher = FolderWatcher::open(watched, {}, [this, folder, fromAbove](const FolderEvents& events) {
            if (fromAbove) {
                // Only the way to the Trash matters up there: whatever else
                // the folder holds changes often and measures nothing.
                if (events.rootGone || bringsCloser(events, folder))
                    QMetaObject::invokeMethod(
                        this, [this, folder] { folderAppeared(folder); }, Qt::QueuedConnection);
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, folder, gone = events.rootGone] { folderChanged(folder, gone); }, Qt::QueuedConnection);
        });
        if (watcher) {
            watchers_.emplace(folder, Watch{std::move(watcher), fromAbove});
            loggedWatcherFailures_.erase(folder);
        } else if (loggedWatcherFailures_.insert(folder).second) {
            logf("trash", "cannot watch {}", folder.string());
        }
    }
}

void TrashStore::folderChanged(const std::filesystem::path& folder, bool folderGone) {
    // A folder removed or moved away is watched again after the next pass.
    if (folderGone) watchers_.erase(folder);
    debounceTimer_.start();
}

void TrashStore::folderAppeared(const std::filesystem::path& folder) {
    const auto found = watchers_.find(folder);
    if (found == watchers_.end() || !found->second.fromAbove) return;
    // Watched again from as close as now exists, before the pass measures,
    // so no change between the two goes unseen.
    watchers_.erase(found);
    startWatchingIfNeeded();
    debounceTimer_.start();
}

}  // namespace vantorel

#include "TrashStore.moc"
