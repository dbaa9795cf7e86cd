/*
 * Checks that the presence of a marker variable, whatever its value, makes a test host, and that
 * such a host gets one support folder for the whole run, which AppSupportFolder then uses too.
 */
#include <gtest/gtest.h>

#include "Utilities/AppSupportFolder.h"
#include "Utilities/TestHost.h"

using namespace vantorel;

TEST(TestHost, AnyMarkerVariableMakesATestHostEvenWhenEmpty) {
    EXPECT_TRUE(TestHost::isActive({{"XCTestBundlePath", ""}}));
    EXPECT_TRUE(TestHost::isActive({{"XCTestConfigurationFilePath", "x"}}));
    EXPECT_TRUE(TestHost::isActive({{"XCTestSessionIdentifier", "ctest"}}));
    EXPECT_FALSE(TestHost::isActive({{"HOME", "/Users/a"}}));
}

TEST(TestHost, TestsRunAsATestHostWithAPerRunSupportFolder) {
    ASSERT_TRUE(TestHost::isActive());
    const auto folder = TestHost::supportDirectory();
    EXPECT_EQ(folder, TestHost::supportDirectory());
    EXPECT_TRUE(folder.filename().string().starts_with("KestroTestSupport-" + std::to_string(getpid()) + "-"));
    // The 1 is the hyphen after the process id: with id 4321 the name has 18 + 4 + 1 + 36 = 59
    // characters.
    EXPECT_EQ(folder.filename().string().size(),
              std::string("KestroTestSupport-").size() + std::to_string(getpid()).size() + 1 + 36);
    EXPECT_EQ(AppSupportFolder::url(), folder);
}
