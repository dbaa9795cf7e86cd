#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <QStringList>
#include <memory>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "Platform/FolderWatcher.h"
#include "Services/TrashStore/TrashReadings.h"

namespace vantorel {

// The Trash's size, with whether reading it worked, for every screen that
// offers to empty it. A pass runs when the store is made, soon after the
// Trash folders change, twice a minute while the app is in front, again
// after a pass that could not decide, and on request. One pass at a time:
// whatever is asked during a pass is served by a single pass after it. The
// object belongs to the main thread; each pass lists and measures on a pool
// thread.
class TrashStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 trashBytes READ trashBytes NOTIFY trashBytesChanged)
    Q_PROPERTY(Access access READ access NOTIFY accessChanged)

public:
    enum class Access { measuring, readable, unreadable };
    Q_ENUM(Access)

    struct Timing {
        std::chrono::milliseconds pollInterval{30'000};
        std::chrono::milliseconds debounceInterval{400};
        std::chrono::milliseconds retryInterval{1'200};
        // Inconclusive passes retried at `retryInterval` before the interval
        // doubles, up to `longestRetryInterval`.
        int retriesAtFirstInterval = 3;
        std::chrono::milliseconds longestRetryInterval{60'000};

        // The wait before the retry that follows `consecutiveInconclusive`
        // inconclusive passes in a row.
        std::chrono::milliseconds retryDelay(int consecutiveInconclusive) const;
    };

    struct Options {
        bool pollsWhileActive = false;
        Timing timing;
        // Whether the application is the active one; polling measures only then.
        std::function<bool()> isApplicationActive;
        TrashReadings::ListFolder listFolder = TrashReadings::listing;
    };

    TrashStore(std::vector<std::filesystem::path> trashURLs, TrashReadings::MeasureSizes measureSizes, Options options,
               QObject* parent = nullptr);
    ~TrashStore() override;

    // The process-wide store over the Trash folders of this machine, with
    // polling; created on first use on the main thread.
    static TrashStore& shared();

    // The "files" folder of the home trash (whether it exists yet or not) and
    // of every other trash that exists now.
    static std::vector<std::filesystem::path> trashDirectories();

    qint64 trashBytes() const { return trashBytes_; }
    Access access() const { return access_; }
    const std::vector<std::filesystem::path>& trashURLs() const { return trashURLs_; }
    int passNumber() const { return passNumber_; }

    // Returns once a pass that started after this request has finished (at
    // once when there are no folders). `trigger` names the cause in the log.
    QCoro::Task<void> refresh(QString trigger);
    // The same without waiting, for the views.
    Q_INVOKABLE void requestRefresh(const QString& trigger);
    // Opens the first Trash folder in the file manager; nothing without one.
    Q_INVOKABLE void openTrashInFinder();

signals:
    void trashBytesChanged();
    void accessChanged();
    // Items were put back from the Trash, by a file manager or a command
    // ("trash-restore"): the places they came back to.
    void itemsRestored(const QStringList& origins);

private:
    QFuture<void> requestPass(const QString& trigger);
    void startPassIfNeeded();
    void finishPass();
    void apply(const TrashReadings::TrashReading& reading);
    void noticeRestores(const std::optional<TrashReadings::Origins>& origins);
    void setTrashBytes(qint64 bytes);
    void setAccess(Access access);
    void startWatchingIfNeeded();
    void folderChanged(const std::filesystem::path& folder, bool folderGone);
    void folderAppeared(const std::filesystem::path& folder);
    void scheduleRetry();
    void pollFired();

    std::vector<std::filesystem::path> trashURLs_;
    TrashReadings::MeasureSizes measureSizes_;
    Options options_;

    qint64 trashBytes_ = 0;
    Access access_ = Access::measuring;

    // A Trash folder that does not exist yet is watched from the nearest
    // folder above it that does, for the step towards it appearing.
    struct Watch {
        std::unique_ptr<FolderWatcher> watcher;
        bool fromAbove = false;
    };
    std::map<std::filesystem::path, Watch> watchers_;
    std::set<std::filesystem::path> loggedWatcherFailures_;
    QTimer debounceTimer_;
    QTimer retryTimer_;
    QTimer pollTimer_;
    // A pass's reading, and the entries it listed with their origins.
    struct Pass {
        TrashReadings::TrashReading reading;
        std::optional<TrashReadings::Origins> origins;
    };
    QFutureWatcher<Pass> passWatcher_;

    bool passRunning_ = false;
    int requestedPasses_ = 0;
    int answeredPasses_ = 0;
    int notedRequest_ = 0;
    int passNumber_ = 0;
    int consecutiveInconclusive_ = 0;
    int pollAwaitsRequest_ = 0;
    std::multimap<int, std::shared_ptr<QPromise<void>>> waiters_;
    // What the last complete listing held, with each entry's origin; none
    // before the first, so the Trash found at launch restores nothing.
    std::optional<TrashReadings::Origins> originByEntry_;
};

}  // namespace vantorel
