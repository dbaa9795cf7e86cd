/*
 * Checks when an Android NDK or an emulator system image may be offered for removal. Each test
 * builds an SDK in a temporary home and asks offered(), which first classifies the path and then
 * judges it against a context of device homes, NDK paths in use and an emulator probe. An NDK must
 * be complete, unpinned and older than the newest complete one. An image is held back while a
 * device names it, while a device cannot be read or while an emulator runs.
 */
#include <gtest/gtest.h>

#include "Services/DevPolicies/OldToolVersionScanPolicy.h"
#include "Services/DevPolicies/PolicyTestSupport.h"
#include "support/FakeProcesses.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace AndroidToolPolicy = OldToolVersionScanPolicy;
using fixtures::policyNow;

namespace {

constexpr const char* sdk = "Library/Android/sdk";
// Relative to the home. The part from "system-images" on is the form in which a device's
// config.ini names its image.
constexpr const char* image = "Library/Android/sdk/system-images/android-34/google_apis/arm64-v8a";
constexpr const char* otherImage = "Library/Android/sdk/system-images/android-33/default/x86_64";

class AndroidLeftovers : public ::testing::Test {
protected:
    AndroidToolPolicy::AndroidContext context(std::vector<std::string> ndkPaths = {}) const {
        // The probe reads emulatorRunning when it is called, so it reports the value at that
        // moment and not the one at the time the context was made.
        return {{home.homePath() + "/.android/avd"}, std::move(ndkPaths), [this] { return emulatorRunning; }};
    }
    bool offered(std::string_view relative, const AndroidToolPolicy::AndroidContext& android) const {
        const std::string path = home.path(relative).string();
        const auto kind = AndroidToolPolicy::kind(path, home.homePath());
        // A path of no known kind also gives false, so a refusal says more when the same path is
        // accepted elsewhere in the test.
        return kind && AndroidToolPolicy::isOffered(path, *kind, home.homePath(), policyNow, android);
    }
    // The revision in source.properties is what makes the NDK count as fully installed.
    void completeNDK(const std::string& version) const {
        home.writeFile(std::string(sdk) + "/ndk/" + version + "/source.properties", "Pkg.Revision=" + version);
    }
    // A device has two parts: Pixel.ini beside the folder says where the folder is, and config.ini
    // inside it names the image.
    void device(const std::string& config) const {
        home.writeFile(".android/avd/Pixel.avd/config.ini", config);
        home.writeFile(".android/avd/Pixel.ini", "path=" + home.path(".android/avd/Pixel.avd").string());
    }

    fixtures::TempHome home;
    bool emulatorRunning = false;
};

}  // namespace

TEST_F(AndroidLeftovers, OnlyACompleteNDKOlderThanTheNewestAndUnpinnedIsOffered) {
    const std::string older = std::string(sdk) + "/ndk/25.2.9519653";
    const std::string newer = std::string(sdk) + "/ndk/26.1.10909125";
    completeNDK("25.2.9519653");
    completeNDK("26.1.10909125");
    EXPECT_TRUE(offered(older, context()));
    EXPECT_FALSE(offered(newer, context()));

    // The path given lies below the NDK, which is enough to pin the whole version.
    EXPECT_FALSE(offered(older, context({home.path(older).string() + "/toolchains"}))) << "ANDROID_NDK_HOME";
    // The target is relative to the link's own folder, so it resolves to sdk/ndk/25.2.9519653.
    home.makeSymlink(std::string(sdk) + "/ndk-bundle", "ndk/25.2.9519653");
    EXPECT_FALSE(offered(older, context())) << "the ndk-bundle link pins it";
    fs::remove(home.path(std::string(sdk) + "/ndk-bundle"));

    // A newer NDK still being installed is neither offered nor the newest.
    home.writeFile(std::string(sdk) + "/ndk/27.0.1/source.properties", "");
    // If 27.0.1 counted as the newest, 26.1.10909125 would become an older version and be offered.
    // The checks below show that 25.2 is still measured against 26.1.
    home.writeFile(std::string(sdk) + "/ndk/27.0.1/.installer/state", "");
    EXPECT_TRUE(offered(older, context()));
    EXPECT_FALSE(offered(newer, context()));
    EXPECT_FALSE(offered(std::string(sdk) + "/ndk/27.0.1", context()));

    const auto definitions =
        AndroidToolPolicy::definitions(home.home(), policyNow, context(), fixtures::openPrivacyRules());
    // Three versions are on disk, but the newest complete one and the unfinished one produce no
    // definition.
    ASSERT_EQ(definitions.size(), 1u);
    EXPECT_EQ(definitions[0].label, "Android NDK 25.2.9519653");
    EXPECT_EQ(definitions[0].paths, std::vector<fs::path>{home.path(older)});
}

