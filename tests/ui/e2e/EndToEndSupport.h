#pragma once

// What every end-to-end case shares: a fresh run folder for the case, the
// application's files read back from its home, and a child process run to
// its end.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "AppDriver.h"

namespace vantorel::e2e {

namespace fs = std::filesystem;

// Every file below `root` with its bytes, by path relative to `root`.
inline std::map<std::string, std::string> contentsOf(const fs::path& root) {
    std::map<std::string, std::string> contents;
    if (!fs::exists(root)) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        contents[fs::relative(entry.path(), root).string()] = bytes.str();
    }
    return contents;
}

inline std::string readText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The "Path=" of a .trashinfo file, percent-decoded.
inline std::string trashInfoPath(const fs::path& info) {
    std::istringstream lines(readText(info));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Path=", 0) == 0)
            return QUrl::fromPercentEncoding(QByteArray::fromStdString(line.substr(5))).toStdString();
    return {};
}

// The original paths of what the home's Trash holds.
inline std::set<std::string> trashedPaths(const fs::path& home) {
    std::set<std::string> paths;
    std::error_code error;
    for (fs::directory_iterator it(home / ".local/share/Trash/info", error), end; !error && it != end;
         it.increment(error))
        paths.insert(trashInfoPath(it->path()));
    return paths;
}

// The environment with the fake tools of `stubs` found before the real ones.
inline void putStubsFirst(QProcessEnvironment& environment, const fs::path& stubs) {
    environment.insert(QStringLiteral("PATH"),
                       QString::fromStdString(stubs.string()) + ':' + environment.value(QStringLiteral("PATH")));
}

// The cleanup history the application keeps for the home. The application
// writes it on a thread of its own after a cleanup ends, so a loaded machine
// may show the receipt first: this waits, by the clock, for a history that
// holds entries, and gives what the file holds then.
inline nlohmann::json historyOf(const fs::path& home) {
    const auto file = home / ".local/share/local.vantorel.app/cleanup_history.json";
    const auto read = [&] { return nlohmann::json::parse(readText(file), nullptr, false); };
    AppDriver::waitFor([&] {
        const auto history = read();
        return history.is_object() && history.contains("entries") && !history["entries"].empty();
    });
    return read();
}

// The defaults the application keeps for the home, once they hold what
// `ready` asks (or after 30 s): the application writes them on a thread of
// its own, so a loaded machine may show the window's change first.
inline nlohmann::json defaultsOf(const fs::path& home, const std::function<bool(const nlohmann::json&)>& ready) {
    const auto file = home / ".config/local.vantorel.app/defaults.json";
    const auto read = [&] { return nlohmann::json::parse(readText(file), nullptr, false); };
    AppDriver::waitFor([&] {
        const auto defaults = read();
        return defaults.is_object() && ready(defaults);
    });
    return read();
}

inline bool isWithin(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

struct Finished {
    int exitCode = -1;
    QString output;
};

inline Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForStarted();
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// git on a fixture project, with an identity of its own and no optional
// locks: a plain `status` would rewrite the index and make the project
// look recently worked on.
inline Finished projectGit(const fs::path& project, QStringList arguments) {
    arguments = QStringList{QStringLiteral("-C"),
                            QString::fromStdString(project.string()),
                            QStringLiteral("--no-optional-locks"),
                            QStringLiteral("-c"),
                            QStringLiteral("user.name=t"),
                            QStringLiteral("-c"),
                            QStringLiteral("user.email=t@example.com")} +
                arguments;
    return run(QStringLiteral("git"), arguments, QProcessEnvironment::systemEnvironment());
}

// Nothing in the project, git's own files included, was touched in 400 days.
inline void backdateProject(const fs::path& project) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::days(400);
    for (const auto& entry : fs::recursive_directory_iterator(project))
        if (!entry.is_symlink()) fs::last_write_time(entry.path(), old);
    fs::last_write_time(project, old);
}

// Turns the wheel over `scroller` until the named item sits wholly inside
// `view` (both found by name).
inline bool scrollIntoView(AppDriver& app, const QString& view, const QString& scroller, const QString& name) {
    for (int turn = 0; turn < 30; ++turn) {
        const auto item = app.find(name);
        const auto shown = app.find(view);
        if (!item || !shown) return false;
        const double top = shown->value("y").toDouble();
        const double bottom = top + shown->value("height").toDouble();
        const double itemTop = item->value("y").toDouble();
        const double itemBottom = itemTop + item->value("height").toDouble();
        if (itemTop >= top && itemBottom <= bottom - 4) return true;
        if (!app.scroll(scroller, itemBottom > bottom ? 2 : -2)) return false;
        AppDriver::waitFor([] { return false; }, std::chrono::milliseconds(100));
    }
    return false;
}

// Whether the named switch or box reads as checked.
inline bool isChecked(AppDriver& app, const QString& name) {
    const auto item = app.find(name);
    return item && item->value("checked").toBool();
}

inline const QRegularExpression aSize(QStringLiteral("\\d+(\\.\\d+)? (bytes?|KB|MB|GB)"));

class EndToEnd : public ::testing::Test {
protected:
    // Each case keeps its last run (home, Trash, screenshots) in the build
    // folder for a person to look at.
    fs::path freshRunFolder(const std::string& name) {
        const auto folder = fs::path(VANTOREL_E2E_DIR) / "last-run" / name;
        std::error_code error;
        fs::remove_all(folder, error);
        fs::create_directories(folder);
        // The build folder lies inside a source checkout whose uncommitted
        // edits would count as unsaved code beside the fixture's caches; a
        // repository of its own, ignoring everything, keeps the run apart.
        const auto made = run(QStringLiteral("git"),
                              {QStringLiteral("init"), QStringLiteral("-q"), QString::fromStdString(folder.string())},
                              QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
        std::ofstream(folder / ".gitignore") << "*\n";
        return folder;
    }

    // The window has its sidebar: the steps that need it can run.
    static bool hasSidebar(AppDriver& app) {
        return AppDriver::waitFor([&] { return app.find(QStringLiteral("nav.appCaches")).has_value(); },
                                  std::chrono::seconds(30));
    }
};

}  // namespace vantorel::e2e
