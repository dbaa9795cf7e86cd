/*
 * Pins how a start command in ~/.local/bin is traced to what it runs. A link is followed hop by
 * hop; a small script is read as text and the paths in it are collected. Either way the result is
 * a lead: the paths found, whether they came from a script, and the program if one could be told.
 * No lead at all means the shim is unusable, which differs from a lead without paths.
 */
#include <gtest/gtest.h>

#include "Services/CommandLineTools/Scan/CommandLineToolScanPolicy.h"
#include "Services/CommandLineTools/ToolsFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;
namespace Policy = CommandLineToolScanPolicy;

namespace {

class ShimLeadsTest : public ::testing::Test {
protected:
    std::string at(std::string_view relative) const { return home.path(relative).string(); }
    // Writes the body below a shell line and reads the lead back. A second call with the same name
    // replaces the earlier shim.
    std::optional<Policy::ShimLead> scriptOf(const std::string& body, std::string_view name = "acme") {
        const auto shim = home.writeFile(".local/bin/" + std::string(name), "#!/bin/sh\n" + body);
        return Policy::shimLead(shim, home.home());
    }

    fixtures::TempHome home;
};

// The link leads to a folder with a usable program in it, yet gives nothing: the shim folder
// itself must be a real one.
TEST_F(ShimLeadsTest, AMissingOrLinkedShimFolderGivesNoLeads) {
    EXPECT_TRUE(Policy::shimLeads(home.home()).empty());
    fixtures::writeExecutable(home, "elsewhere/bin/.acme/acme");
    home.makeFolder(".local");
    home.makeSymlink(".local/bin", home.path("elsewhere/bin"));
    EXPECT_TRUE(Policy::shimLeads(home.home()).empty());
}

// "Acme" sorts before "zeta" by character code. A relative link is resolved from the folder that
// holds it, the hidden entry is skipped, and the dangling link gives no lead.
TEST_F(ShimLeadsTest, VisibleShimsAreReadInCodePointOrder) {
    fixtures::writeExecutable(home, ".acme/bin/acme");
    home.makeSymlink(".local/bin/zeta", home.path(".acme/bin/acme"));
    home.makeSymlink(".local/bin/Acme", "../../.acme/bin/acme");
    home.makeSymlink(".local/bin/.DS_Store", home.path(".acme/bin/acme"));
    home.makeSymlink(".local/bin/dangling", home.path("nowhere"));
    const auto leads = Policy::shimLeads(home.home());
    ASSERT_EQ(leads.size(), 2u);
    EXPECT_EQ(leads[0].shim, home.path(".local/bin/Acme"));
    EXPECT_EQ(leads[0].lead, (Policy::ShimLead{{at(".acme/bin/acme")}, false, at(".acme/bin/acme")}));
    EXPECT_EQ(leads[1].shim, home.path(".local/bin/zeta"));
}

// The limit counts the shim itself as a link. For length 7 there are six links in the chain folder
// plus the shim, and the lead lists seven paths: the six links and then the program. Length 8 adds
// one more link and gives no lead.
TEST_F(ShimLeadsTest, LinkChainsAreFollowedForSevenLinksAtMost) {
    fixtures::writeExecutable(home, ".acme/bin/acme");
    home.writeFile(".acme/bin/data");
    for (const int length : {7, 8}) {
        const std::string chain = "chain" + std::to_string(length);
        fs::path target = home.path(".acme/bin/acme");
        std::vector<std::string> hops;
        // The chain is built from the program backwards, since each link needs the path of the
        // next one. Hops are inserted at the front so that they end up in the order they are
        // followed.
        for (int i = length - 1; i >= 1; --i) {
            target = home.makeSymlink(chain + "/link" + std::to_string(i), target);
            hops.insert(hops.begin(), target.string());
        }
        hops.push_back(at(".acme/bin/acme"));
        const auto shim = home.makeSymlink(".local/bin/" + chain, target);
        const auto lead = Policy::shimLead(shim, home.home());
        if (length == 7) {
            ASSERT_TRUE(lead);
            EXPECT_EQ(lead->paths, hops);
            EXPECT_EQ(lead->program, at(".acme/bin/acme"));
        } else {
            EXPECT_FALSE(lead);
        }
    }
    // A target that isn't executable still gives a lead, but no program. A link to a folder gives
    // no lead at all.
    const auto plain = home.makeSymlink(".local/bin/data", home.path(".acme/bin/data"));
    EXPECT_EQ(Policy::shimLead(plain, home.home()), (Policy::ShimLead{{at(".acme/bin/data")}, false, std::nullopt}));
    const auto folder = home.makeSymlink(".local/bin/folder", home.path(".acme/bin"));
    EXPECT_FALSE(Policy::shimLead(folder, home.home()));
}

TEST_F(ShimLeadsTest, LaunchersOfUpTo4096BytesAreRead) {
    // The trailing "#" opens a shell comment, so the padding adds length without adding any path.
    // The files are exactly 4096 and 4097 bytes long.
    const std::string head = "#!/bin/sh\nexec \"$HOME/.acme/bin/acme\"\n#";
    fixtures::writeExecutable(home, ".acme/bin/acme");
    const auto fits = home.writeFile(".local/bin/fits", head + std::string(4096 - head.size(), 'x'));
    const auto over = home.writeFile(".local/bin/over", head + std::string(4097 - head.size(), 'x'));
    ASSERT_TRUE(Policy::shimLead(fits, home.home()));
    EXPECT_EQ(Policy::shimLead(fits, home.home())->program, at(".acme/bin/acme"));
    EXPECT_FALSE(Policy::shimLead(over, home.home()));
    // The literal is split because "\x7fE" would be read as one longer hex escape, E being a hex
    // digit.
    EXPECT_FALSE(Policy::shimLead(home.writeFile(".local/bin/binary",
                                                 "\x7f"
                                                 "ELF"),
                                  home.home()));
    // A valid first line isn't enough: bytes that aren't UTF-8 refuse the whole script.
    EXPECT_FALSE(Policy::shimLead(home.writeFile(".local/bin/bad", "#!/bin/sh\n\xff\xfe"), home.home()));
    EXPECT_FALSE(Policy::shimLead(home.writeFile(".local/bin/empty", ""), home.home()));
}

// run.js is written without the executable bit and still becomes the program, because env starts
// it through node. The bare word "node" has no slash and isn't collected as a path.
TEST_F(ShimLeadsTest, AFileRunByAnInterpreterIsTheProgramExecutableOrNot) {
    home.writeFile(".acme/bin/run.js");
    const auto lead = scriptOf("exec /usr/bin/env node \"$HOME/.acme/bin/run.js\" \"$@\"\n");
    EXPECT_EQ(lead, (Policy::ShimLead{{"/usr/bin/env", at(".acme/bin/run.js")}, true, at(".acme/bin/run.js")}));
}

// The assigned folder is listed as a path and "$PATH" is dropped. The second script assigns the
// path of a real executable, and even that isn't taken as the program.
TEST_F(ShimLeadsTest, AnAssignedSearchPathIsAPathButNeverTheProgram) {
    fixtures::writeExecutable(home, ".acme/bin/acme");
    const auto lead = scriptOf("PATH=\"$HOME/.acme/bin:$PATH\"\nexec \"$HOME/.acme/bin/acme\" \"$@\"\n");
    EXPECT_EQ(lead, (Policy::ShimLead{{at(".acme/bin"), at(".acme/bin/acme")}, true, at(".acme/bin/acme")}));
    const auto unquoted = scriptOf("ACME_HOME=$HOME/.acme/bin/acme\n");
    EXPECT_EQ(unquoted, (Policy::ShimLead{{at(".acme/bin/acme")}, true, std::nullopt}));
}

// The three spellings give the same path three times, so duplicates are kept. A bare $HOME, the
// relative ".acme/x" and the unknown $TOOL add nothing, and "/opt/../opt/y" is normalised to
// "/opt/y".
TEST_F(ShimLeadsTest, TheHomeFolderIsWrittenThreeWaysAndNothingElseExpands) {
    const auto lead = scriptOf("$HOME/.acme/x ${HOME}/.acme/x ~/.acme/x $HOME .acme/x $TOOL/x /opt/../opt/y\n");
    EXPECT_EQ(lead, (Policy::ShimLead{{at(".acme/x"), at(".acme/x"), at(".acme/x"), "/opt/y"}, true, std::nullopt}));
    // An empty script is a readable launcher, so it gives a lead with no paths rather than no
    // lead.
    EXPECT_EQ(scriptOf(""), (Policy::ShimLead{{}, true, std::nullopt}));
}

// Without this rule, a script run by an interpreter from a tool's folder would count as belonging
// to that tool.
TEST_F(ShimLeadsTest, TheInterpreterLineNamesNothing) {
    fixtures::writeExecutable(home, ".acme/bin/node");
    const auto shim = home.writeFile(".local/bin/acme", "#!" + at(".acme/bin/node"));
    EXPECT_EQ(Policy::shimLead(shim, home.home()), (Policy::ShimLead{{}, true, std::nullopt}));
}

// Folders match by whole component, so "/binx/y" isn't below "/bin", and "/usr/bin" itself counts.
// "/usr/local/bin" is left out because users install programs there.
TEST_F(ShimLeadsTest, SystemFoldersAreThoseOfTheSystemOnly) {
    for (const char* path :
         {"/bin/sh", "/usr/bin/env", "/usr/bin", "/sbin/x", "/usr/sbin/x", "/dev/null", "/dev/nullx"})
        EXPECT_TRUE(Policy::isSystemPath(path)) << path;
    for (const char* path : {"/usr/local/bin/x", "/binx/y", "/opt/bin/x", "/dev/zero"})
        EXPECT_FALSE(Policy::isSystemPath(path)) << path;
}

}  // namespace
