/*
 * Runs GoogleTest inside the test sandbox, with no Qt application object.
 */
#include <gtest/gtest.h>

#include "support/LeakSuppressions.h"
#include "support/Sandbox.h"

int main(int argc, char** argv) {
    vantorel::fixtures::enterTestSandbox();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
