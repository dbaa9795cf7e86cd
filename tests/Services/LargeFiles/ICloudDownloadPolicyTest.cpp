/*
 * Checks when the local download of an iCloud file may be removed and, if not, which reason is
 * given. The rules run on a plain state value with a fixed time, so most cases need no disk. The
 * scope check looks at the path first, and a state is read only for a path that passes it. The
 * last test reads states from real files that carry cloud marks, and feeds them to the same
 * decision.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Services/LargeFiles/ICloudDownloadPolicy.h"
#include "support/TempHome.h"

using namespace vantorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Fixed, so that cases one second apart give the same result on every run.
const Date now{std::chrono::seconds{1'800'000'000}};

// A state that passes each rule, changed an hour before now and so well past the 300 seconds that
// count as recent. A case then breaks what it wants to test, and the decision can be traced to
// that change.
ICloudDownloadState evictableState() {
    ICloudDownloadState state;
    state.isRegularFile = state.isUbiquitous = state.isUploaded = state.isDownloadedAndCurrent = true;
    state.isSystemRemovable = true;
    state.allocatedBytes = 4096;
    state.modified = now - 1h;
    return state;
}

TEST(ICloudDownloadPolicy, FirstFailingRuleDecides) {
    using enum ICloudDownloadDecision;
    struct Case {
        const char* name;
        std::function<void(ICloudDownloadState&)> change;
        ICloudDownloadDecision decision;
    };
    // The case with two links also breaks the iCloud rule, which shows that the link rule comes
    // first. The age limit lies between its two neighbours: 299 seconds is still recent, 300 is
    // not. A time in the future or none at all counts as recent, so the file stays.
    const Case cases[] = {
        {"all pass", [](auto&) {}, evictable},
        {"a link", [](auto& s) { s.isRegularFile = false; }, notRegularFile},
        {"two links before anything else", [](auto& s) { s.hasOtherLinks = true, s.isUbiquitous = false; },
         linkedElsewhere},
        {"local file", [](auto& s) { s.isUbiquitous = false; }, notInICloud},
        {"conflict", [](auto& s) { s.hasConflicts = true; }, syncConflict},
        {"uploading", [](auto& s) { s.isUploaded = false; }, notUploaded},
        {"allocated 0", [](auto& s) { s.allocatedBytes = 0; }, notDownloaded},
        {"pinned", [](auto& s) { s.isSystemRemovable = false; }, keptOnDevice},
        {"299 s", [](auto& s) { s.modified = now - 299s; }, recentlyChanged},
        {"300 s", [](auto& s) { s.modified = now - 300s; }, evictable},
        {"future", [](auto& s) { s.modified = now + 1h; }, recentlyChanged},
        {"no date", [](auto& s) { s.modified.reset(); }, recentlyChanged},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so no change carries over to the next.
        auto state = evictableState();
        c.change(state);
        EXPECT_EQ(ICloudDownloadPolicy::decision(state, now), c.decision) << c.name;
    }
    // No state means that nothing could be read, which is treated like an item that is no regular
    // file.
    EXPECT_EQ(ICloudDownloadPolicy::decision(std::nullopt, now), notRegularFile);
    EXPECT_EQ(skipReasonKey(outOfScope), "Brisklet can't keep this file only in iCloud.");
    EXPECT_EQ(skipReasonKey(evictable), "");
}

TEST(ICloudDownloadPolicy, ScopeIsInsideTheRootsAndOutOfScopeIsNeverRead) {
    const fs::path home = "/Users/tester";
    EXPECT_TRUE(ICloudDownloadPolicy::isInScope(home / "Documents/a.mov", home));
    // The root folder itself is out of scope; only items below it are in. A hidden folder or one
    // named build on the way also takes a file out.
    EXPECT_FALSE(ICloudDownloadPolicy::isInScope(home / "Documents", home));
    EXPECT_FALSE(ICloudDownloadPolicy::isInScope(home / "Documents/.cache/a.mov", home));
    EXPECT_FALSE(ICloudDownloadPolicy::isInScope(home / "Documents/P/build/a.mov", home));
    // Library is otherwise out of scope, as the path used for the evaluation below shows, but the
    // iCloud Drive folder within it is let in.
    EXPECT_TRUE(ICloudDownloadPolicy::isInScope(home / "Library/Mobile Documents/com~apple~CloudDocs/a.mov", home));
    int reads = 0;
    const auto reader = [&](const fs::path&) -> std::optional<ICloudDownloadState> {
        ++reads;
        // Always reports a state that would pass, so a refusal can only come from the path, and
        // the counter shows whether the reader was asked.
        return evictableState();
    };
    const auto out = ICloudDownloadPolicy::evaluate(home / "Library/a.mov", home, now, reader);
    EXPECT_EQ(out.decision, ICloudDownloadDecision::outOfScope);
    EXPECT_EQ(out.state, std::nullopt);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(ICloudDownloadPolicy::evaluate(home / "Movies/a.mov", home, now, reader).decision,
              ICloudDownloadDecision::evictable);
}

TEST(ICloudDownloadState, ReadsTheItemItselfAndItsCloudMarks) {
    fixtures::TempHome temp;
    const auto file = temp.writeFileOfSize("Documents/a.mov", 8192);
    temp.tree().markCloudItem("Documents/a.mov");
    // The new file carries the clock's real time, which has no fixed relation to the constant now;
    // without this line its age would depend on the day of the run.
    temp.setModificationTime("Documents/a.mov", now - 1h);
    const auto state = ICloudDownloadState::read(file);
    ASSERT_TRUE(state);
    EXPECT_EQ(ICloudDownloadPolicy::decision(state, now), ICloudDownloadDecision::evictable);

    temp.tree().markCloudItem("Documents/a.mov", {.status = "downloaded"});
    EXPECT_EQ(ICloudDownloadPolicy::decision(ICloudDownloadState::read(file), now),
              ICloudDownloadDecision::notDownloaded)
        << "downloaded but not the current version";
    // Marking again starts from the defaults and does not add to the marks before it: the
    // "downloaded" status of the previous step is gone, or the decision would still be
    // notDownloaded.
    temp.tree().markCloudItem("Documents/a.mov", {.systemRemovable = false});
    EXPECT_EQ(ICloudDownloadPolicy::decision(ICloudDownloadState::read(file), now),
              ICloudDownloadDecision::keptOnDevice);

    const auto link = temp.makeSymlink("Documents/link.mov", file);
    // The target is a regular file, so this result shows that the link itself is read and not
    // followed.
    EXPECT_EQ(ICloudDownloadPolicy::decision(ICloudDownloadState::read(link), now),
              ICloudDownloadDecision::notRegularFile);
    // Done last because the second name stays for the rest of the test. The file is still marked
    // as kept on the device, yet the link rule decides first.
    ASSERT_EQ(::link(file.c_str(), temp.path("Documents/hard.mov").c_str()), 0);
    EXPECT_EQ(ICloudDownloadPolicy::decision(ICloudDownloadState::read(file), now),
              ICloudDownloadDecision::linkedElsewhere);
    EXPECT_EQ(ICloudDownloadState::read(temp.path("Documents/missing")), std::nullopt);
}

}  // namespace
