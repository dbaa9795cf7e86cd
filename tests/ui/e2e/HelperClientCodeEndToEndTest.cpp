// The application is the root helper's client, and the helper serves a
// process only while every page of code in it comes from a file: code the
// process writes into memory of its own could be anything. The running
// application, its screens loaded and used, must hold none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EndToEndSupport.h"

namespace vantorel::e2e {
namespace {

class HelperClientCodeEndToEnd : public EndToEnd {};

// The executable mappings of the process that have no file behind them,
// other than the kernel's own pages.
std::vector<std::string> codeWithoutAFile(qint64 pid) {
    std::vector<std::string> found;
    std::istringstream lines(readText("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, name;
        unsigned long long inode = 0;
        if (!(fields >> range >> permissions >> offset >> device >> inode)) continue;
        std::getline(fields >> std::ws, name);
        if (permissions.size() < 3 || permissions[2] != 'x' || inode != 0) continue;
        if (name == "[vdso]" || name == "[vsyscall]") continue;
        found.push_back(line);
    }
    return found;
}

TEST_F(HelperClientCodeEndToEnd, TheApplicationRunsNoCodeWithoutAFileBehindIt) {
    const auto runFolder = freshRunFolder("helper-client-code");
    const auto home = runFolder / "home";
    fs::create_directories(home);
    AppDriver::makeReturningUser(home);
    AppDriver app(runFolder);
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {}, app.environment(home)))
        << app.output().toStdString();
    // The launch intro ends by itself.
    ASSERT_TRUE(AppDriver::waitFor([&] { return app.find(QStringLiteral("nav.settings")).has_value(); },
                                   std::chrono::seconds(30)));
    // Screens opened again and again run their bindings and scripts often
    // enough for any compiler to take them up.
    for (int round = 0; round < 4; ++round)
        for (const char* screen : {"nav.largeFiles", "nav.appCaches", "nav.settings", "nav.devTools"})
            ASSERT_TRUE(app.click(QString::fromLatin1(screen))) << screen;
    ASSERT_TRUE(
        AppDriver::waitFor([&] { return app.isShown(QStringLiteral("devToolsView")); }, std::chrono::seconds(10)))
        << "the last screen opened";
    EXPECT_EQ(codeWithoutAFile(app.processId()), std::vector<std::string>{});
    app.stop();
}

}  // namespace
}  // namespace vantorel::e2e