TEST_F(AndroidLeftovers, AnImageABootableDeviceNamesIsKeptAndAnUnusedOneWaitsForTheEmulator) {
    home.makeFolder(image);
    home.makeFolder(otherImage);
    // Spaces around the equals sign and a slash at the end must not keep the value from matching
    // the image folder.
    device("hw.lcd.density=420\nimage.sysdir.1 = system-images/android-34/google_apis/arm64-v8a/\n");
    EXPECT_FALSE(offered(image, context()));
    EXPECT_TRUE(offered(otherImage, context()));
    emulatorRunning = true;
    EXPECT_FALSE(offered(otherImage, context()));
    emulatorRunning = false;

    // The device folder reached through "path.rel", in another letter case.
    fs::remove(home.path(".android/avd/Pixel.ini"));
    // "path.rel" is resolved from the .android folder: "avd/Pixel.avd" leads to
    // .android/avd/Pixel.avd.
    home.writeFile(".android/avd/Pixel.ini", "path.rel=avd/Pixel.avd\n");
    home.writeFile(".android/avd/Pixel.avd/config.ini",
                   "image.sysdir.1=SYSTEM-IMAGES/android-34/google_apis/arm64-v8a/");
    EXPECT_FALSE(offered(image, context()));
    EXPECT_TRUE(offered(otherImage, context()));

    // Naming the platform folder keeps every image below it.
    home.writeFile(".android/avd/Pixel.avd/config.ini", "image.sysdir.1=system-images/android-33");
    EXPECT_FALSE(offered(otherImage, context()));
    // An image is described by its path below system-images; an NDK gets no subtitle.
    EXPECT_EQ(AndroidToolPolicy::deletionSubtitle(home.path(image), home.homePath()),
              "android-34/google_apis/arm64-v8a");
    EXPECT_EQ(AndroidToolPolicy::deletionSubtitle(home.path(std::string(sdk) + "/ndk/1.2"), home.homePath()),
              std::nullopt);
}

// Each case leaves a device whose image is unknown. It might be using any of them, so the image is
// kept even though nothing names it.
TEST_F(AndroidLeftovers, WhatCannotBeToldOffersNoImage) {
    home.makeFolder(otherImage);
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"description without path", [&] { home.writeFile(".android/avd/Broken.ini", "target=android-34\n"); }},
        {"config naming no image", [&] { device("hw.lcd.density=420\n"); }},
        {"device folder without config", [&] { home.makeFolder(".android/avd/Empty.avd"); }},
        {"folder nested two levels", [&] { home.makeFolder(".android/avd/group/nested/deeper"); }},
    };
    EXPECT_TRUE(offered(otherImage, context())) << "no device home at all is no failure";
    for (const auto& c : cases) {
        // Starts each case from an empty device home, so that one unreadable device alone must
        // cause the refusal.
        fs::remove_all(home.path(".android"));
        home.makeFolder(".android/avd");
        c.arrange();
        EXPECT_FALSE(offered(otherImage, context())) << c.what;
    }
    fs::remove_all(home.path(".android"));
    // A device home on an absent drive.
    const auto absent =
        AndroidToolPolicy::AndroidContext{{(home.roots().volumes / "Gone/avd").string()}, {}, [] { return false; }};
    // A missing default home is no obstacle, as checked above, but a missing home on a volume is:
    // devices there may still need the image when the drive returns.
    EXPECT_FALSE(offered(otherImage, absent));
}

TEST_F(AndroidLeftovers, TheLiveContextReadsTheEnvironmentAndTheProcessTable) {
    const std::map<std::string, std::string> environment{{"ANDROID_SDK_HOME", home.homePath()},
                                                         {"ANDROID_AVD_HOME", "/elsewhere/avd/"},
                                                         {"ANDROID_USER_HOME", "relative"}};
    // The entry under the home appears once, the slash at the end of "/elsewhere/avd/" is dropped
    // and the relative value adds nothing.
    EXPECT_EQ(AndroidToolPolicy::defaultAVDHomes(home.homePath(), environment),
              (std::vector<std::string>{home.homePath() + "/.android/avd", "/elsewhere/avd"}));

    fixtures::FakeProcesses processes({{10, "/usr/bin/bash", "/"}});
    EXPECT_FALSE(AndroidToolPolicy::isEmulatorRunning());
    // Both the qemu binary below the emulator folder and the emulator launcher count as a running
    // emulator.
    processes.set({{10, "/opt/android/emulator/qemu/linux-x86_64/qemu-system-x86_64", "/"}});
    EXPECT_TRUE(AndroidToolPolicy::isEmulatorRunning());
    processes.set({{11, "/opt/android/emulator/emulator", "/"}});
    EXPECT_TRUE(AndroidToolPolicy::isEmulatorRunning());
    processes.unreadable();
    EXPECT_TRUE(AndroidToolPolicy::isEmulatorRunning()) << "an unreadable table counts as an emulator running";
}
