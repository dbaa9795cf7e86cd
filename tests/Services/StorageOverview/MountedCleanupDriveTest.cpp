/*
 * Describes mounted drives through a fixture mount table and checks which are listed, which count
 * as writable, and which files on them may be cleaned up. Folders in a temporary home play the
 * drives, and mount writes the table that MountedCleanupDrive::read then interprets. A drive
 * remembers the identity of its root folder from the time it was read. Later file checks therefore
 * depend on that reading and not just on the path.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Services/StorageOverview/MountedCleanupDrive.h"
#include "support/MountTableFixture.h"
#include "support/TempHome.h"

using namespace vantorel;
namespace fs = std::filesystem;

namespace {

// Drives of a fixture machine: folders in its drives folder, mounted by its
// mount table. None of the sources names a real device, so every drive is
// known by its folder's name.
class MountedCleanupDriveTest : public ::testing::Test {
protected:
    fs::path volumes() const { return home.roots().volumes; }

    // Takes the mounts by value because it fills in their sources. The folders have to exist as
    // well as the table entries, since a drive's identity is taken from its folder.
    void mount(std::vector<fixtures::FixtureMount> mounts) const {
        for (auto& mount : mounts) {
            mount.source = "/dev/vantorel-fixture-" + mount.point.filename().string();
            fs::create_directories(mount.point);
        }
        fixtures::writeMountTable(home.roots().mountInfo, mounts);
    }

    // Reads the drives afresh on each call, so two calls can return different identities for the
    // same name. A drive that is not listed gives nullopt.
    std::optional<MountedCleanupDrive> drive(const std::string& name) const {
        for (auto& drive : MountedCleanupDrive::read())
            if (drive.name == name) return drive;
        return std::nullopt;
    }

    fixtures::TempHome home;
};

TEST_F(MountedCleanupDriveTest, ListsTheDrivesMountedDirectlyInTheDrivesFolder) {
    fs::create_directories(volumes());
    // This link leads to the root folder, as a start-up volume's entry does. It is also named in
    // the table below, so being mounted there is not enough to be listed.
    fs::create_symlink("/", volumes() / "Macintosh HD");
    // The start-up volume's link is resolved away; hidden volumes, volumes
    // mounted elsewhere and read-only or network ones are left out or locked.
    mount({{volumes() / "Backup 10"},
           {volumes() / "Backup 2"},
           {volumes() / ".hidden"},
           {volumes() / "Disk Image", "ext4", "ro,relatime"},
           {volumes() / "Share", "nfs4"},
           {home.base() / "mnt" / "Elsewhere"},
           {volumes() / "Macintosh HD"}});

    const auto drives = MountedCleanupDrive::read();
    std::vector<std::pair<std::string, bool>> listed;
    for (const auto& drive : drives) listed.emplace_back(drive.name, drive.writable);
    // The read-only image and the network share stay in the list but are not writable, unlike the
    // hidden and outside ones, which are absent. "Backup 10" stands before "Backup 2", so the
    // names are not ordered by the number in them.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{
                          {"Backup 10", true}, {"Backup 2", true}, {"Disk Image", false}, {"Share", false}}));
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front().url, volumes() / "Backup 10");
    // The root identity must be that of the mounted folder itself, because the file checks compare
    // against it later.
    EXPECT_EQ(drives.front().root, *FileIdentity::of((volumes() / "Backup 10").string()));
    EXPECT_TRUE(drives.front().capacity.has_value());
}

TEST_F(MountedCleanupDriveTest, WritableFollowsTheFileSystemType) {
    // Older ext drives and NTFS through ntfs-3g (fuseblk) are local disks;
    // memory, network and user-space file systems without a device are not.
    const std::vector<std::pair<std::string, bool>> cases{
        {"ext2", true},        {"ext3", true},     {"ext4", true},     {"fuseblk", true}, {"ntfs3", true},
        {"vfat", true},        {"exfat", true},    {"tmpfs", false},   {"nfs", false},    {"cifs", false},
        {"fuse.sshfs", false}, {"iso9660", false}, {"squashfs", false}};
    std::vector<fixtures::FixtureMount> mounts;
    // No mount options are given, so the differences in the result come from the type alone.
    // Putting the type in the folder name makes each drive findable afterwards.
    for (const auto& [type, writable] : cases) mounts.push_back({volumes() / ("Drive " + type), type});
    mount(mounts);

    for (const auto& [type, writable] : cases) {
        // A drive of an unwritable type must still be listed; the assertion keeps "not listed"
        // from passing as "not writable".
        const auto listed = drive("Drive " + type);
        ASSERT_TRUE(listed) << type;
        EXPECT_EQ(listed->writable, writable) << type;
    }
}

TEST_F(MountedCleanupDriveTest, AcceptsOnlyPlainVisibleFilesOfTheSameVolume) {
    mount({{volumes() / "Drive"}, {volumes() / "Image", "ext4", "ro"}});
    const auto photo = home.writeFile((volumes() / "Drive/Photos/a.jpg").string(), "jpeg");
    home.writeFile((volumes() / "Drive/X.app/Contents/Info.plist").string(), "plist");
    home.writeFile((volumes() / "Drive/.secret.jpg").string(), "x");
    home.writeFile((volumes() / "Drive/.Trash-0/files/b.jpg").string(), "x");
    home.writeFile((volumes() / "Drive/Mac.backup/c.jpg").string(), "x");
    home.makeSymlink((volumes() / "Drive/Linked").string(), volumes() / "Drive/Photos");
    home.makeSymlink((volumes() / "Drive/link.jpg").string(), photo);
    // Writing here works because only the fixture's table calls this drive read-only; the folder
    // behind it is an ordinary one.
    const auto onImage = home.writeFile((volumes() / "Image/d.jpg").string(), "x");
    const auto atHome = home.writeFile("Pictures/e.jpg", "x");

    // The local variable hides the method of the same name even in its own initialiser, hence
    // this->.
    const auto drive = this->drive("Drive");
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->eligibleFile(photo), FileIdentity::of(photo.string()));
    // The detour through ".." leads to the same file, so it is accepted with the same identity and
    // not refused for its spelling.
    EXPECT_EQ(drive->eligibleFile(volumes() / "Drive/Photos/../Photos/a.jpg"), FileIdentity::of(photo.string()));
    const fs::path refused[] = {
        volumes() / "Drive/Linked/a.jpg",     volumes() / "Drive/link.jpg",
        volumes() / "Drive/Photos",           volumes() / "Drive/X.app/Contents/Info.plist",
        volumes() / "Drive/.secret.jpg",      volumes() / "Drive/.Trash-0/files/b.jpg",
        volumes() / "Drive/Mac.backup/c.jpg", volumes() / "Drive",
        volumes() / "Drive/missing.jpg",      atHome,
    };
    for (const auto& path : refused) EXPECT_FALSE(drive->eligibleFile(path)) << path;

    const auto image = this->drive("Image");
    ASSERT_TRUE(image);
    // The file is plain and visible; it is refused because its drive is not writable.
    EXPECT_FALSE(image->eligibleFile(onImage));
}

TEST_F(MountedCleanupDriveTest, AnotherVolumeAtTheSameMountPointMatchesNothing) {
    mount({{volumes() / "Drive"}});
    const auto photo = home.writeFile((volumes() / "Drive/a.jpg").string(), "jpeg");
    const auto drive = this->drive("Drive");
    ASSERT_TRUE(drive);
    ASSERT_TRUE(drive->eligibleFile(photo));

    // Ejected, and another volume mounted where it was.
    fs::rename(volumes() / "Drive", volumes() / "Ejected");
    // The folder was renamed, so the path now leads nowhere. Renaming keeps the old folder in
    // existence, so its identity cannot be handed to the folder created next.
    EXPECT_FALSE(drive->eligibleFile(photo));
    // Writing the file recreates the folder at the same path, with a new identity. The drive read
    // earlier still holds the old root and refuses the file although name and path match; a fresh
    // reading accepts it.
    home.writeFile((volumes() / "Drive/a.jpg").string(), "other");
    EXPECT_FALSE(drive->eligibleFile(photo));
    EXPECT_TRUE(this->drive("Drive")->eligibleFile(photo));
}

}  // namespace
