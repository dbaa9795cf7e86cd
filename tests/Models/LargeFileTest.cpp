/*
 * Checks the record kept for one large file, and the model stores and scan summary that go with
 * it. LargeFile::make takes a few fields and a home folder and works out the rest once: clean
 * paths, id, kind, location label and search text. Later changes to a field don't renew those,
 * which the comparison test relies on to change one field at a time. Most tests work on made-up
 * paths as text; the provider test needs real folders because it goes through a link.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Models/LargeFile.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// A fixed home, handed to the calls that take one, so that labels such as "~/Movies" don't depend
// on the account that runs the tests.
const fs::path home = "/Users/tester";

LargeFile row(const fs::path& path, std::optional<std::string> sourceLabel = std::nullopt) {
    LargeFile::Fields fields;
    fields.path = path;
    fields.sizeBytes = 1000;
    // extension() keeps its dot, so ".mov" is cut to "mov". For "notes" it is empty, and substr(1)
    // on an empty string would throw, hence the start at 0.
    fields.category = largeFileCategory(path.extension().string().substr(path.has_extension() ? 1 : 0));
    fields.sourceLabel = std::move(sourceLabel);
    return LargeFile::make(std::move(fields), home);
}

}  // namespace

TEST(LargeFileRecord, ExtensionsGiveCategoryAndKind) {
    struct Case {
        const char* name;
        LargeFileCategory category;
        std::optional<LargeFileKind> kind;
    };
    // Category and kind are separate answers: an unfinished download has a kind but only the
    // category "other", while a movie has a category and no kind. The capitals in some names check
    // that case doesn't matter.
    const Case cases[] = {
        {"Backup.IPSW", LargeFileCategory::archive, LargeFileKinds::RestoreImage{}},
        {"Ubuntu.UTM", LargeFileCategory::virtualMachine,
         LargeFileKinds::VirtualMachine{VirtualMachineApp::utm, false}},
        {"Win.pvm", LargeFileCategory::virtualMachine,
         LargeFileKinds::VirtualMachine{VirtualMachineApp::parallels, false}},
        {"movie.part", LargeFileCategory::other, LargeFileKinds::UnfinishedDownload{}},
        {"movie.crdownload", LargeFileCategory::other, LargeFileKinds::UnfinishedDownload{}},
        {"movie.mp4", LargeFileCategory::video, std::nullopt},
        {"model.GGUF", LargeFileCategory::aiModel, std::nullopt},
        {"notes", LargeFileCategory::other, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = row(home / "Documents" / c.name);
        EXPECT_EQ(file.category, c.category) << c.name;
        EXPECT_EQ(file.kind, c.kind) << c.name;
    }
    const auto utm = row(home / "Documents/Ubuntu.UTM");
    EXPECT_EQ(LargeFileKinds::explanation(*utm.kind), "Virtual machine. Everything inside it goes with it.");
    EXPECT_EQ(LargeFileKinds::badgeText(*utm.kind), "Virtual machine · UTM");
    // With the flag set, the text goes on to send the user to the app by name; the UTM row above
    // has it unset and stops after two sentences.
    EXPECT_EQ(LargeFileKinds::explanation(LargeFileKinds::VirtualMachine{VirtualMachineApp::vmwareFusion, true}),
              "Virtual machine. Everything inside it goes with it. Remove it in VMware Fusion so the app's list of "
              "virtual machines stays right.");
    EXPECT_EQ(LargeFileKinds::explanation(LargeFileKinds::AIModel{AIModelScanPolicy::Store::gpt4All}),
              "Model downloaded with GPT4All. Download it again in GPT4All.");
}

TEST(LargeFileRecord, DerivedFieldsComeFromTheCleanPathOnce) {
    const auto messy = row(home / "Movies/./clips/../film.mov");
    EXPECT_EQ(messy.id, "/Users/tester/Movies/film.mov");
    // No component paths were given, so the file's own clean path is the only one.
    EXPECT_EQ(messy.componentPaths, std::vector<fs::path>{"/Users/tester/Movies/film.mov"});
    EXPECT_EQ(messy.locationLabel, "~/Movies");
    EXPECT_EQ(messy.displayName(), "film.mov");
    // The search text is the name and the full folder on separate lines, so a search can find a
    // file by its folder even where the label shortens it.
    EXPECT_EQ(messy.searchHaystack, "film.mov\n/Users/tester/Movies");

    const auto labelled = row(home / "Downloads/a.part", "Safari");
    // A source label takes the place of the folder as the location, but the folder stays in the
    // search text, followed by the label and the words for the kind.
    EXPECT_EQ(labelled.locationLabel, "Safari");
    EXPECT_EQ(labelled.searchHaystack, "a.part\n/Users/tester/Downloads\nSafari\nUnfinished download");

    const auto cloud = row(home / "Library/Mobile Documents/com~apple~CloudDocs/Projects/2024/cut.mov");
    EXPECT_EQ(cloud.locationLabel, "iCloud Drive/Projects/2024");

    auto selected = messy;
    selected.isSelected = true;
    // Selection is part of equality, so ticking a row makes it a different value.
    EXPECT_NE(selected, messy);
}

// Each field on its own makes two rows differ as text and as values; a
// path spelt otherwise differs only as text.
TEST(LargeFileRecord, SameTextComparesEveryFieldAndPathsAsText) {
    const auto base = row(home / "Movies/film.mov", "Safari");
    struct Case {
        const char* field;
        std::function<void(LargeFile&)> change;
        bool stillEqual;
    };
    // The base row carries "Safari" so that resetting the source changes something. A new field of
    // LargeFile needs a line here, or nothing shows that the comparisons take it in.
    const Case cases[] = {
        {"nothing", [](LargeFile&) {}, true},
        {"path spelt otherwise", [](LargeFile& f) { f.path = "/Users//tester/Movies/film.mov"; }, true},
        {"component spelt otherwise", [](LargeFile& f) { f.componentPaths[0] = "/Users/tester//Movies/film.mov"; },
         true},
        {"path", [](LargeFile& f) { f.path = home / "Movies/other.mov"; }, false},
        {"size", [](LargeFile& f) { f.sizeBytes += 1; }, false},
        {"last used", [](LargeFile& f) { f.lastUsed += std::chrono::seconds(1); }, false},
        {"category", [](LargeFile& f) { f.category = LargeFileCategory::audio; }, false},
        {"selection", [](LargeFile& f) { f.isSelected = true; }, false},
        {"display name", [](LargeFile& f) { f.displayNameOverride = "Film"; }, false},
        {"source", [](LargeFile& f) { f.sourceLabel.reset(); }, false},
        {"components", [](LargeFile& f) { f.componentPaths.push_back(home / "Movies/film.srt"); }, false},
        {"iCloud", [](LargeFile& f) { f.syncsWithICloud = true; }, false},
        {"trash", [](LargeFile& f) { f.canMoveToTrash = false; }, false},
        {"download removal", [](LargeFile& f) { f.canRemoveDownload = true; }, false},
        {"kind", [](LargeFile& f) { f.kind = LargeFileKinds::RestoreImage{}; }, false},
        {"id", [](LargeFile& f) { f.id += "x"; }, false},
        {"search text", [](LargeFile& f) { f.searchHaystack += "x"; }, false},
        {"location", [](LargeFile& f) { f.locationLabel += "x"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh copy for each case, so that changes don't pile up.
        auto changed = base;
        c.change(changed);
        // std::filesystem::path compares component by component, so "/Users//tester" equals
        // "/Users/tester". isSameText sees the extra slash, which is why only the untouched copy
        // passes it.
        EXPECT_EQ(changed == base, c.stillEqual);
        EXPECT_EQ(changed.isSameText(base), std::string_view(c.field) == "nothing");
        // Asked from both sides, since the answer must not depend on which row is the argument.
        EXPECT_EQ(base.isSameText(changed), std::string_view(c.field) == "nothing");
    }
}

TEST(LargeFileRecord, ICloudDriveLocationOnlyForTheDriveAndBelow) {
    const fs::path drive = home / "Library/Mobile Documents/com~apple~CloudDocs";
    EXPECT_EQ(LargeFile::iCloudDriveLocation(drive, home), "iCloud Drive");
    EXPECT_EQ(LargeFile::iCloudDriveLocation(drive / "Projects/2024", home), "iCloud Drive/Projects/2024");
    // This folder's name begins with the drive's whole name. A comparison of leading text would
    // accept it; the match has to end where a component ends.
    EXPECT_EQ(LargeFile::iCloudDriveLocation(home / "Library/Mobile Documents/com~apple~CloudDocsOld", home),
              std::nullopt);
    EXPECT_EQ(LargeFile::iCloudDriveLocation(home / "Documents", home), std::nullopt);
}

TEST(LargeFileRecord, SearchIgnoresCaseAccentsOrderAndBlanks) {
    const auto resume = row(home / "Documents/Résumé.pdf");
    // Here each accent is a separate mark (bytes cc 81) after a plain e, so the search has to
    // bring name and query to one form. A hex escape runs on over following hex digits; these end
    // at an "s" and a dot.
    const auto decomposed = row(home / "Documents/Re\xcc\x81sume\xcc\x81.pdf");  // as the Mac stores names
    const auto report = row(home / "Documents/Work/Report-2023.key");
    struct Case {
        // A reference, so the rows must outlive the table; they are locals of the same test.
        const LargeFile& file;
        const char* query;
        bool matches;
    };
    // The query is split at blanks and each word must occur somewhere in the search text, in any
    // order. "report 2024" fails on its second word, "resumes" is longer than the name it nearly
    // fits, and "work" is found in the folder. A query with no words matches.
    const Case cases[] = {
        {resume, "resume", true},      {decomposed, "résumé", true},
        {resume, "  ", true},          {resume, "", true},
        {report, "2023 report", true}, {report, "REPORT\t2023", true},
        {report, "work", true},        {report, "report 2024", false},
        {resume, "resumes", false},    {report, "2023\xc2\xa0rep", true},  // a no-break space splits too
    };
    for (const auto& c : cases) EXPECT_EQ(c.file.matches(c.query), c.matches) << c.query;
}

TEST(LargeFileRecord, FullyRemovedWhenEveryComponentIsGone) {
    LargeFile::Fields fields;
    fields.path = home / ".ollama/models/manifests/llama";
    fields.componentPaths = std::vector<fs::path>{home / ".ollama/models/manifests/llama", home / "blob/../b1"};
    const auto model = LargeFile::make(std::move(fields), home);
    // Given component paths are cleaned as well: "blob/../b1" becomes "b1". The removed paths
    // below are compared with these clean forms.
    EXPECT_EQ(model.componentPaths[1], "/Users/tester/b1");
    EXPECT_FALSE(model.isFullyRemoved({}));
    // One of two components gone is not enough, while a removed path the model doesn't own, such
    // as /x, makes no difference.
    EXPECT_FALSE(model.isFullyRemoved({"/Users/tester/b1"}));
    EXPECT_TRUE(model.isFullyRemoved({"/Users/tester/b1", "/Users/tester/.ollama/models/manifests/llama", "/x"}));
}

TEST(LargeFileRecord, ICloudDeletionWarnings) {
    // The first number is how many files sync and the second how many there are in all. The
    // wording turns on whether they are equal and whether the first is one; with none syncing
    // there is no warning.
    EXPECT_EQ(LargeFile::iCloudDeletionWarning(0, 5), std::nullopt);
    EXPECT_EQ(LargeFile::iCloudDeletionWarning(1, 1),
              "This file syncs with iCloud, so it also leaves your other devices.");
    EXPECT_EQ(LargeFile::iCloudDeletionWarning(3, 3),
              "All 3 files sync with iCloud, so they also leave your other devices.");
    EXPECT_EQ(LargeFile::iCloudDeletionWarning(1, 4),
              "1 of these files syncs with iCloud, so it also leaves your other devices.");
    EXPECT_EQ(LargeFile::iCloudDeletionWarning(2, 4),
              "2 of these files sync with iCloud, so they also leave your other devices.");
}

TEST(AIModelStores, RawValuesNamesAndFolderStores) {
    using namespace AIModelScanPolicy;
    // Raw values are matched exactly, capitals included, unlike file extensions.
    EXPECT_EQ(storeFromRawValue("ollama"), Store::ollama);
    EXPECT_EQ(storeFromRawValue("Ollama"), std::nullopt);
    // Text and store must convert both ways, so a store added to allStores whose raw value isn't
    // read back fails here.
    for (const auto store : allStores) EXPECT_EQ(storeFromRawValue(rawValue(store)), store);
    // Two stores share this name, so a display name can't be used to tell stores apart; the raw
    // value can.
    EXPECT_EQ(displayName(Store::swiftTransformers), "Hugging Face");
    EXPECT_EQ(displayName(Store::huggingFaceAppCache), "Hugging Face");
    EXPECT_NE(explanation(Store::swiftTransformers), explanation(Store::huggingFaceHub));
    EXPECT_EQ(displayName(Store::looseWeights), "");
    // Loose weights have an empty display name and must stay out of the list of folder stores.
    EXPECT_EQ(std::count(folderStores.begin(), folderStores.end(), Store::looseWeights), 0);
    EXPECT_NE(explanation(Store::huggingFaceAppCache).find("Brisklet can't"), std::string::npos);
}

TEST(LargeFileScanSummary, CloudGroupsCountAndKeepRankOrder) {
    using Provider = LargeFileScanSummary::CloudProvider;
    LargeFileScanSummary summary(500);
    EXPECT_EQ(summary.cloudOnlyCount(), 0);
    // Three calls for one provider make one group that adds up: 3 files, 10 + 20 + 30 = 60 bytes.
    for (const int64_t bytes : {10, 20, 30}) summary.addCloudOnly({Provider::Kind::dropbox, {}}, bytes);
    summary.addCloudOnly({Provider::Kind::iCloudDrive, {}}, 5);
    summary.addCloudOnly({Provider::Kind::unknown, {}}, 1);
    summary.addCloudOnly({Provider::Kind::other, "pCloud"}, 2);
    summary.addCloudOnly({Provider::Kind::other, "Sync"}, 3);
    summary.addCloudOnly({Provider::Kind::box, {}}, 4);
    std::vector<std::string> names;
    for (const auto& group : summary.cloudOnly) names.push_back(group.provider.displayName());
    // Groups stand in a fixed rank, not in the order they arrived: iCloud Drive was added after
    // Dropbox and leads. The unknown provider, shown as "Cloud", ends the list though others were
    // added after it.
    EXPECT_EQ(names, (std::vector<std::string>{"iCloud Drive", "Dropbox", "Box", "pCloud", "Sync", "Cloud"}));
    EXPECT_EQ(summary.cloudOnly[0], (LargeFileScanSummary::CloudGroup{{Provider::Kind::iCloudDrive, {}}, 1, 5}));
    EXPECT_EQ(summary.cloudOnly[1], (LargeFileScanSummary::CloudGroup{{Provider::Kind::dropbox, {}}, 3, 60}));
    // Files are counted, not groups: 3 for Dropbox and 1 for each of the other five.
    EXPECT_EQ(summary.cloudOnlyCount(), 8);
}

TEST(LargeFileScanSummary, ProviderFromTheCloudStorageFolder) {
    fixtures::TempHome temp;
    const auto storage = temp.makeFolder("Library/CloudStorage");
    using Kind = LargeFileScanSummary::CloudProvider::Kind;
    struct Case {
        std::string relative;
        bool ubiquitous;
        Kind kind;
        std::string otherName;
    };
    // The first component below the storage folder decides, cut at its first hyphen, so
    // "pCloud-Drive" gives "pCloud" and even a file lying there directly gives "notes". Known
    // names must match in case, or "dropbox" is just another provider. For Box the folder
    // outweighs the ubiquitous flag.
    const Case cases[] = {
        {"Dropbox-Team/a.mov", false, Kind::dropbox, ""},
        {"dropbox/a.mov", false, Kind::other, "dropbox"},
        {"OneDrive-Personal/x/a.mov", false, Kind::oneDrive, ""},
        {"GoogleDrive-me@example.com/a.mov", false, Kind::googleDrive, ""},
        {"Box/a.mov", true, Kind::box, ""},
        {"pCloud-Drive/a.mov", false, Kind::other, "pCloud"},
        {"notes-2024.pdf", false, Kind::other, "notes"},
    };
    for (const auto& c : cases) {
        // None of these files was created, so a path that doesn't exist must still find its
        // provider.
        const auto provider =
            LargeFileScanSummary::CloudProvider::provider(storage / c.relative, c.ubiquitous, temp.home());
        EXPECT_EQ(provider.kind, c.kind) << c.relative;
        EXPECT_EQ(provider.otherName, c.otherName) << c.relative;
    }
    // Reached through a link to the storage folder, still the provider's.
    temp.makeFolder("Library/CloudStorage/Dropbox/Clips");
    // The path below has no storage folder in its text; only following the link leads to Dropbox.
    temp.makeSymlink("Desktop/Clips", storage / "Dropbox/Clips");
    EXPECT_EQ(LargeFileScanSummary::CloudProvider::provider(temp.path("Desktop/Clips/a.mov"), false, temp.home()).kind,
              Kind::dropbox);
    // Outside the storage folder the ubiquitous flag decides between unknown and iCloud Drive.
    EXPECT_EQ(LargeFileScanSummary::CloudProvider::provider(temp.path("Movies/a.mov"), false, temp.home()).kind,
              Kind::unknown);
    EXPECT_EQ(LargeFileScanSummary::CloudProvider::provider(temp.path("Movies/a.mov"), true, temp.home()).kind,
              Kind::iCloudDrive);
}

TEST(LargeFileScanSummary, RootNames) {
    // The last component would read "com~apple~CloudDocs", so the drive gets its own name; other
    // roots use their folder's name.
    EXPECT_EQ(LargeFileScanSummary::rootName(home / "Library/Mobile Documents/com~apple~CloudDocs"), "iCloud Drive");
    EXPECT_EQ(LargeFileScanSummary::rootName(home / "Documents"), "Documents");
}
