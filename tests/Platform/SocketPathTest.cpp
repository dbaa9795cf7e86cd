/*
 * Covers how a socket path too long for a socket address is swapped for a short one, and when that
 * is refused. The choice depends on the wanted path, the user, the reach and a base folder, so a
 * listener and a client reach the same place without talking to each other. The tests check that
 * choice first, then run a real listener and client through it, and finally prepare short-path
 * folders that both sides have to refuse. A refusal comes back as a string in place of the path or
 * descriptor.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "Platform/SocketPath.h"
#include "support/SocketFolder.h"

using namespace vantorel;
namespace fs = std::filesystem;
using SocketPath::Reach;

namespace {

// An absolute path of exactly `length` bytes.
fs::path pathOfLength(std::size_t length, char filler = 'a') {
    // The slash is one of the bytes, so length must be at least 1; 0 would wrap around to a huge
    // count.
    return fs::path("/" + std::string(length - 1, filler));
}

mode_t modeOf(const fs::path& path) {
    // lstat reports on a link itself rather than its target. If the call fails, the zeroed status
    // gives mode 0.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A socket bound at `path` that listens.
Descriptor listenerAt(const fs::path& path) {
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the array holds keeps the final zero, but it also cuts a
    // longer path short, so callers pass one that fits.
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 4) != 0)
        return Descriptor();
    return socket;
}

}  // namespace

TEST(SocketPath, APathThatFitsIsItselfAndALongerOneHasAShortPathOfItsOwn) {
    const fs::path base = "/tmp";
    // The lengths sit on both sides of the limit: longestPath itself is kept, and one byte more is
    // replaced.
    const struct {
        std::size_t length;
        bool replaced;
    } cases[] = {{1, false},
                 {60, false},
                 {SocketPath::longestPath, false},
                 {SocketPath::longestPath + 1, true},
                 {SocketPath::longestPath + 2, true},
                 {400, true}};
    for (const auto& c : cases) {
        for (const Reach reach : {Reach::owner, Reach::everyone}) {
            const auto wanted = pathOfLength(c.length);
            const auto chosen = SocketPath::chosen(wanted, 1000, reach, base);
            SCOPED_TRACE(c.length);
            if (!c.replaced) {
                EXPECT_EQ(chosen, wanted);
                continue;
            }
            EXPECT_EQ(chosen.parent_path(), SocketPath::shortPathFolder(1000, reach, base));
            EXPECT_LE(chosen.native().size(), SocketPath::longestPath);
            // The listener and its clients work it out apart: the same path
            // gives the same short path, another path another.
            EXPECT_EQ(SocketPath::chosen(wanted, 1000, reach, base), chosen);
            EXPECT_NE(SocketPath::chosen(pathOfLength(c.length, 'b'), 1000, reach, base), chosen);
        }
    }
    // Each user and each reach has a folder of its own.
    EXPECT_NE(SocketPath::shortPathFolder(1000, Reach::owner, base),
              SocketPath::shortPathFolder(1001, Reach::owner, base));
    EXPECT_NE(SocketPath::shortPathFolder(1000, Reach::owner, base),
              SocketPath::shortPathFolder(1000, Reach::everyone, base));
}

TEST(SocketPath, AListenerMakesTheShortPathFolderWithItsReachAndAClientFindsItThere) {
    const fixtures::SocketFolder base;
    const uid_t user = ::geteuid();
    // The owner's folder is closed to everyone else, while the shared one lets others enter and
    // list it but not write.
    for (const auto& [reach, mode] :
         {std::pair{Reach::owner, mode_t(0700)}, std::pair{Reach::everyone, mode_t(0755)}}) {
        // The 200-byte folder name alone is past the limit, which forces a short path. The letter
        // differs by reach, so the two rounds want different paths.
        const auto wanted = fs::path(base.path()) / std::string(200, reach == Reach::owner ? 'o' : 'e') / "app.socket";
        const auto listening = SocketPath::forListening(wanted, user, reach, base.path());
        // The streamed std::get runs only when the assertion fails, which is when the variant
        // holds the string; on success it would throw.
        ASSERT_TRUE(std::holds_alternative<fs::path>(listening)) << std::get<std::string>(listening);
        const auto& path = std::get<fs::path>(listening);
        EXPECT_EQ(path, SocketPath::chosen(wanted, user, reach, base.path()));
        EXPECT_EQ(modeOf(path.parent_path()), mode);

        const Descriptor listener = listenerAt(path);
        ASSERT_TRUE(listener.valid());
        // The client passes the long path it wanted, not the short one, and has to find the
        // listener from that.
        auto connected = SocketPath::connectTo(wanted, user, reach, base.path());
        ASSERT_TRUE(std::holds_alternative<Descriptor>(connected)) << std::get<std::string>(connected);
        // The connection is already waiting in the listener's backlog, so one thread can connect
        // first and accept afterwards without blocking.
        const Descriptor accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        EXPECT_TRUE(accepted.valid());
    }
    // A path that fits is left to its caller: nothing is made for it.
    const auto shortPath = base / "short.socket";
    EXPECT_EQ(std::get<fs::path>(SocketPath::forListening(shortPath, user, Reach::owner, base.path())), shortPath);
    // The loop above has already made the owner's folder, so the check is for the file name inside
    // it, not for the folder.
    EXPECT_FALSE(fs::exists(SocketPath::shortPathFolder(user, Reach::owner, base.path()) / shortPath.filename()));
}

// Whoever made the short name first cannot have this user's sockets there:
// the short-path folder is refused on the same grounds as any socket folder,
// by the listener and by every client, and is left as it was.
TEST(SocketPath, AShortPathFolderSomeoneElseCouldControlIsRefusedAndLeftAlone) {
    const uid_t user = ::geteuid();
    const struct {
        const char* name;
        Reach reach;
        std::function<void(const fs::path& folder)> take;
        std::string refusal;
    } cases[] = {
        {"another user's", Reach::owner,
         [](const fs::path& folder) {
             fs::create_directory(folder);
             // create_directory is subject to the umask, so the mode is set explicitly. At 0700
             // the owner is the only thing left to object to.
             fs::permissions(folder, fs::perms::owner_all);
             // Giving a folder away takes privilege, so without it this case stops here. The
             // assertion leaves only the lambda, not the test.
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         "its folder belongs to another user"},
        {"open to others", Reach::owner,
         [](const fs::path& folder) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
         },
         "its folder is open to other users"},
        {"readable by others", Reach::owner,
         [](const fs::path& folder) {
             fs::create_directory(folder);
             // The same 0755 is what a folder for everyone should have; it is refused here because
             // the reach is owner.
             fs::permissions(folder, fs::perms(0755));
         },
         "its folder is open to other users"},
        {"a link to a private folder", Reach::owner,
         [](const fs::path& folder) {
             // The target is private and belongs to this user, so the link itself is the only
             // ground for refusal.
             fs::create_directory(folder.parent_path() / "elsewhere");
             fs::permissions(folder.parent_path() / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
         },
         "its folder is not a directory"},
        {"a file", Reach::owner, [](const fs::path& folder) { std::ofstream(folder) << "x"; },
         "its folder is not a directory"},
        {"shared and writable by its group", Reach::everyone,
         [](const fs::path& folder) {
             fs::create_directory(folder);
             // One bit apart from the accepted 0755: the group may write.
             fs::permissions(folder, fs::perms(0775));
         },
         "others may write in its folder"},
        {"shared and another user's", Reach::everyone,
         [](const fs::path& folder) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms(0755));
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         "its folder belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh base, so a folder spoiled by one cannot affect the next.
        const fixtures::SocketFolder base;
        const auto folder = SocketPath::shortPathFolder(user, c.reach, base.path());
        // Carries a failed assertion inside take out to this test, which would otherwise go on
        // with a folder that was never prepared.
        ASSERT_NO_FATAL_FAILURE(c.take(folder));
        const auto modeBefore = modeOf(folder);
        const auto wanted = base / std::string(150, 'w') / "app.socket";

        const auto listening = SocketPath::forListening(wanted, user, c.reach, base.path());
        ASSERT_TRUE(std::holds_alternative<std::string>(listening));
        EXPECT_TRUE(std::get<std::string>(listening).ends_with(": " + c.refusal)) << std::get<std::string>(listening);
        const auto connecting = SocketPath::connectTo(wanted, user, c.reach, base.path());
        ASSERT_TRUE(std::holds_alternative<std::string>(connecting));
        EXPECT_TRUE(std::get<std::string>(connecting).ends_with(": " + c.refusal)) << std::get<std::string>(connecting);
        // Neither side may repair the folder by changing its mode. For the link case this compares
        // the link's own mode, not its target's.
        EXPECT_EQ(modeOf(folder), modeBefore);
    }
}

// The folders above the short path's are judged as for any socket: one that
// others may write in lets them swap the short-path folder for theirs.
TEST(SocketPath, AShortPathBelowAFolderOthersMayWriteInIsRefused) {
    const fixtures::SocketFolder outer;
    const auto base = outer / "open";
    fs::create_directory(base);
    // This is 0777 without the sticky bit, so other users could rename or remove what lies inside.
    fs::permissions(base, fs::perms::all);
    // The wanted path lies outside the open folder, so the refusal can only come from where the
    // short path would go.
    const auto wanted = outer / std::string(150, 'w') / "app.socket";
    const auto listening = SocketPath::forListening(wanted, ::geteuid(), Reach::owner, base);
    ASSERT_TRUE(std::holds_alternative<std::string>(listening));
    EXPECT_TRUE(
        std::get<std::string>(listening).ends_with("a folder on its path is writable by other users: " + base.string()))
        << std::get<std::string>(listening);
}
