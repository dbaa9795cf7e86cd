#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantorel {

// Why an item did not reach the Trash, in the terms of the system call that
// refused: an errno value and its text. A few refusals are our own and carry
// the errno closest to them (see Trash::noUsableTrash, Trash::linkOnTheWay).
struct TrashError {
    int code = 0;
    std::string description;
    // For a refused permission, the folder that refused it when it is not
    // the item's parent: a folder on the way the user may not search, the
    // item itself (a folder that cannot be written, whose ".." a move must
    // change), the trash's "files/" or "info/" folder. Empty otherwise.
    std::string refusedBy;

    bool operator==(const TrashError&) const = default;
};

// What a move to the Trash did: where the item lies now, or why it is still
// where it was.
struct TrashOutcome {
    std::optional<TrashError> error;
    std::filesystem::path trashedItem;  // "<trash>/files/<name>" after a move
    std::filesystem::path infoFile;     // "<trash>/info/<name>.trashinfo" after a move

    bool moved() const { return !error; }
};

// The system calls the mover makes while it writes into a trash, in one
// place so a test can make one of them fail (no space for the info file, a
// refused rename). Each returns what the system call returns and sets errno.
class TrashSystemCalls {
public:
    virtual ~TrashSystemCalls() = default;
    virtual int openAt(int directory, const char* name, int flags, mode_t mode) const;
    virtual int makeDirectoryAt(int directory, const char* name, mode_t mode) const;
    virtual ssize_t write(int file, const void* bytes, size_t count) const;
    virtual int close(int file) const;
    // Renames without replacing an existing item (EEXIST when one is there).
    virtual int renameAt(int fromDirectory, const char* from, int toDirectory, const char* to) const;
    virtual int unlinkAt(int directory, const char* name, int flags) const;
    // Whether this process may reach `name` in `directory` for `mode`
    // (W_OK, X_OK), judged by its effective IDs: only asked after a refusal,
    // to name the folder that refused.
    virtual int accessAt(int directory, const char* name, int mode) const;

    // The calls of the running system.
    static const TrashSystemCalls& standard();
};

// The freedesktop.org Trash, as file managers on Linux read it, so whatever
// we trash can be restored from there: the home trash (PlatformRoots::homeTrash,
// $XDG_DATA_HOME/Trash) for items on its volume, "$topdir/.Trash/$uid" (when
// "$topdir/.Trash" is a real, sticky folder) or "$topdir/.Trash-$uid" on other
// volumes. Each trash holds "files/" and "info/"; every trashed item has an
// "info/<name>.trashinfo" with its original path and the deletion date.
//
// An item is only ever renamed, never copied: an item on a volume where no
// trash can be used stays where it is and the move fails.
namespace Trash {

// errno values of our own refusals. A volume without a usable trash reads
// like the cross-device rename that would otherwise be needed.
inline constexpr int noUsableTrash = 18;  // EXDEV
// A folder between the walk's root and the item is a symbolic link.
inline constexpr int linkOnTheWay = 40;  // ELOOP
// The item is a trash folder or lies in one.
inline constexpr int insideTrash = 22;  // EINVAL

// Moves one item (file, folder or link; a link is moved itself, never what
// it points to). Every folder on the way is opened without following
// symbolic links, from the deepest root of PlatformRoots that holds the item
// (or from "/"), and the item is renamed relative to its parent's
// descriptor, so a folder swapped for a link after the caller's checks
// cannot redirect the move. A trash folder and anything in one is refused:
// moving it would cut trashed items off from their restore records. The info file is written first under a
// unique name (O_EXCL), then the item is renamed into "files/" without
// replacing anything; when the rename fails the info file is removed again.
// An item that is already gone fails with ENOENT.
TrashOutcome moveToTrash(const std::filesystem::path& item,
                         const TrashSystemCalls& calls = TrashSystemCalls::standard());

// The file an item must still be when it is moved: what the caller checked
// before (device and inode as `stat` gives them).
struct ExpectedItem {
    int32_t device = 0;
    uint64_t inode = 0;
};
// The item at the path is no longer the file the caller checked.
inline constexpr int replacedItem = 116;  // ESTALE

// Moves the item only while its name, read in the parent folder opened as
// above, still names the expected file; the rename is made from that same
// folder descriptor. Anything put at the path since the caller's checks
// stays where it is and the move fails with `replacedItem`.
TrashOutcome moveToTrash(const std::filesystem::path& item, ExpectedItem expected,
                         const TrashSystemCalls& calls = TrashSystemCalls::standard());

// Why no trash could take the item (links resolved), the same trash a move
// would choose; none when one can. A missing trash folder is made, as a
// move would make it.
std::optional<TrashError> usableTrashFor(const std::filesystem::path& item,
                                         const TrashSystemCalls& calls = TrashSystemCalls::standard());

// Whether the path (standardized, links not resolved) is a trash folder of
// the home or of a mounted volume ("$topdir/.Trash-$uid",
// "$topdir/.Trash/$uid"), existing or not, or lies inside one.
bool isInTrashFolder(const std::filesystem::path& path);
// The same for a path kept as text, read without parsing it.
bool isInTrashFolder(const std::string& path);

// The home trash of the current roots (whether or not it exists yet).
std::filesystem::path homeTrashFolder();

// Every trash folder that exists now: the home trash, then the trash of
// each mounted volume that has one, in mount-table order, each listed once.
// Each holds "files/" and "info/".
std::vector<std::filesystem::path> trashFolders();

// "Path=" value of an info file: every byte outside the unreserved set
// (letters, digits, "-", "_", ".", "~") and "/" as "%XX".
std::string percentEncodedPath(const std::string& path);

// The whole info file of an item trashed now from `recordedPath` (absolute,
// or relative to a volume's top folder), its date in local time.
std::string infoFileContents(const std::string& recordedPath);

// The name of a Trash entry made of `stem` and `suffix` (a number and an
// extension, or nothing): the stem cut, between characters where it can
// be, so that the entry's info file ("<entry>.trashinfo") fits the file
// system's name limit. An entry may be shorter than the item's own name:
// the info file records where the item came from, and a restore reads it
// there.
std::string entryName(const std::string& stem, const std::string& suffix = {});

// Whom an info file is given to when another user's process (the root
// helper) writes it into a user's trash.
struct EntryOwner {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Where an item went in a trash: its entry name in files/ and info/, or the
// errno of why it is still where it was.
struct Placement {
    std::string entry;
    int error = 0;
};

// Entry names to try, by attempt (0, 1, ...); none once there are no more.
using EntryNames = std::function<std::optional<std::string>(int attempt)>;

// Puts the item `name` of the open folder `parent` into an opened trash:
// the info file is written first under the first entry name free in info/
// (O_EXCL), then the item is renamed to the same name in files/ without
// replacing anything; when the rename fails the info file goes again, and a
// name taken in files/ moves on to the next. EEXIST once `names` has no
// more. Both the application's moves and the root helper's go through here.
Placement placeInTrash(int parent, const std::string& name, int filesFolder, int infoFolder,
                       const std::string& infoContents, const EntryNames& names,
                       std::optional<EntryOwner> owner = std::nullopt,
                       const TrashSystemCalls& calls = TrashSystemCalls::standard());

}  // namespace Trash
}  // namespace vantorel
