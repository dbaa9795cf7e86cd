/*
 * Checks the shipped socket unit, polkit policy and app bundle as files on disk, by substring
 * search and without starting the helper; the socket path and action id come from
 * KestroHelperProtocol, so changing either on one side alone fails here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/KestroHelperProtocol.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

TEST(HelperPackaging, TheUnitsAndPolicyNameWhatTheHelperServes) {
    const fs::path packaging = VANTOREL_PACKAGING_DIR;
    const std::string socket = readText(packaging / "systemd/local.vantorel.helper.socket");
    // The newline is part of the match, so a longer value such as SocketMode=06660 fails.
    for (const std::string& line :
         {"ListenStream=" + std::string(KestroHelperProtocol::liveSocketPath), std::string("SocketMode=0666"),
          std::string("DirectoryMode=0755"), std::string("SocketUser=root")})
        EXPECT_NE(socket.find(line + "\n"), std::string::npos) << line;
    const std::string policy = readText(packaging / "polkit/local.vantorel.helper.policy");
    EXPECT_NE(policy.find("<action id=\"" + std::string(KestroHelperProtocol::moveAction) + "\">"), std::string::npos);
    // The closing tag must follow at once, so auth_admin_keep, which lets polkit remember an
    // authorization for a while, fails.
    for (const char* when : {"allow_any", "allow_inactive", "allow_active"})
        EXPECT_NE(policy.find(std::string("<") + when + ">auth_admin</" + when + ">"), std::string::npos) << when;
}

TEST(HelperPackaging, TheBuildPutsTheHelperInTheBundleBesideItsInfoPlist) {
    const fs::path contents = fs::path(VANTOREL_BUNDLE_DIR) / "Contents";
    EXPECT_TRUE(fs::is_regular_file(contents / "MacOS/local.vantorel.helper"));
    // Matches the whole element, so local.vantorel.app.beta would fail.
    EXPECT_NE(readText(contents / "Info.plist").find("<string>local.vantorel.app</string>"), std::string::npos);
}

}  // namespace
