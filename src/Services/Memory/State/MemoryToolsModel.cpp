/*
 * Holds the figures, app list, pending quit and status message that the page shows, and signals
 * their changes with changed(). Slow work runs on detached threads that use copies of the
 * environment's functions and hand results back through the shared relay, so the workers do not
 * touch model fields themselves. A refresh reads the figures at once and the list on a worker; the
 * arriving list is given exit watches, and an exit queues the next refresh.
 */
#include "Services/Memory/State/MemoryToolsModel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSocketNotifier>
#include <limits>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/RunningApps.h"
#include "Utilities/Formatting.h"
#include "Utilities/MemoryCaches.h"
#include "Utilities/State/ApplicationQuitRequest.h"

namespace vantorel {
namespace {

constexpr auto applicationInterface = "org.freedesktop.Application";
constexpr auto fileManagerName = "org.freedesktop.FileManager1";
// Every name is asked at once; one that has not answered within this time
// is passed over, so that a silent program cannot keep the list from
// appearing, while a busy one still has time to answer.
constexpr int introspectionTimeoutMs = 2000;

QuittableApps::Session liveSession() {
    QuittableApps::Session session;
    session.self = static_cast<std::int32_t>(::getpid());
    const auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return session;
    const auto names = bus.interface()->registeredServiceNames();
    if (!names.isValid()) return session;
    std::vector<std::pair<std::int32_t, QDBusPendingCall>> asked;
    for (const auto& name : names.value()) {
        // Names with a leading colon are the unique ones the bus gives each connection; only
        // well-known names are asked.
        if (name.startsWith(QLatin1Char(':'))) continue;
        const auto owner = bus.interface()->servicePid(name);
        if (!owner.isValid()) continue;
        const auto pid = static_cast<std::int32_t>(owner.value());
        if (name == QLatin1String(fileManagerName)) {
            session.fileManager = pid;
            continue;
        }
        const auto call = QDBusMessage::createMethodCall(name, ApplicationQuitRequest::objectPath(name),
                                                         QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                         QStringLiteral("Introspect"));
        asked.emplace_back(pid, bus.asyncCall(call, introspectionTimeoutMs));
    }
    // The time runs for every call from its sending: together they take
    // no longer than the slowest one may.
    for (auto& [pid, pending] : asked) {
        pending.waitForFinished();
        const auto reply = pending.reply();
        // An error or a timeout is no ReplyMessage and adds nothing. Otherwise the interface is
        // looked for as plain text in the returned introspection XML, and several names of one
        // process collapse in the set.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().toString().contains(QLatin1String(applicationInterface)))
            session.applicationOwners.insert(pid);
    }
    return session;
}

// Wakes when the process ends: a process descriptor becomes readable at its
// exit, whoever collects it.
class ProcessExitWatch : public QObject {
public:
    ProcessExitWatch(std::int32_t pid, std::function<void()> exited)
        : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
        if (fd_ < 0) return;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this, exited = std::move(exited)] {
            // The descriptor stays readable after the exit, so an enabled notifier would fire
            // again and again.
            notifier_->setEnabled(false);
            exited();
        });
    }
    ~ProcessExitWatch() override {
        // The notifier goes before the descriptor is closed, so it never watches a closed or
        // reused number.
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

MemoryToolsModel::Environment MemoryToolsModel::liveEnvironment() {
    Environment environment;
    environment.readFigures = [] { return MemoryFigures::read(); };
    environment.userProcesses = [] {
        return ProcessTable::ownedBy("/proc", ::getuid()).value_or(std::vector<ProcessTable::Entry>{});
    };
    environment.session = liveSession;
    environment.requestQuit = [](std::int32_t pid) { return RunningApps::shared()->requestQuit(pid); };
    environment.watchExit = [](std::int32_t pid, std::function<void()> exited) -> std::unique_ptr<QObject> {
        return std::make_unique<ProcessExitWatch>(pid, std::move(exited));
    };
    environment.clearCaches = MemoryCaches::clearAll;
    return environment;
}

// figures_ is filled by calling environment_, which works because environment_ is declared, and so
// initialised, first. The app list stays empty until a refresh has answered.
MemoryToolsModel::MemoryToolsModel(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      figures_(environment_.readFigures()),
      relay_(std::make_shared<MainThreadRelay<MemoryToolsModel>>(this)) {}

MemoryToolsModel::~MemoryToolsModel() {
    // Detached workers share the relay and may still be running, so it is cut from the model
    // before the members go.
    relay_->detach();
}

QString MemoryToolsModel::pendingQuitName() const {
    return pendingQuit_ ? QString::fromStdString(pendingQuit_->shownName()) : QString();
}

QString MemoryToolsModel::byteText(std::uint64_t bytes) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Capped before the cast, since a larger count would turn negative as a signed number.
    return QString::fromStdString(formatBytes(static_cast<std::int64_t>(std::min(bytes, largest))));
}

void MemoryToolsModel::refresh() {
    figures_ = environment_.readFigures();
    emit changed();
    // Numbers the reads so that only the newest is taken: if read 1 answers after read 2 has
    // begun, listReads_ is 2 and the list of read 1 is dropped.
    const int read = ++listReads_;
    std::thread([relay = relay_, processes = environment_.userProcesses, session = environment_.session, read] {
        auto apps = QuittableApps::list(processes(), session());
        relay->post([read, apps = std::move(apps)](MemoryToolsModel& model) mutable {
            if (read != model.listReads_) return;
            model.apps_ = std::move(apps);
            model.hasReadApps_ = true;
            model.followExits();
            emit model.changed();
        });
    }).detach();
}

// Carries watches over by pid instead of opening them anew. With watches for 10 and 20 and a new
// list of 20 and 30, the one for 20 moves across, 30 is given a new one, and the one for 10 is
// destroyed by the final assignment.
void MemoryToolsModel::followExits() {
    std::map<std::int32_t, std::unique_ptr<QObject>> watches;
    for (const auto& app : apps_) {
        if (auto kept = exitWatches_.extract(app.pid)) {
            watches.insert(std::move(kept));
            continue;
        }
        // Deferred: the exit may be reported while the list is being built.
        auto watch = environment_.watchExit(
            app.pid, [this] { QMetaObject::invokeMethod(this, &MemoryToolsModel::refresh, Qt::QueuedConnection); });
        if (watch) watches.emplace(app.pid, std::move(watch));
    }
    exitWatches_ = std::move(watches);
}

void MemoryToolsModel::askToQuit(int pid) {
    const auto found =
        std::find_if(apps_.begin(), apps_.end(), [&](const QuittableApps::App& app) { return app.pid == pid; });
    if (found == apps_.end()) return;
    // A copy, because a refresh may replace apps_ while the confirmation is open.
    pendingQuit_ = *found;
    emit changed();
}

void MemoryToolsModel::cancelQuit() {
    pendingQuit_.reset();
    emit changed();
}

void MemoryToolsModel::confirmQuit() {
    if (!pendingQuit_) return;
    // Copied out before the reset, so a second confirm finds nothing pending and the worker has
    // its own app to name in the message.
    const auto app = *pendingQuit_;
    pendingQuit_.reset();
    emit changed();
    std::thread([relay = relay_, request = environment_.requestQuit, app] {
        const bool delivered = request(app.pid);
        relay->post([delivered, name = QString::fromStdString(app.shownName())](MemoryToolsModel& model) {
            model.message_ = (delivered ? QStringLiteral("Quit requested for %1.")
                                        : QStringLiteral("Could not request quit for %1."))
                                 .arg(name);
            emit model.changed();
        });
    }).detach();
}

void MemoryToolsModel::clearCache() {
    environment_.clearCaches();
    // Set before refresh, whose changed() signal announces the message too.
    message_ = QString::fromUtf8("Brisklet\u2019s RAM cache cleared.");
    refresh();
}

}  // namespace vantorel
