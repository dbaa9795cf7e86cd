// bench_page_switch [SCRATCH]: how soon a sidebar click shows its page.
//
// Starts the real application on the demo home on a display of its own
// (Xvfb), clicks every sidebar page with the X server's own test input (the
// pointer moved onto the row, the button pressed, held 30 ms and released)
// and reads, over the automation socket, when the first frame that shows the
// new page reached the screen. Every page is visited once from another page
// (its first visit, built from nothing), then in three more rounds (returns).
// Prints the time from the button's release to that frame for each, and
// `worst_ms=` on the last line.
//
// Run it pinned as a user's machine would be, e.g. `taskset -c 0-3`.

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchTiming.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Thrown up to `main`, so that every process started so far is ended on
// the way.
[[noreturn]] void failed(const std::string& why) {
    throw std::runtime_error(why);
}

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Polls `done` every few milliseconds until it holds or `patience` passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

// A child process started with `environment` added to ours; ended by its id.
struct Child {
    pid_t pid = -1;

    void start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
               const std::function<void()>& inChild = {}) {
        pid = ::fork();
        if (pid < 0) failed("cannot fork");
        if (pid == 0) {
            for (const auto& [key, value] : environment) ::setenv(key.c_str(), value.c_str(), 1);
            if (inChild) inChild();
            std::vector<char*> argv;
            for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            std::perror(argv[0]);
            ::_exit(127);
        }
    }
    bool running() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) != 0) pid = -1;
        return pid > 0;
    }
    // Asks it to end, as a desktop's logout does, and waits for it.
    void stop() {
        if (!running()) return;
        ::kill(pid, SIGTERM);
        if (!waitFor([&] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, 30s)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Child() { stop(); }
};

// Runs a program to its end; its exit code.
int runToEnd(const std::vector<std::string>& arguments) {
    Child child;
    child.start(arguments, {});
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A display of its own: Xvfb picks a free number and writes it to a pipe.
struct Display {
    Child server;
    std::string name;

    void start() {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) failed("cannot make a pipe");
        const std::string writeEnd = std::to_string(pipeEnds[1]);
        server.start({"Xvfb", "-displayfd", writeEnd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {},
                     [&] { ::close(pipeEnds[0]); });
        ::close(pipeEnds[1]);
        std::string number;
        char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1 && byte != '\n') number += byte;
        ::close(pipeEnds[0]);
        if (number.empty()) failed("Xvfb did not start");
        name = ":" + number;
    }
};

// The automation socket: one JSON request per line, one answer per line.
class Automation {
public:
    bool connect(const fs::path& path) {
        if (fd_ >= 0) return true;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return true;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    ~Automation() {
        if (fd_ >= 0) ::close(fd_);
    }

    nlohmann::json ask(const nlohmann::json& request) {
        const std::string line = request.dump() + "\n";
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
            failed("the application stopped answering");
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                const auto answer = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                return answer;
            }
            char chunk[65536];
            const auto got = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (got <= 0) failed("the application closed its socket");
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

// The pointer and button of the X server's test extension, at the
// application's top-level window.
class Pointer {
public:
    explicit Pointer(const std::string& display) : display_(::XOpenDisplay(display.c_str())) {
        if (!display_) failed("cannot open the display");
        int event = 0, error = 0, major = 0, minor = 0;
        if (!::XTestQueryExtension(display_, &event, &error, &major, &minor)) failed("the display has no XTest");
    }
    ~Pointer() { ::XCloseDisplay(display_); }

    // The origin of the largest mapped top-level window of process `pid`.
    std::optional<std::pair<int, int>> windowOrigin(pid_t pid) {
        const Atom pidAtom = ::XInternAtom(display_, "_NET_WM_PID", True);
        if (pidAtom == None) return std::nullopt;
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!::XQueryTree(display_, root, &root, &parent, &children, &count)) return std::nullopt;
        std::optional<std::pair<int, int>> origin;
        long largest = 0;
        for (unsigned index = 0; index < count; ++index) {
            XWindowAttributes attributes{};
            if (!::XGetWindowAttributes(display_, children[index], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* value = nullptr;
            if (::XGetWindowProperty(display_, children[index], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                     &items, &left, &value) != Success)
                continue;
            const bool ours = value && items == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(value)) == pid;
            if (value) ::XFree(value);
            const long area = static_cast<long>(attributes.width) * attributes.height;
            if (!ours || area <= largest) continue;
            largest = area;
            int x = 0, y = 0;
            Window ignored = 0;
            ::XTranslateCoordinates(display_, children[index], root, 0, 0, &x, &y, &ignored);
            origin = std::pair{x, y};
        }
        if (children) ::XFree(children);
        return origin;
    }

    void moveTo(int x, int y) {
        ::XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        ::XSync(display_, False);
    }
    void button(bool down) {
        ::XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        ::XSync(display_, False);
    }

private:
    ::Display* display_;
};

// Which page view a sidebar row shows, by the row's name.
struct PageRow {
    const char* row;
    const char* view;
};
// In an order where no row shows the page of the row before it: the
// shortcuts open a page of the tabs in another mode.
constexpr PageRow pageRows[] = {
    {"nav.overview", "overviewView"},           {"nav.everythingElse", "everythingElseView"},
    {"nav.appCaches", "appCachesView"},         {"shortcut.storage", "overviewView"},
    {"nav.browserCaches", "browserCachesView"}, {"nav.devTools", "devToolsView"},
    {"shortcut.privacy", "browserCachesView"},  {"nav.largeFiles", "largeFilesView"},
    {"nav.uninstaller", "uninstallView"},       {"shortcut.duplicates", "largeFilesView"},
    {"nav.protection", "protectionView"},       {"nav.settings", "settingsView"},
};

struct Timings {
    std::vector<double> firstVisit;
    std::vector<double> returns;
};

// A folder removed with everything in it when the run ends, however it ends.
struct RemovedAtEnd {
    fs::path folder;
    ~RemovedAtEnd() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

int measure(const fs::path& work) {
    const fs::path demo = work / "demo";
    if (runToEnd({VANTOREL_DEMO_HOME_BUILDER, demo.string()}) != 0) failed("the demo home was not built");
    const fs::path home = demo / "Users/demo";
    // A returning user without the tray icon: the window opens on its pages.
    fs::create_directories(home / ".config/local.vantorel.app");
    std::ofstream(home / ".config/local.vantorel.app/defaults.json")
        << R"({"hasCompletedOnboarding": true, "startup.showMenuBarIcon": false})";

    char socketFolder[] = "/tmp/vantorel-bench-XXXXXX";
    if (!::mkdtemp(socketFolder)) failed("cannot make the socket's folder");
    const RemovedAtEnd socketFolderRemoved{socketFolder};
    const fs::path socketPath = fs::path(socketFolder) / "automation.socket";
    const fs::path runtime = work / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(work / "share");

    Display display;
    display.start();
    std::printf("display %s, demo home %s\n", display.name.c_str(), home.c_str());
    const double loadBefore = vantorel::bench::printLoad("before");

    Child application;
    application.start(
        {VANTOREL_EXECUTABLE},
        {{"HOME", home.string()},
         {"XDG_DATA_HOME", (home / ".local/share").string()},
         {"XDG_CONFIG_HOME", (home / ".config").string()},
         {"XDG_CACHE_HOME", (home / ".cache").string()},
         {"XDG_STATE_HOME", (home / ".local/state").string()},
         {"XDG_DATA_DIRS", (work / "share").string()},
         {"XDG_RUNTIME_DIR", runtime.string()},
         {"DISPLAY", display.name},
         {"QT_QPA_PLATFORM", "xcb"},
         {"VANTOREL_AUTOMATION_SOCKET", socketPath.string()}},
        [] {
            for (const char* marker : {"XCTestSessionIdentifier", "XCTestConfigurationFilePath", "XCTestBundlePath"})
                ::unsetenv(marker);
        });
    Automation automation;
    if (!waitFor([&] { return application.running() && automation.connect(socketPath); }, 120s))
        failed("the application's socket never answered");
    const auto shown = [&](const std::string& name) {
        const auto answer = automation.ask({{"op", "find"}, {"name", name}});
        return answer.value("found", false) && answer.value("visible", false);
    };
    if (!waitFor([&] { return shown("nav.appCaches"); }, 120s)) failed("the window never showed its sidebar");

    // The window's frame log, without the walk over every item that lists
    // running animations: polled every few milliseconds while the page is
    // built, that walk would hold up the main thread it measures.
    const auto frames = [&] { return automation.ask({{"op", "frames"}, {"animations", false}}); };
    // The launch's own scans and entrances end before the first click:
    // a window that has drawn nothing for half a second has settled.
    const auto settle = [&](std::chrono::milliseconds patience) {
        return waitFor([&] { return frames().value("quietMs", 0.0) >= 500; }, patience);
    };
    settle(120s);

    Pointer pointer(display.name);
    std::optional<std::pair<int, int>> origin;
    if (!waitFor([&] { return (origin = pointer.windowOrigin(application.pid)).has_value(); }, 30s))
        failed("the application's window is not on the display");

    std::vector<PageRow> rows;
    for (const auto& row : pageRows)
        if (shown(row.row)) rows.push_back(row);
    if (rows.size() < 2) failed("fewer than two pages in the sidebar");

    std::map<std::string, Timings> timings;
    // One click on `row`: the time from the button's release to the frame
    // that first shows its page.
    const auto click = [&](const PageRow& row) -> double {
        const auto item = automation.ask({{"op", "find"}, {"name", row.row}});
        const int x = origin->first + static_cast<int>(item.value("x", 0.0) + item.value("width", 0.0) / 2);
        const int y = origin->second + static_cast<int>(item.value("y", 0.0) + item.value("height", 0.0) / 2);
        pointer.moveTo(x, y);
        // The row's hover has drawn before the press.
        settle(5s);
        automation.ask({{"op", "watchFrame"}, {"name", row.view}});
        pointer.button(true);
        std::this_thread::sleep_for(30ms);
        const double released = steadyMs();
        pointer.button(false);
        double shownAt = -1;
        if (!waitFor(
                [&] {
                    shownAt = frames().value("shownAtMs", -1.0);
                    return shownAt >= 0;
                },
                30s))
            failed(std::string("no frame showed the page of ") + row.row);
        if (shownAt < released) failed(std::string("the page of ") + row.row + " showed before the click");
        // Its entrance plays out before the next click; a page that moves
        // by design (a scan, the Protection page) is left after a while.
        settle(5s);
        return shownAt - released;
    };

    // The page shown at launch was built before any click: its first
    // visit is the first one after leaving it.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[(index + 1) % rows.size()];
        timings[row.row].firstVisit.push_back(click(row));
    }
    for (int round = 0; round < 3; ++round)
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const auto& row = rows[(index + 1) % rows.size()];
            timings[row.row].returns.push_back(click(row));
        }

    // The display ends last, after the pointer's connection to it closes.
    application.stop();

    double worst = 0, worstFirst = 0;
    std::printf("%-22s %10s %28s\n", "page", "first ms", "returns min/median/max ms");
    for (const auto& row : rows) {
        const auto& timing = timings[row.row];
        auto returns = timing.returns;
        std::sort(returns.begin(), returns.end());
        std::printf("%-22s %10.1f %12.1f / %5.1f / %5.1f\n", row.row, timing.firstVisit.front(), returns.front(),
                    vantorel::bench::median(returns), returns.back());
        worstFirst = std::max(worstFirst, timing.firstVisit.front());
        worst = std::max({worst, timing.firstVisit.front(), returns.back()});
    }
    const double load = vantorel::bench::printLoad("at the end");
    std::printf("target: every page's first frame within 100 ms of the release %s\n", worst <= 100 ? "met" : "missed");
    std::printf("pages=%zu first_visit_worst_ms=%.1f worst_ms=%.1f load_before=%.2f load=%.2f\n", rows.size(),
                worstFirst, worst, loadBefore, load);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const RemovedAtEnd work{vantorel::bench::makeWorkFolder(argc, argv, "page-switch")};
    try {
        return measure(work.folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_page_switch: %s\n", error.what());
        return 1;
    }
}
