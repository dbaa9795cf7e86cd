#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/FileBytes.h"
#include "support/TempHome.h"

namespace vantorel {
namespace {

// A folder is read as an error, not as an empty file, and a cap refuses a
// file past it rather than handing over its beginning.
TEST(ReadFileBytes, GivesTheWholeFileOrNothing) {
    fixtures::TempHome temp;
    const std::string big(200 * 1024, 'x');
    temp.writeFile("big", big);
    temp.writeFile("empty", "");
    std::filesystem::create_directory(temp.path("folder"));
    struct {
        const char* name;
        std::uintmax_t limit;
        std::optional<std::string> expected;
    } const cases[] = {
        {"big", std::numeric_limits<std::uintmax_t>::max(), big},
        {"big", big.size(), big},
        {"big", big.size() - 1, std::nullopt},
        {"empty", 0, std::string()},
        {"folder", 1024, std::nullopt},
        {"missing", 1024, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readFileBytes(temp.path(c.name).string(), c.limit), c.expected) << c.name << " " << c.limit;
}

}  // namespace
}  // namespace vantorel
