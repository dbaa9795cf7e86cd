#include "AppDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vantorel::e2e {

namespace fs = std::filesystem;

AppDriver::AppDriver(fs::path runFolder) : runFolder_(std::move(runFolder)), screenshots_(runFolder_ / "screenshots") {
    fs::create_directories(screenshots_);
    // Socket paths must stay short wherever the checkout lies, so their
    // private folder lives in /tmp: the automation socket, and the runtime
    // folder where the application puts its own.
    char folder[] = "/tmp/vantorel-e2e-XXXXXX";
    if (::mkdtemp(folder)) socketFolder_ = folder;  // mkdtemp makes it 0700
    socketPath_ = socketFolder_ / "automation.socket";
    runtimeFolder_ = socketFolder_ / "runtime";
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

AppDriver::~AppDriver() {
    stop();
    std::error_code error;
    if (!socketFolder_.empty()) fs::remove_all(socketFolder_, error);
}

QProcessEnvironment AppDriver::environment(const fs::path& home) const {
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* marker : {"XCTestSessionIdentifier", "XCTestConfigurationFilePath", "XCTestBundlePath"})
        environment.remove(QLatin1String(marker));
    const auto set = [&](const char* key, const fs::path& path) {
        fs::create_directories(path);
        environment.insert(QLatin1String(key), QString::fromStdString(path.string()));
    };
    set("HOME", home);
    set("XDG_DATA_HOME", home / ".local/share");
    set("XDG_CONFIG_HOME", home / ".config");
    set("XDG_CACHE_HOME", home / ".cache");
    set("XDG_STATE_HOME", home / ".local/state");
    // The machine's installed applications stay out of the run: its desktop
    // entries are the ones a case writes here.
    set("XDG_DATA_DIRS", runFolder_ / "share");
    set("XDG_RUNTIME_DIR", runtimeFolder_);
    fs::permissions(runtimeFolder_, fs::perms::owner_all);
    environment.insert(QStringLiteral("VANTOREL_AUTOMATION_SOCKET"), QString::fromStdString(socketPath_.string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // What the application leaks fails the case when it ends (a sanitized
    // build checks at exit); only named internals of the libraries below it
    // are let pass.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    environment.insert(
        QStringLiteral("LSAN_OPTIONS"),
        QStringLiteral("suppressions=%1:print_suppressions=0").arg(QStringLiteral(VANTOREL_LEAK_SUPPRESSIONS)));
    return environment;
}

void AppDriver::makeReturningUser(const fs::path& home, bool withTrayIcon) {
    const auto folder = home / ".config/local.vantorel.app";
    fs::create_directories(folder);
    QFile file(QString::fromStdString((folder / "defaults.json").string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const QJsonObject defaults{{QStringLiteral("hasCompletedOnboarding"), true},
                               {QStringLiteral("startup.showMenuBarIcon"), withTrayIcon}};
    file.write(QJsonDocument(defaults).toJson());
}

bool AppDriver::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                      std::chrono::seconds patience) {
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QString::fromStdString(runFolder_.string()));
    process_.start(program, arguments);
    if (!process_.waitForStarted(10'000)) return false;
    // One that ends on its way up fails the start at once; its output says why.
    waitFor([&] { return process_.state() != QProcess::Running || connectSocket(); },
            std::chrono::duration_cast<std::chrono::milliseconds>(patience));
    return process_.state() == QProcess::Running && connectSocket();
}

void AppDriver::stop() {
    if (::testing::Test::HasFailure() && !reportedFailure_) {
        reportedFailure_ = true;
        reportWhatIsShown();
    }
    if (process_.state() != QProcess::NotRunning) expectNoStalls();
    socket_.abort();
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // A minute: the leak check runs after the application's own shutdown,
    // and a kill before it ends would pass its leaks unseen.
    if (!process_.waitForFinished(60'000)) {
        ADD_FAILURE() << "the application did not end within a minute of being asked to quit\n"
                      << "--- where its threads were:\n"
                      << threadsOf(process_.processId()).toStdString() << "--- what it printed (last part):\n"
                      << output().right(6000).toStdString();
        process_.kill();
        process_.waitForFinished(5'000);
        return;
    }
    expectNoLeaks(output());
}

// Where each thread of a process that will not end waits: the one trace a
// hang at exit leaves in a log from elsewhere. Empty without gdb.
QString AppDriver::threadsOf(qint64 pid) {
    QProcess debugger;
    debugger.start(QStringLiteral("gdb"),
                   {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                    QStringLiteral("-ex"), QStringLiteral("thread apply all bt 12")});
    if (!debugger.waitForFinished(60'000)) {
        debugger.kill();
        debugger.waitForFinished(5'000);
    }
    return QString::fromLocal8Bit(debugger.readAllStandardOutput());
}

void AppDriver::expectNoLeaks(const QString& written) {
    const auto report = written.indexOf(QLatin1String("ERROR: LeakSanitizer"));
    if (report < 0) return;
    ADD_FAILURE() << "the application leaked:\n" << written.mid(report).toStdString();
}

void AppDriver::reportWhatIsShown() {
    // A failed case leaves CI's log with what the window showed at the end
    // and what the application printed, the only traces of a run elsewhere.
    const bool running = process_.state() != QProcess::NotRunning;
    if (!running)
        std::fprintf(stderr, "--- the application had ended: %s, code %d\n",
                     process_.exitStatus() == QProcess::NormalExit ? "exited" : "crashed", process_.exitCode());
    if (running) screenshot(QStringLiteral("at-failure.png"));
    auto names = running ? shownNames(QString()) : QStringList();
    names.removeDuplicates();
    const auto written = output();
    constexpr qsizetype tail = 6000;
    std::fprintf(stderr, "--- shown at failure (%lld items): %s\n--- the application printed (last part):\n%s\n---\n",
                 static_cast<long long>(names.size()),
                 names.join(QLatin1Char(' ')).left(tail).toLocal8Bit().constData(),
                 written.right(tail).toLocal8Bit().constData());
}

void AppDriver::expectNoStalls() {
    const auto answer = request({{"op", "stalls"}});
    if (!answer) return;  // gone already: its exit is the case's to judge
    const auto stalls = answer->value(QStringLiteral("stalls")).toArray();
    for (const auto stall : stalls) {
        const auto found = stall.toObject();
        ADD_FAILURE() << "the application's main thread waited " << found.value(QStringLiteral("waitedMs")).toInteger()
                      << " ms handling " << found.value(QStringLiteral("during")).toString().toStdString();
    }
    // Its output holds the stack of each wait.
    if (!stalls.isEmpty()) std::fprintf(stderr, "%s\n", output().toLocal8Bit().constData());
}

std::optional<int> AppDriver::waitForExit(std::chrono::milliseconds patience) {
    if (!waitFor([&] { return process_.state() == QProcess::NotRunning; }, patience)) return std::nullopt;
    socket_.abort();
    // An application that ended by itself wrote out its main thread's waits.
    const auto written = output();
    bool stalled = false;
    for (const auto& line : written.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("STALL "))) continue;
        ADD_FAILURE() << "the application's " << line.mid(6).toStdString();
        stalled = true;
    }
    const int code = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    expectNoLeaks(written);
    // Its output holds the stack of each wait, and why it did not end well.
    if (stalled || code != 0) std::fprintf(stderr, "%s\n", written.toLocal8Bit().constData());
    return code;
}

QString AppDriver::output() const {
    return QString::fromLocal8Bit(const_cast<QProcess&>(process_).readAll());
}

bool AppDriver::connectSocket() {
    if (socket_.state() == QLocalSocket::ConnectedState) return true;
    if (!fs::exists(socketPath_)) return false;
    socket_.connectToServer(QString::fromStdString(socketPath_.string()));
    return socket_.waitForConnected(1'000);
}

std::optional<QJsonObject> AppDriver::request(const QJsonObject& message) {
    if (!connectSocket()) return std::nullopt;
    socket_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket_.waitForBytesWritten(5'000)) return std::nullopt;
    while (!socket_.canReadLine())
        if (!socket_.waitForReadyRead(15'000)) {
            // A late answer must not be read as the next request's: start
            // the next one on a fresh connection.
            socket_.abort();
            return std::nullopt;
        }
    const auto document = QJsonDocument::fromJson(socket_.readLine());
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

bool AppDriver::act(const QJsonObject& message) {
    const auto answer = request(message);
    if (answer && answer->value("ok").toBool()) return true;
    // Why an input did not arrive is what a failed case needs first.
    std::fprintf(stderr, "%s: %s\n", QJsonDocument(message).toJson(QJsonDocument::Compact).constData(),
                 answer ? answer->value("error").toString().toLocal8Bit().constData()
                        : "no answer within the request's patience");
    return false;
}

bool AppDriver::click(const QString& name) {
    return act({{"op", "click"}, {"name", name}});
}

bool AppDriver::key(const QString& name) {
    return act({{"op", "key"}, {"key", name}});
}

bool AppDriver::scroll(const QString& name, int notches) {
    return act({{"op", "scroll"}, {"name", name}, {"notches", notches}});
}

bool AppDriver::closeWindow() {
    return act({{"op", "close"}});
}

bool AppDriver::screenshot(const QString& fileName) {
    const auto path = screenshots_ / fileName.toStdString();
    const auto answer = request({{"op", "screenshot"}, {"path", QString::fromStdString(path.string())}});
    return answer && answer->value("ok").toBool() && fs::exists(path);
}

std::optional<QJsonObject> AppDriver::find(const QString& name) {
    const auto answer = request({{"op", "find"}, {"name", name}});
    if (!answer || !answer->value("found").toBool()) return std::nullopt;
    return answer;
}

bool AppDriver::isShown(const QString& name) {
    const auto item = find(name);
    return item && item->value("visible").toBool();
}

QString AppDriver::text(const QString& name) {
    const auto item = find(name);
    return item ? item->value("text").toString() : QString();
}

QStringList AppDriver::shownNames(const QString& prefix) {
    QStringList names;
    const auto answer = request({{"op", "list"}, {"prefix", prefix}});
    if (answer)
        for (const auto& name : answer->value("names").toArray()) names << name.toString();
    return names;
}

QStringList AppDriver::shownTexts(const QString& window) {
    QJsonObject asked{{"op", "texts"}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    QStringList texts;
    if (const auto answer = request(asked))
        for (const auto& each : answer->value("texts").toArray()) {
            const auto shown = each.toObject();
            texts << shown.value("name").toString() + QStringLiteral(": ") + shown.value("text").toString();
        }
    return texts;
}

bool AppDriver::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    return QTest::qWaitFor(condition, static_cast<int>(patience.count()));
}

}  // namespace vantorel::e2e
