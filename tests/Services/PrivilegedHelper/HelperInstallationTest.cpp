#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "HelperTestSupport.h"
#include "Services/PrivilegedHelper/HelperInstallation.h"
#include "Services/PrivilegedHelper/HelperPeer.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// Truncates a file that exists, which keeps its owner and mode; the reinstall test relies on this
// to change the application's bytes alone. The temporary stream closes at the end of the
// statement, so the text is written before the function returns.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string digestOf(const fs::path& file) {
    Descriptor opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // A digest that cannot be taken becomes an empty string, so the failure shows up in the
    // caller's comparison.
    return sha256OfDescriptor(opened.get()).value_or("");
}

// A bundle with a helper and an application (owned by someone else, as a
// user's download would be), and an empty target root.
class HelperInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        writeText(bundle() / "local.vantorel.helper", "helper bytes");
        writeText(bundle() / "Vantorel", "application bytes");
        // Owner 4242 and mode 0775 differ from what the installed files must have, so a copy that
        // kept the source's attributes would fail the tests.
        for (const auto& file : {bundle() / "local.vantorel.helper", bundle() / "Vantorel"}) {
            ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0775), 0);
        }
        fs::create_directory(root());
    }

    fs::path bundle() const { return folder.path() / "Vantorel.app/Contents/MacOS"; }
    fs::path root() const { return folder.path() / "root"; }
    HelperInstallation::Source source() const {
        // helperIdentity keeps its default here; the test of refusals sets it to check the
        // comparison.
        return {.helper = bundle() / "local.vantorel.helper", .application = bundle() / "Vantorel"};
    }
    // The expected files and their exact modes, shared by the install, reinstall and uninstall
    // tests. A newly installed file has to be added here to be covered by them.
    std::vector<std::pair<fs::path, mode_t>> installedFiles() const {
        return {
            {root() / "usr/local/libexec/vantorel/local.vantorel.helper", 0755},
            {root() / "etc/systemd/system/local.vantorel.helper.service", 0644},
            {root() / "etc/systemd/system/local.vantorel.helper.socket", 0644},
            {root() / "usr/share/polkit-1/actions/local.vantorel.helper.policy", 0644},
            {root() / "etc/vantorel/helper.json", 0644},
        };
    }

    MemoryFolder folder;
};

TEST_F(HelperInstallationTest, InstallsRootOwnedFilesWithTheApplicationsDigest) {
    ASSERT_EQ(HelperInstallation::install(root(), source()), std::nullopt);
    for (const auto& [file, mode] : installedFiles()) {
        struct stat status {};
        // lstat does not follow links, so a link in a file's place fails the regular-file check
        // below.
        ASSERT_EQ(::lstat(file.c_str(), &status), 0) << file;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << file;
        // The mask 07777 includes the set-user-id, set-group-id and sticky bits, so a helper
        // installed as 04755 would fail.
        EXPECT_EQ(status.st_mode & 07777, mode) << file;
        EXPECT_EQ(status.st_uid, 0u) << file;
        EXPECT_EQ(status.st_gid, 0u) << file;
    }
    EXPECT_EQ(readText(root() / "usr/local/libexec/vantorel/local.vantorel.helper"), "helper bytes");

    const fs::path packaging = VANTOREL_PACKAGING_DIR;
    EXPECT_EQ(readText(root() / "etc/systemd/system/local.vantorel.helper.service"),
              readText(packaging / "systemd/local.vantorel.helper.service"));
    EXPECT_EQ(readText(root() / "etc/systemd/system/local.vantorel.helper.socket"),
              readText(packaging / "systemd/local.vantorel.helper.socket"));
    EXPECT_EQ(readText(root() / "usr/share/polkit-1/actions/local.vantorel.helper.policy"),
              readText(packaging / "polkit/local.vantorel.helper.policy"));
    // The paths in this line must agree with the places in installedFiles, or systemd would start
    // a helper or read a configuration that is not there.
    EXPECT_NE(readText(root() / "etc/systemd/system/local.vantorel.helper.service")
                  .find("ExecStart=/usr/local/libexec/vantorel/local.vantorel.helper --config "
                        "/etc/vantorel/helper.json\n"),
              std::string::npos);

    // The helper itself accepts what was written.
    auto configuration = readHelperConfiguration(root() / "etc/vantorel/helper.json");
    ASSERT_TRUE(std::holds_alternative<HelperConfiguration>(configuration)) << std::get<std::string>(configuration);
    // The application is not copied: the entry names it where it lies in the bundle, with the
    // digest of its present bytes.
    EXPECT_EQ(std::get<HelperConfiguration>(configuration).clients,
              (std::vector<HelperClientExecutable>{{bundle() / "Vantorel", digestOf(bundle() / "Vantorel")}}));
}

