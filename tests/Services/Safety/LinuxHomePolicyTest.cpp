/*
 * Checks which places in a Linux home the deletion policy allows, protects or leaves off its list.
 * The fixture constructor fills a temporary home with caches, settings, secrets and a renamed
 * download folder, then each test passes paths to evaluate(). One test runs a table of expected
 * decisions against that layout. The other moves the cache and config homes to unsuitable places
 * and checks that nothing there becomes deletable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "Services/Safety/DeletionSafetyPolicyDetail.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;

namespace vantorel::DeletionSafetyPolicy {
// Declared in the namespace of the enum, where GoogleTest finds it by argument-dependent lookup
// and uses it to print decisions when an expectation fails.
void PrintTo(DeletionSafetyDecision decision, std::ostream* out);
}  // namespace vantorel::DeletionSafetyPolicy

namespace {

using LinuxDecision = DeletionSafetyPolicy::DeletionSafetyDecision;

// A Linux home as programs leave it: the XDG homes with their caches,
// settings and secrets, Flatpak apps and a French download folder.
class LinuxHomePolicy : public ::testing::Test {
protected:
    LinuxHomePolicy() {
        home.makeLinuxStyleHome();
        // Desktop and downloads get French names, so the policy must take them from this file and
        // not from fixed English ones. The templates entry names the home folder itself; if that
        // counted as a user folder, everything below the home would lie inside it, yet .cache/pip
        // has to stay deletable.
        home.writeFile(".config/user-dirs.dirs",
                       "# written by xdg-user-dirs-update\n"
                       "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                       "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"
                       "XDG_TEMPLATES_DIR=\"$HOME/\"\n");
        // Needed after the write above, because the home was set up before this file had its
        // content.
        home.rereadUserFolders();
        home.makeFolder(".cache/pip/http-v2");
        home.makeFolder(".cache/JetBrains/IdeaIC2024.3/caches");
        home.makeFolder(".cache/JetBrains/IdeaIC2024.3/LocalHistory");
        home.makeFolder(".cache/huggingface/hub");
        home.makeFolder(".cache/keepassxc");
        home.makeFolder(".cache/mysterytool");
        // Chatter has a Local State file and Plain below has none. That is the difference between
        // their two GPUCache folders, of which only Chatter's may be deleted.
        home.writeFile(".config/Chatter/Local State", "{}");
        home.writeFile(".config/Chatter/settings.json", "{}");
        home.makeFolder(".config/Chatter/GPUCache");
        home.makeFolder(".config/Plain/GPUCache");
        home.writeFile(".config/chromium/Local State", "{}");
        home.writeFile(".config/chromium/Default/Cookies", "");
        home.writeFile(".config/chromium/Default/Login Data", "");
        home.makeFolder(".config/chromium/Default/Local Storage/leveldb");
        home.makeFolder(".config/chromium/Crash Reports/completed");
        home.writeFile(".local/share/keyrings/login.keyring", "secret");
        home.writeFile(".ssh/id_ed25519", "key");
        home.writeFile(".gnupg/pubring.kbx", "key");
        home.writeFile(".mozilla/firefox/abc.default-esr/places.sqlite", "");
        home.makeFolder(".var/app/com.bitwarden.desktop/cache/x");
        home.makeFolder(".var/app/org.example.Notes/cache/x");
        home.writeFile("Téléchargements/a.crdownload", "partial");
        // Comes after the write, which would otherwise leave the file with the current time.
        home.setModificationTime("Téléchargements/a.crdownload", Clock::shared()->now() - 7 * 24h);
    }

    LinuxDecision decide(std::string_view relative) const {
        return DeletionSafetyPolicy::evaluate(home.path(relative));
    }

    fixtures::TempHome home;
};

struct LinuxPolicyCase {
    const char* path;  // below the fixture home
    LinuxDecision expected;
};

TEST_F(LinuxHomePolicy, EachPlaceGetsTheDecisionOfItsMacCounterpart) {
    using enum DeletionSafetyPolicy::DeletionSafetyDecision;
    // A parent and its child can get different answers: JetBrains and IdeaIC2024.3 are protected,
    // the caches folder within is allowed, and LocalHistory beside it is protected again. In the
    // same way .cache/pip is allowed while .cache is not. An unknown tool such as mysterytool is
    // merely not whitelisted, whereas keepassxc is actively protected.
    const LinuxPolicyCase cases[] = {
        {".cache", protected_},
        {".cache/pip/x", allowed},
        {".cache/pip", allowed},
        {".cache/mysterytool", notWhitelisted},
        {".cache/JetBrains", protected_},
        {".cache/JetBrains/IdeaIC2024.3", protected_},
        {".cache/JetBrains/IdeaIC2024.3/LocalHistory/x", protected_},
        {".cache/JetBrains/IdeaIC2024.3/caches", allowed},
        {".cache/huggingface/hub", protected_},
        {".cache/keepassxc", protected_},
        {".config/Chatter/GPUCache", allowed},
        {".config/Plain/GPUCache", protected_},
        {".config/Chatter/settings.json", protected_},
        {".config/chromium/Default/Cookies", protected_},
        {".config/chromium/Default/Login Data", protected_},
        {".config/chromium/Default/Local Storage/leveldb", protected_},
        {".config/chromium/Crash Reports/completed", allowed},
        {".config", protected_},
        {".local/share/keyrings/login.keyring", protected_},
        {".ssh/id_ed25519", protected_},
        {".gnupg/pubring.kbx", protected_},
        {".mozilla/firefox/abc.default-esr/places.sqlite", protected_},
        {".local/share/Trash/files/a", protected_},
        {".local/share", protected_},
        {".local/state", protected_},
        {".local", protected_},
        {".var/app/com.bitwarden.desktop/cache/x", protected_},
        {".var/app/org.example.Notes/cache/x", allowed},
        {"Téléchargements/a.crdownload", allowed},
        {"Téléchargements", protected_},
        {"Bureau", protected_},
        {"Videos/holiday.mp4", protected_},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(decide(path), expected) << path;
}

TEST_F(LinuxHomePolicy, ACacheHomeOutsideTheHomeFolderOrAtItIsNeverOpened) {
    // With the home folder itself as cache home, this has the shape of .cache/pip/x, which the
    // table above allows.
    home.makeFolder("pip/x");
    const auto outside = home.base() / "elsewhere/cache";
    home.makeFolder(outside.string() + "/pip/x");
    auto roots = home.roots();
    roots.cacheHome = home.home();
    // roots is a copy, so each change takes effect only once it is handed back.
    home.setRoots(roots);
    // Only permission is ruled out here; which of the refusing decisions comes back is left open.
    EXPECT_NE(decide("pip/x"), LinuxDecision::allowed);
    roots.cacheHome = outside;
    home.setRoots(roots);
    EXPECT_NE(DeletionSafetyPolicy::evaluate(outside / "pip/x"), LinuxDecision::allowed);
    // The config home may not be a user folder either.
    roots = home.roots();
    roots.configHome = home.path("Documents");
    home.makeFolder("Documents/Chatter/GPUCache");
    // Completes the pattern that makes .config/Chatter/GPUCache deletable, so that the place of
    // the config home is what refuses it.
    home.writeFile("Documents/Chatter/Local State", "{}");
    home.setRoots(roots);
    EXPECT_NE(decide("Documents/Chatter/GPUCache"), LinuxDecision::allowed);
}

}  // namespace
