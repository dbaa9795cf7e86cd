// The test program of the helper's clients is also their relay, as the
// application is its own: started with the relay's arguments, it is the
// relay and runs no test.
#include <gtest/gtest.h>

#include "Services/HelperClient/HelperRelay.h"
#include "support/LeakSuppressions.h"
#include "support/Sandbox.h"

int main(int argc, char** argv) {
    if (const auto status = vantorel::HelperRelay::runIfAsked(argc, argv)) return *status;
    vantorel::fixtures::enterTestSandbox();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