TEST_F(HelperInstallationTest, InstallingAgainReplacesEverythingAndKeepsOneEntry) {
    ASSERT_EQ(HelperInstallation::install(root(), source()), std::nullopt);
    // The path stays the same while the digest changes, so the second install has to replace the
    // entry instead of adding another.
    writeText(bundle() / "Vantorel", "a newer application");
    ASSERT_EQ(HelperInstallation::install(root(), source()), std::nullopt);
    const auto settings = nlohmann::json::parse(readText(root() / "etc/vantorel/helper.json"));
    ASSERT_EQ(settings["clients"].size(), 1u);
    EXPECT_EQ(settings["clients"][0]["sha256"], digestOf(bundle() / "Vantorel"));
    // No half-written file is left beside the installed ones.
    for (const auto& [file, mode] : installedFiles())
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(HelperInstallationTest, RefusesLinksAndFoldersOthersMayChange) {
    // The link leads to a valid helper, so the link itself is the one reason to refuse it.
    fs::create_symlink(bundle() / "local.vantorel.helper", bundle() / "linked-helper");
    auto linked = source();
    linked.helper = bundle() / "linked-helper";
    EXPECT_EQ(HelperInstallation::install(root(), linked), "the helper is a link");

    auto linkedApplication = source();
    fs::create_symlink(bundle() / "Vantorel", bundle() / "linked-app");
    linkedApplication.application = bundle() / "linked-app";
    EXPECT_EQ(HelperInstallation::install(root(), linkedApplication), "the application is a link");

    auto elsewhere = source();
    // Device 0 and inode 0 stand for a file other than the one at the helper's path.
    elsewhere.helperIdentity = std::pair<dev_t, ino_t>{0, 0};
    EXPECT_EQ(HelperInstallation::install(root(), elsewhere), "the helper's path no longer names the running helper");

    // The folder exists before the install with mode 0777. It must be refused as it is, neither
    // repaired nor used, so nothing may appear below it.
    fs::create_directories(root() / "etc");
    ASSERT_EQ(::chmod((root() / "etc").c_str(), 0777), 0);
    const auto refused = HelperInstallation::install(root(), source());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "folder etc may be changed by others than root");
    EXPECT_FALSE(fs::exists(root() / "etc/vantorel"));
}

TEST_F(HelperInstallationTest, UninstallingRemovesWhatWasWrittenAndTheHelpersOwnFolders) {
    ASSERT_EQ(HelperInstallation::install(root(), source()), std::nullopt);
    // The systemd folder is shared with other services: uninstalling may take the helper's units
    // from it but not the folder or its other contents.
    writeText(root() / "etc/systemd/system/other.service", "someone else's");
    ASSERT_EQ(HelperInstallation::uninstall(root()), std::nullopt);
    for (const auto& [file, mode] : installedFiles()) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(root() / "usr/local/libexec/vantorel"));
    EXPECT_FALSE(fs::exists(root() / "etc/vantorel"));
    EXPECT_TRUE(fs::exists(root() / "etc/systemd/system/other.service"));
    EXPECT_EQ(HelperInstallation::uninstall(root()), std::nullopt);  // nothing left is no failure
}

}  // namespace
