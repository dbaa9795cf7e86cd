/*
 * Raises real process signals and checks that each becomes a Qt signal carrying its number,
 * instead of ending the test run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include "App/Shell/QuitSignals.h"

using namespace vantorel;

TEST(QuitSignals, EachSignalThatAsksTheProcessToEndArrivesAsAQuitRequest) {
    QuitSignals quit;
    QSignalSpy requested(&quit, &QuitSignals::quitRequested);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // Each round starts from zero, so one new request ends the wait.
        requested.clear();
        ASSERT_EQ(::raise(number), 0);
        // Still running: the request comes through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requested.count() == 1; }, 5000)) << number;
        EXPECT_EQ(requested.takeFirst().at(0).toInt(), number);
    }
}
