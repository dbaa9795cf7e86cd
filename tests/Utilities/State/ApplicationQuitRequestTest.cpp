/*
 * Checks that a quit request finds the bus name owned by a process and calls the quit action on
 * it. A fake application on a private bus records the calls; it is served by the test thread's
 * event loop, so the request itself runs on a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "Utilities/State/ApplicationQuitRequest.h"
#include "support/PrivateSessionBus.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace {

// Asks from a thread of its own while this thread's event loop lets the fake
// application answer.
bool askFromAnotherThread(QDBusConnection bus, int32_t pid, int timeoutMs) {
    std::atomic<bool> done{false};
    bool answer = false;
    // request blocks until it has an answer, so calling it on this thread would keep the fake
    // application from replying until the time-out.
    std::thread asking([&] {
        answer = ApplicationQuitRequest::request(pid, bus, timeoutMs);
        done = true;
    });
    const auto run = fixtures::runEventLoopUntil([&] { return done.load(); }, 10s);
    // The join makes it safe to read answer, which is a plain bool written by the other thread.
    asking.join();
    EXPECT_TRUE(run.finished);
    return answer;
}

}  // namespace

TEST(ApplicationQuitRequest, AsksTheQuitActionOfTheApplicationNameTheProcessOwns) {
    fixtures::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
    QStringList asked;
    fixtures::FakeDesktopService editor(bus, QStringLiteral("org.example.Text-Editor"),
                                        QStringLiteral("/org/example/Text_Editor"), [&](const QDBusMessage& call) {
                                            asked << call.interface() + "." + call.member() + " " +
                                                         call.arguments().value(0).toString();
                                            return std::optional<QVariantList>(QVariantList{});
                                        });
    ASSERT_TRUE(editor.isRegistered());

    // The fake application is registered from this very process, so its own pid is the one that
    // owns the name.
    EXPECT_TRUE(askFromAnotherThread(bus.connect(QStringLiteral("asker")), getpid(), 2000));
    EXPECT_EQ(asked, QStringList{QStringLiteral("org.freedesktop.Application.ActivateAction quit")});

    // Another process owns no name here: nothing is asked.
    EXPECT_FALSE(askFromAnotherThread(bus.connect(QStringLiteral("asker2")), getpid() + 1, 500));
    EXPECT_EQ(asked.size(), 1);
}

TEST(ApplicationQuitRequest, ObjectPathFollowsTheBusName) {
    // Dots become slashes, and the hyphen becomes an underscore because D-Bus object paths do not
    // allow hyphens.
    EXPECT_EQ(ApplicationQuitRequest::objectPath(QStringLiteral("org.example.Text-Editor")),
              QStringLiteral("/org/example/Text_Editor"));
}
