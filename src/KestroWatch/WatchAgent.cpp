#include "KestroWatch/WatchAgent.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QProcess>

#include "Platform/PlatformRoots.h"
#include "Platform/ProcessIdentity.h"
#include "Services/Apps/CodeSignature.h"
#include "Services/DiskSummary/State/MountTableWatcher.h"
#include "Services/RemovedApps/RemovedAppHandoff.h"
#include "Services/RemovedApps/RemovedAppWatchPolicy.h"
#include "Services/RemovedApps/State/WatchBusPeers.h"
#include "Utilities/AppSupportFolder.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace fs = std::filesystem;
namespace Policy = RemovedAppWatchPolicy;
namespace Handoff = RemovedAppHandoff;

namespace {

constexpr rlim_t openFileTarget = 8192;

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

std::vector<std::string> pathsOf(const std::vector<fs::path>& roots) {
    std::vector<std::string> paths;
    for (const auto& root : roots) paths.push_back(root.string());
    return paths;
}

// The bundle holding an executable at "<app>/Contents/MacOS/<name>".
std::optional<fs::path> bundleOfExecutable(const fs::path& executable) {
    const auto macOS = executable.parent_path();
    const auto contents = macOS.parent_path();
    if (macOS.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
    auto bundle = contents.parent_path();
    if (bundle.extension() != ".app") return std::nullopt;
    return bundle;
}

// This machine signs nothing: a bundle counts as a complete copy when it
// carries a readable signature record with an identity and both of its
// executables. An unsigned copy never does, and the agent then leaves after
// its last replaced-executable check.
bool codeIsValid(const fs::path& app) {
    const auto signature = CodeSignature::read(app);
    if (!signature || !signature->identifier) return false;
    return exists(Handoff::applicationExecutable(app).string()) && exists(Handoff::agentExecutable(app).string());
}

}  // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const auto target = std::min(limit.rlim_max, openFileTarget);
    if (limit.rlim_cur >= target) return;
    limit.rlim_cur = target;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::optional<std::string> ownExecutablePath() {
    const auto path = WatchBusPeers::executableOfProcess(static_cast<std::uint32_t>(::getpid()));
    if (!path) return std::nullopt;
    return Policy::resolvedPath(*path);
}

WatchAgent::Environment WatchAgent::live() {
    Environment environment;
    environment.ownPath = ownExecutablePath();
    environment.handoffRoot = AppSupportFolder::handoffRoot();
    environment.roots = [] { return Policy::installedAppRoots(); };
    environment.otherCopyExists = [](const InstalledApp& app) { return Policy::otherCopyExists(app); };
    environment.openApplication = [](const fs::path& app) {
        QStringList arguments;
        for (const auto& argument : Handoff::launchArguments()) arguments << QString::fromStdString(argument);
        arguments << text(Handoff::launchURL);
        QProcess::startDetached(QString::fromStdString(Handoff::applicationExecutable(app).string()), arguments);
    };
    environment.newCopyIsComplete = codeIsValid;
    environment.exit = [](int status) { QCoreApplication::exit(status); };
    environment.now = [] { return Clock::shared()->now(); };
    environment.clock = WatchClock::live();
    environment.bus = QDBusConnection::sessionBus();
    environment.mountTable = PlatformRoots::current().mountInfo;
    return environment;
}

namespace {

// What the caller left out, filled with the live pieces.
WatchAgent::Environment completedWatchEnvironment(WatchAgent::Environment environment) {
    if (!environment.clock) environment.clock = WatchClock::live();
    environment.watcherOptions.clock = environment.clock;
    if (!environment.lookUpSender && environment.bus)
        environment.lookUpSender = WatchAgent::busSenderLookUp(*environment.bus);
    return environment;
}

}  // namespace

BusSenderGate::LookUp WatchAgent::busSenderLookUp(QDBusConnection bus) {
    return [bus = std::move(bus)](const std::string& name) { return WatchBusPeers::senderCredentials(bus, name); };
}

WatchAgent::WatchAgent(Environment environment, QObject* parent)
    : QObject(parent),
      environment_(completedWatchEnvironment(std::move(environment))),
      senders_(
          environment_.lookUpSender, [clock = environment_.clock] { return clock->now(); }, environment_.senderLimits) {
}

WatchAgent::~WatchAgent() = default;

void WatchAgent::begin() {
    listenForOwner();
    if (environment_.ownPath && Policy::isInTrash(*environment_.ownPath)) return;
    startWatching();
    watchOwnExecutable();
    listenForAppFolderChanges();
}

void WatchAgent::listenForOwner() {
    if (!environment_.bus || !environment_.bus->isConnected()) return;
    auto& bus = *environment_.bus;
    const auto path = text(Handoff::objectPath);
    const auto interface = text(Handoff::interfaceName);
    bus.connect({}, path, interface, text(Handoff::ownerMember), this, SLOT(ownerSignal(QDBusMessage)));
    bus.connect({}, path, interface, text(Handoff::pingMember), this, SLOT(pingSignal(QDBusMessage)));
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                SLOT(nameOwnerChangedSignal(QString, QString, QString)));
}

