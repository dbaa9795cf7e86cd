/*
 * Checks the command-line answers of the real executable when it is asked to carry out an intent.
 * Each test starts from an emptied run folder, takes the environment for its home from AppDriver,
 * and uses runVantorel to run the program to its end and compare exit code, standard output and
 * standard error. The first test also keeps an instance alive under AppDriver, and waits for its
 * answer before starting the second process, which hands its request to that instance.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "AppDriver.h"

namespace vantorel::e2e {
namespace {

namespace fs = std::filesystem;

struct Ended {
    int exitCode = -1;
    QString out;
    QString err;
};

// The exit code and both streams are collected only after the wait, which lasts at most a minute.
// The streams stay apart so that a test can require one of them to be empty.
Ended runVantorel(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANTOREL_EXECUTABLE), arguments);
    process.waitForFinished(60'000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Whatever an earlier run left is removed first, so none of its state reaches the test. Two tests
// must not share a name, or one would delete the other's folder.
fs::path freshRunFolder(const std::string& name) {
    const auto folder = fs::path(VANTOREL_E2E_DIR) / "last-run" / name;
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder / "home");
    return folder;
}

// A first start with an action runs it itself and prints its answer; a
// later one hands it to the running instance and prints the reply.
TEST(IntentCommandLine, ScanForJunkBeforeOnboardingAnswersInAFreshAndInTheRunningInstance) {
    const auto runFolder = freshRunFolder("intents");
    AppDriver app(runFolder);
    const auto environment = app.environment(runFolder / "home");
    ASSERT_TRUE(app.start(QStringLiteral(VANTOREL_EXECUTABLE), {"--intent", "scan-for-junk"}, environment));
    QString printed;
    EXPECT_TRUE(AppDriver::waitFor([&] {
        // Output is gathered across polls, since the sentence may arrive in pieces.
        printed += app.output();
        return printed.contains(QLatin1String("Finish setting up Brisklet first.\n"));
    })) << printed.toStdString();

    const auto forwarded = runVantorel({"--intent", "scan-for-junk"}, environment);
    EXPECT_EQ(forwarded.exitCode, 0) << forwarded.err.toStdString();
    // The sentence must be the whole output here, while the first start may print other text
    // around it.
    EXPECT_EQ(forwarded.out, "Finish setting up Brisklet first.\n");
}

TEST(IntentCommandLine, AnUnknownIntentOrAnUnknownAppGetsUsageAndStatusTwo) {
    const auto runFolder = freshRunFolder("intents-usage");
    AppDriver app(runFolder);
    const auto environment = app.environment(runFolder / "home");
    const auto unknown = runVantorel({"--intent", "format-disk"}, environment);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains(QLatin1String("unknown intent \"format-disk\"")));
    EXPECT_TRUE(unknown.err.contains(QLatin1String("Usage: Vantorel --intent NAME [--app APP]")));

    const auto noApp = runVantorel({"--intent", "uninstall-app", "--app", "No Such App"}, environment);
    EXPECT_EQ(noApp.exitCode, 2);
    EXPECT_EQ(noApp.err, "No installed app matches \u201CNo Such App\u201D.\n");
}

}  // namespace
}  // namespace vantorel::e2e
