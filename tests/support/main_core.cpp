#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/LeakSuppressions.h"
#include "support/Sandbox.h"

// Appstate tests: QObjects live on this thread, with a QCoreApplication so
// timers, queued calls and coroutines run.
int main(int argc, char** argv) {
    vantorel::fixtures::enterTestSandbox();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