void WatchAgent::listenForAppFolderChanges() {
    if (!environment_.mountTable.empty())
        mountWatcher_ =
            std::make_unique<MountTableWatcher>(environment_.mountTable, [this] { appFoldersMayHaveChanged(); });
    if (!environment_.bus || !environment_.bus->isConnected()) return;
    environment_.bus->connect({}, text(Handoff::objectPath), text(Handoff::interfaceName),
                              text(Handoff::appFoldersChangedMember), this,
                              SLOT(appFoldersChangedSignal(QDBusMessage)));
}

// Every signal passes the gate before it is read; what it costs past that is
// paid only for the few a sender may send.
std::optional<BusSenderIdentity> WatchAgent::admittedSender(const QDBusMessage& message) {
    return senders_.admit(message.service().toStdString());
}

void WatchAgent::nameOwnerChangedSignal(const QString& name, const QString&, const QString& newOwner) {
    if (name.startsWith(QLatin1Char(':')) && newOwner.isEmpty()) senders_.forget(name.toStdString());
}

// Anyone on the bus can send the owner notice, and obeying it ends the
// agent. Only the installed application may: the one of the bundle this
// agent was registered from, running as this user, with no library loaded
// into it from the environment (such a library speaks for whoever wrote
// it). Any copy of the application elsewhere is just a program that names
// a bundle of its own.
void WatchAgent::ownerSignal(const QDBusMessage& message) {
    const auto sender = admittedSender(message);
    if (!sender || sender->uid != ::getuid()) return;
    const auto arguments = message.arguments();
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString) return;
    const auto announced = arguments.first().toString().toStdString();
    if (!bundleOfExecutable(Policy::resolvedPath(announced))) return;
    const auto installed = environment_.ownPath ? bundleOfExecutable(*environment_.ownPath) : std::nullopt;
    if (!installed || ProcessIdentity::problemSpeakingFor(static_cast<pid_t>(sender->pid),
                                                          Handoff::applicationExecutable(*installed)))
        return;
    ownerAnnounced(announced);
}

void WatchAgent::pingSignal(const QDBusMessage& message) {
    if (const auto sender = admittedSender(message); sender && sender->uid == ::getuid()) answerPing();
}

void WatchAgent::appFoldersChangedSignal(const QDBusMessage& message) {
    if (const auto sender = admittedSender(message); sender && sender->uid == ::getuid()) appFoldersMayHaveChanged();
}

void WatchAgent::ownerAnnounced(const std::optional<std::string>& announcedPath) {
    if (!environment_.ownPath || !announcedPath) return;
    const auto owner = Policy::resolvedPath(*announcedPath);
    if (Policy::agentIsStale(*environment_.ownPath, owner, exists(owner))) environment_.exit(0);
}

