#include <gtest/gtest.h>

#include "support/QmlHarness.h"

using vantorel::fixtures::QmlHarness;

TEST(MainWindow, OpensAt980By700WithAFixedWidth) {
    QmlHarness harness;
    auto window = harness.createType(QStringLiteral("Main"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->property("width").toInt(), 980);
    EXPECT_EQ(window->property("height").toInt(), 700);
    EXPECT_EQ(window->property("minimumWidth").toInt(), 980);
    EXPECT_EQ(window->property("maximumWidth").toInt(), 980);
}
