/*
 * Covers the path from descriptor files on disk to a reading for each model set. File names give
 * an identity, the keyed archive inside gives the fields of a record, and read combines the
 * records with the state of each set's folder. The early tests take these steps one by one on
 * values in memory; the ModelReaderFolders tests then build an asset tree in a temporary home. A
 * FileProbe with replaced functions simulates file system errors there.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "ModelFixtures.h"
#include "Services/SystemModels/AppleIntelligenceModelReader.h"
#include "Services/SystemModels/KeyedArchiveReader.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace Reader = AppleIntelligenceModelReader;
using Folder = AppleIntelligenceFolderState;
using fixtures::assetID;
using fixtures::DescriptorFields;

namespace {

PlistValue uid(std::uint64_t index) {
    return PlistValue::Storage(PlistValue::Uid{index});
}

// A reference is an index into objects, so their order matters to the callers. The version entry
// is left out, as decoding does not depend on it.
PlistValue archiveOf(PlistValue::Array objects, PlistValue::Dictionary top) {
    return PlistValue::Storage(PlistValue::Dictionary{{"$archiver", "NSKeyedArchiver"},
                                                      {"$objects", PlistValue::Storage(std::move(objects))},
                                                      {"$top", PlistValue::Storage(std::move(top))}});
}

}  // namespace

TEST(ModelReader, IdentitiesComeFromTheDescriptorName) {
    // Names are split at underscores: the first piece is the type, the last is dropped, the one
    // before it is the version, and what lies between is the specifier. So "..._a_b_2.1_x" gives
    // "a_b" and "2.1", and "a__1_z" keeps the empty piece as "a_". With fewer than four pieces,
    // another prefix or ending, or a type outside com.apple, there is no identity.
    const struct {
        const char* name;
        std::optional<Reader::Identity> expected;
    } cases[] = {
        {"AutoAssetDescriptors_Entry_com.apple.MobileAsset.UAF.FM.Visual_a_b_2.1_x.state",
         Reader::Identity{"com.apple.MobileAsset.UAF.FM.Visual", "a_b", "2.1"}},
        {"AutoAssetDescriptors_Entry_com.apple.X_a_1.state", std::nullopt},
        {"AutoAssetDescriptors_Entry_com.apple.X_a_1_z.state", Reader::Identity{"com.apple.X", "a", "1"}},
        {"AutoAssetDescriptors_Entry_com.apple.X_a__1_z.state", Reader::Identity{"com.apple.X", "a_", "1"}},
        {"AutoAssetDescriptors_Entry_org.example.X_a_1_z.state", std::nullopt},
        {"AutoAssetDescriptors_Entry_com.apple.X_a_1_z.plist", std::nullopt},
        {"AutoAssetDescriptors_Entry_com.apple.X.state", std::nullopt},
        {"Other_com.apple.X_a_1_z.state", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Reader::identity(c.name), c.expected) << c.name;
}

TEST(ModelReader, VersionsOrderByTheirNumbers) {
    // Parts compare as numbers, so 9 comes before 10, and a version that runs out of parts comes
    // first, as "2" before "2.0". A comma separates like a dot. The part "x" ranks as 0, and a
    // number too large to hold ranks below 1.
    const struct {
        const char* a;
        const char* b;
        bool aFirst;
        bool bFirst;
    } cases[] = {
        {"1.9", "1.10", true, false}, {"2", "2.0", true, false},    {"2.0", "2,0", false, false},
        {"1.x", "1.0", false, false}, {"", "0", true, false},       {"1.2", "1.2", false, false},
        {"3", "10", true, false},     {"1.-1", "1.0", true, false}, {"99999999999999999999", "1", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reader::versionIsOrdered(c.a, c.b), c.aFirst) << c.a << " before " << c.b;
        // Asking both ways tells equal from ordered: two false answers mean that neither version
        // is newer.
        EXPECT_EQ(Reader::versionIsOrdered(c.b, c.a), c.bFirst) << c.b << " before " << c.a;
    }
}

TEST(ModelReader, KeyedArchivesDecodeWithoutLoopsOrEndlessDepth) {
    // A collection in NS.keys/NS.objects form, "$null" and a class entry.
    const auto plain = archiveOf({"$null",
                                  PlistValue::Storage(PlistValue::Dictionary{
                                      {"NS.keys", PlistValue::Storage(PlistValue::Array{uid(2), uid(3)})},
                                      {"NS.objects", PlistValue::Storage(PlistValue::Array{uid(4), uid(0)})},
                                      {"$class", uid(5)}}),
                                  "size", "gone", PlistValue::Storage(std::int64_t{7}), "class"},
                                 {{"root", uid(1)}});
    // Keys 2 and 3 are "size" and "gone", and values 4 and 0 are the number 7 and "$null", which
    // decodes to null. The class entry leaves no trace in the result.
    EXPECT_EQ(KeyedArchiveReader::root(plain),
              PlistValue(PlistValue::Storage(
                  PlistValue::Dictionary{{"size", PlistValue::Storage(std::int64_t{7})}, {"gone", PlistValue{}}})));

    // A root that refers to itself decodes the repeated reference as null.
    const auto selfReferring = archiveOf(
        {"$null", PlistValue::Storage(PlistValue::Dictionary{{"me", uid(1)}, {"n", PlistValue::Storage(true)}})},
        {{"root", uid(1)}});
    EXPECT_EQ(KeyedArchiveReader::root(selfReferring), PlistValue(PlistValue::Storage(PlistValue::Dictionary{
                                                           {"me", PlistValue{}}, {"n", PlistValue::Storage(true)}})));

    // A chain of 100 references: what lies 64 steps down is null.
    PlistValue::Array chain;
    // Entry i is an array holding one reference to entry i + 1, so the text added after the loop
    // sits at index 100, beyond the depth limit.
    for (std::uint64_t i = 0; i < 100; ++i) chain.push_back(PlistValue::Storage(PlistValue::Array{uid(i + 1)}));
    chain.push_back("bottom");
    auto decoded = KeyedArchiveReader::root(archiveOf(chain, {{"root", uid(0)}}));
    ASSERT_TRUE(decoded);
    int depth = 0;
    const PlistValue* at = &*decoded;
    // Each array on the way has exactly one element, so front() is valid until something other
    // than an array ends the walk.
    while (at->array()) {
        at = &at->array()->front();
        ++depth;
    }
    EXPECT_TRUE(at->isNull());
    EXPECT_EQ(depth, 32);  // each level is one reference and one array: 64 steps

    // "$top" without "root" takes its only entry; an empty one has no root.
    EXPECT_EQ(KeyedArchiveReader::root(archiveOf({"x", "y"}, {{"object", uid(1)}})), PlistValue("y"));
    EXPECT_EQ(KeyedArchiveReader::root(archiveOf({"x"}, {})), std::nullopt);
    // Not an archive, or a reference out of the table.
    EXPECT_EQ(KeyedArchiveReader::root(PlistValue("text")), std::nullopt);
    // Here a root is named but cannot be found, which gives a null value. Input that is no archive
    // gives no value at all.
    EXPECT_EQ(KeyedArchiveReader::root(archiveOf({"x"}, {{"root", uid(9)}})), PlistValue{});
    EXPECT_EQ(KeyedArchiveReader::uid(uid(4)), 4);
    // A reference in printed form is only text and is not read back as an index.
    EXPECT_EQ(KeyedArchiveReader::uid(PlistValue("<CFKeyedArchiverUID 0x1>{value = 4}")), std::nullopt);
}

TEST(ModelReader, RecordsReadTheDescriptorFields) {
    const Reader::Identity identity{"com.apple.X", "spec", "1.0"};
    // Goes through the complete file, a property list whose data field holds the archive, so both
    // layers are decoded each time.
    auto recordOf = [&](const DescriptorFields& fields) {
        return Reader::record(identity, fixtures::descriptorFile(fixtures::descriptorArchive(fields)));
    };
    auto full = recordOf({assetID('a'), 1234, true, true});
    EXPECT_EQ(full, (Reader::Record{"com.apple.X", "spec", "1.0", assetID('a'), 1234, true, true}));

    const struct {
        const char* name;
        std::string id;
    } badIDs[] = {
        {"39 digits", std::string(39, 'a')}, {"41 digits", std::string(41, 'a')}, {"a g", std::string(39, 'a') + "g"}};
    // An asset ID needs exactly 40 hexadecimal digits: one fewer, one more, or a "g" at the end
    // leaves the record without an ID.
    for (const auto& c : badIDs) EXPECT_EQ(recordOf({c.id, 1, true, {}}).assetID, std::nullopt) << c.name;
    // Capital digits are accepted and keep their case.
    EXPECT_EQ(recordOf({std::string(20, 'A') + std::string(20, '0'), 1, true, {}}).assetID,
              std::string(20, 'A') + std::string(20, '0'));

    // Missing fields, and files that hold no descriptor at all.
    const auto sparse = recordOf({std::nullopt, 5, std::nullopt, std::nullopt});
    EXPECT_EQ(sparse.isOnFilesystem, std::nullopt);
    EXPECT_FALSE(sparse.isEliminating);
    EXPECT_EQ(recordOf({std::nullopt, std::nullopt, std::nullopt, std::nullopt}).isOnFilesystem, false);
    EXPECT_EQ(Reader::record(identity, "not a property list").isOnFilesystem, false);
    EXPECT_EQ(Reader::record(identity, *PropertyList::xml(PlistValue::Storage(PlistValue::Array{}))).isOnFilesystem,
              false);
}

// Builds the asset tree of a single set, the visual one, inside a fresh temporary home for each
// test. asset and descriptor add the two halves, the files and the records about them, so a test
// can leave either one out. Index 1 in visual and in readVisual must stay the same, and home must
// be declared before root, which is derived from it.
class ModelReaderFolders : public ::testing::Test {
protected:
    fixtures::TempHome home;
    std::filesystem::path root = home.roots().system / "Library/AssetsV2";
    const AppleIntelligenceModelSet& visual = AppleIntelligenceCatalog::sets()[1];
    // The asset type with its dots turned into underscores, which is how the folder is named on
    // disk.
    std::string folder = "com_apple_MobileAsset_UAF_FM_Visual";

    void asset(const std::string& id) { home.writeFile((root / folder / "purpose_auto" / (id + ".asset")).string()); }
    // The tail has the form specifier_version_rest, as in "main_1.10_x", and has to parse as an
    // identity.
    void descriptor(const std::string& tail, const DescriptorFields& fields) {
        home.writeFile((Reader::descriptorFolder(root) /
                        ("AutoAssetDescriptors_Entry_" + visual.assetType + "_" + tail + ".state"))
                           .string(),
                       fixtures::descriptorFile(fixtures::descriptorArchive(fields)));
    }
    AppleIntelligenceSetReading readVisual(const Reader::FileProbe& probe = Reader::FileProbe::live()) {
        return Reader::read(root, Date{}, probe).sets[1];
    }
};

TEST_F(ModelReaderFolders, FolderStatesFollowWhatTheFolderHolds) {
    auto state = [&] { return Reader::folderState(visual.assetType, root); };
    EXPECT_EQ(state(), Folder::missing);
    home.makeFolder((root / folder).string());
    EXPECT_EQ(state(), Folder::empty);
    // The listing file named after the folder and its purged copy are not model files, so the
    // folder still counts as empty.
    home.writeFile((root / folder / "purpose_auto" / (folder + ".xml")).string());
    home.writeFile((root / folder / "purpose_auto" / (folder + ".xml.purged")).string());
    EXPECT_EQ(state(), Folder::empty);
    asset(assetID('1'));
    EXPECT_EQ(state(), Folder::holdsFiles);

    // A folder that cannot be examined, or counted.
    Reader::FileProbe failing = Reader::FileProbe::live();
    // examine answers with an error number. Being denied access does not prove that the folder is
    // absent, so the state is unknown, not missing.
    failing.examine = [](const std::filesystem::path&) { return EACCES; };
    EXPECT_EQ(Reader::folderState(visual.assetType, root, failing), Folder::unknown);
    // Starts from the live probe again, so that the count is the one thing that fails.
    failing = Reader::FileProbe::live();
    failing.entryCount = [](const std::filesystem::path&) { return std::nullopt; };
    EXPECT_EQ(Reader::folderState(visual.assetType, root, failing), Folder::unknown);
}

TEST_F(ModelReaderFolders, AFolderOfFilesWithoutDescriptorsIsPresentOfUnknownSize) {
    // With nothing on disk the size is a known 0. Once files exist without records, it turns
    // unknown instead.
    EXPECT_EQ(readVisual().latestBytes, 0);
    asset(assetID('1'));
    const auto reading = readVisual();
    EXPECT_TRUE(reading.isPresent());
    EXPECT_EQ(reading.recordsOnDisk, 0);
    EXPECT_EQ(reading.latestBytes, std::nullopt);
}

TEST_F(ModelReaderFolders, MeasuresTheNewestRecordOfEachSpecifier) {
    asset(assetID('1'));
    asset(assetID('2'));
    asset(assetID('3'));
    // One asset at 1.9 and 1.10: only 1.10 is kept.
    descriptor("main_1.10_x", {assetID('1'), 500, true, {}});
    descriptor("main_1.9_x", {assetID('1'), 400, true, {}});
    // Another asset of the same specifier, older: kept, not counted.
    descriptor("main_1.2_x", {assetID('2'), 300, true, true});
    descriptor("extra_2_x", {assetID('3'), 70, true, {}});
    // Off the file system, and an asset whose file is gone.
    descriptor("off_1_x", {assetID('4'), 9000, false, true});
    descriptor("gone_1_x", {assetID('5'), 9000, true, {}});
    // Another type's descriptor is not this set's.
    home.writeFile(
        (Reader::descriptorFolder(root) / "AutoAssetDescriptors_Entry_com.apple.Unknown_a_1_x.state").string(),
        fixtures::descriptorFile(fixtures::descriptorArchive({assetID('1'), 5, true, {}})));

    const auto reading = readVisual();
    // The three are main 1.10, main 1.2 and extra 2. Version 1.9 gives way to 1.10 for the same
    // asset, which a plain text comparison would get the wrong way round.
    EXPECT_EQ(reading.recordsOnDisk, 3);
    // These are main 1.2 and off 1: a record no longer on the file system still counts here.
    EXPECT_EQ(reading.eliminating, 2);
    // 500 for main 1.10 plus 70 for extra 2. The 300 of main 1.2 is left out because a newer
    // record of that specifier exists.
    EXPECT_EQ(reading.latestBytes, 570);
    EXPECT_EQ(reading.folder, Folder::holdsFiles);
}

TEST_F(ModelReaderFolders, UncertainRecordsLeaveTheSizeUnknown) {
    asset(assetID('1'));
    // Same asset and version, one size missing: kept once, size unknown.
    descriptor("main_1_x", {assetID('1'), 500, true, {}});
    descriptor("main_1_y", {assetID('1'), std::nullopt, true, {}});
    auto reading = readVisual();
    EXPECT_EQ(reading.recordsOnDisk, 1);
    // The known 500 is not used in place of the missing size.
    EXPECT_EQ(reading.latestBytes, std::nullopt);

    // A record without a usable asset ID is kept without a check.
    fixtures::TempHome other;
    const auto otherRoot = other.roots().system / "Library/AssetsV2";
    other.writeFile(
        (Reader::descriptorFolder(otherRoot) / ("AutoAssetDescriptors_Entry_" + visual.assetType + "_main_1_x.state"))
            .string(),
        fixtures::descriptorFile(fixtures::descriptorArchive({std::string(39, 'a'), 10, true, {}})));
    reading = Reader::read(otherRoot, Date{}).sets[1];
    EXPECT_EQ(reading.recordsOnDisk, 1);
    // No asset folder was made here, so the record alone makes the set present.
    EXPECT_TRUE(reading.isPresent());
    // The 10 bytes the descriptor states are not taken as the size.
    EXPECT_EQ(reading.latestBytes, std::nullopt);
}

TEST_F(ModelReaderFolders, AMissingAssetCountsOnlyWhenTheFolderCannotBeExamined) {
    home.makeFolder((root / folder / "purpose_auto").string());
    descriptor("main_1_x", {assetID('1'), 500, true, {}});
    // The folder can be examined and the asset is not in it, so the record is dropped.
    EXPECT_EQ(readVisual().recordsOnDisk, 0);

    Reader::FileProbe unknownFolder = Reader::FileProbe::live();
    const auto folderPath = root / folder;
    // The set's own folder fails with an I/O error, while other paths are reported as absent.
    unknownFolder.examine = [folderPath](const std::filesystem::path& path) {
        return path == folderPath ? EIO : ENOENT;
    };
    const auto reading = readVisual(unknownFolder);
    EXPECT_EQ(reading.folder, Folder::unknown);
    // The same record now stays although its asset is reported absent, because that answer means
    // little when the folder itself cannot be examined. Its size becomes unknown for the same
    // reason.
    EXPECT_EQ(reading.recordsOnDisk, 1);
    EXPECT_EQ(reading.latestBytes, std::nullopt);
}

TEST_F(ModelReaderFolders, AnUnreadableDescriptorFolderReadsEverySetFromItsFolder) {
    // Nothing was created under root. The reading still lists all five sets, and it carries the
    // date passed in, not the current time.
    const auto reading = Reader::read(root, Date{std::chrono::seconds{5}});
    ASSERT_EQ(reading.sets.size(), 5u);
    EXPECT_EQ(reading.readAt, Date{std::chrono::seconds{5}});
    for (const auto& set : reading.sets) {
        EXPECT_EQ(set.recordsOnDisk, 0);
        EXPECT_EQ(set.folder, Folder::missing);
    }
    EXPECT_FALSE(reading.isAnythingPresent());
    // A known total of 0, as opposed to an unknown one.
    EXPECT_EQ(reading.latestBytes(), 0);
}