// Only a watcher that has its first index and its watches in place counts
// as running: an answer before that would let a departure go unseen by an
// application that trusts it.
void WatchAgent::answerPing() {
    if (!watcher_ || !watcher_->isRunning() || !environment_.ownPath) return;
    if (!environment_.bus || !environment_.bus->isConnected()) return;
    auto pong =
        QDBusMessage::createSignal(text(Handoff::objectPath), text(Handoff::interfaceName), text(Handoff::pongMember));
    pong << QString::fromStdString(*environment_.ownPath);
    environment_.bus->send(pong);
}

void WatchAgent::startWatching() {
    const auto roots = environment_.roots();
    watchedRoots_ = pathsOf(roots);
    watcher_ =
        std::make_unique<ApplicationsFolderWatcher>(roots, true, Policy::FollowTiming{}, environment_.watcherOptions);
    watcher_->onDeparture = [this](const ApplicationsFolderWatcher::Departure& departure) { handle(departure); };
    watcher_->start();
}

void WatchAgent::stopWatching() {
    if (!watcher_) return;
    watcher_->stop();
    // A departure callback may be on the stack: let the watcher go once it
    // has returned.
    watcher_.release()->deleteLater();
}

void WatchAgent::watchOwnExecutable() {
    if (!environment_.ownPath) return;
    launchedFileNumber_ = Policy::fileNumber(*environment_.ownPath);
    lastFileNumber_ = launchedFileNumber_;
    scheduleSelfCheck();
}

void WatchAgent::scheduleSelfCheck() {
    environment_.clock->after(selfCheckInterval, this, [this] {
        checkExecutable();
        scheduleSelfCheck();
    });
}

void WatchAgent::checkExecutable() {
    if (!environment_.ownPath) return;
    const auto current = Policy::fileNumber(*environment_.ownPath);
    switch (Policy::agentHome(launchedFileNumber_, lastFileNumber_, current)) {
    case Policy::AgentHome::unchanged:
        // The very file that was gone is back: a fresh start takes over.
        if (!watcher_) return environment_.exit(0);
        break;
    case Policy::AgentHome::changing:
        break;
    case Policy::AgentHome::replaced:
        ++replacedChecks_;
        // A departure being followed must not be lost to the update.
        if (watcher_ && watcher_->isFollowing()) break;
        if (const auto app = containingApp(); app && environment_.newCopyIsComplete(*app)) return environment_.exit(0);
        if (replacedChecks_ >= replacementGiveUpChecks) return environment_.exit(0);
        break;
    case Policy::AgentHome::gone:
        stopWatching();
        break;
    }
    lastFileNumber_ = current;
}

void WatchAgent::appFoldersMayHaveChanged() {
    if (!watcher_) return;
    const auto roots = environment_.roots();
    if (pathsOf(roots) == watchedRoots_) return;
    if (watcher_->isFollowing()) {
        environment_.clock->after(followingRetryDelay, this, [this] { appFoldersMayHaveChanged(); });
        return;
    }
    stopWatching();
    startWatching();
}

void WatchAgent::handle(const ApplicationsFolderWatcher::Departure& departure) {
    if (!watcher_) return;
    const auto& app = departure.app;
    const bool otherCopy = environment_.otherCopyExists(app);
    const bool ignored = Handoff::isIgnored(environment_.handoffRoot, app.id(), environment_.now());
    if (!Policy::shouldOfferReview(app, departure.bundleStillExists, departure.installedBundleIDs, otherCopy, ignored))
        return;
    const auto bundle = containingApp();
    if (!bundle) return;
    Handoff::enqueue(environment_.handoffRoot,
                     {app.id(), app.bundleID.value_or(""), app.name, departure.fileNumber, environment_.now()});
    environment_.openApplication(*bundle);
}

std::optional<fs::path> WatchAgent::containingApp() const {
    if (!environment_.ownPath) return std::nullopt;
    const auto bundle = fs::path(*environment_.ownPath).parent_path().parent_path().parent_path();
    if (bundle.extension() != ".app" || !exists(bundle.string())) return std::nullopt;
    return bundle;
}

}  // namespace vantorel
