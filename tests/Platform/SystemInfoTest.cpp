/*
 * Checks which name SystemInfo::osReleaseName takes from the text of an os-release file, and when
 * it finds none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/SystemInfo.h"

namespace vantorel {
namespace {

TEST(SystemInfo, TheSystemIsNamedByItsOsReleaseNameWithItsQuotingUndone) {
    const struct {
        const char* text;
        // An empty optional means no usable name: empty text, a text with PRETTY_NAME but no NAME,
        // or a NAME set to nothing.
        std::optional<std::string> name;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n", "Debian GNU/Linux"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora"},
        {"NAME='openSUSE Tumbleweed'\n", "openSUSE Tumbleweed"},
        {"NAME=\"Say \\\"hi\\\" \\\\ OS\"\r\n", "Say \"hi\" \\ OS"},
        {"PRETTY_NAME=\"Arch Linux\"\nID=arch\n", std::nullopt},
        {"# NAME=\"Commented\"\nNAME=\"\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& each : cases) EXPECT_EQ(SystemInfo::osReleaseName(each.text), each.name) << each.text;
}

}  // namespace
}  // namespace vantorel
