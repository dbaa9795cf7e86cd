// The application's client against the real helper, run as a user of the
// helper tests' machine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HelperMachine.h"

using namespace vantorel;
using Json = nlohmann::json;

namespace {

// Each test runs the client probe as user 4242 and checks both the JSON it prints and the disk, so
// a wrong report and a wrong move both show.
class HelperClientEndToEnd : public HelperMachine {
protected:
    std::string builtClient() const override { return VANTOREL_HELPER_CLIENT_PROBE; }

    fs::path cache(const std::string& name) const { return home(4242) / "Library/Caches" / name; }
    // Each data file holds its folder's name, so moved items can be told apart; reports are
    // compared in the order returned here.
    std::vector<std::string> makeCaches() const {
        std::vector<std::string> paths;
        for (const char* name : {"one", "two", "three"}) {
            fs::create_directories(cache(name) / "inner");
            writeText(cache(name) / "inner/data", name);
            paths.push_back(cache(name).string());
        }
        return paths;
    }
    fs::path trash() const { return home(4242) / ".local/share/Trash"; }
    std::vector<std::string> probeArguments(const std::string& status, const std::vector<std::string>& paths) const {
        std::vector<std::string> arguments{socket().string(), trash().string(), status};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        return arguments;
    }
    Json probe(const std::string& status, const std::vector<std::string>& paths) {
        // With exceptions off, output that is not JSON becomes a discarded value, which fails the
        // comparison instead of throwing.
        return Json::parse(runAs(4242, clientExecutable, probeArguments(status, paths)), nullptr, false);
    }

    static Json result(std::vector<std::string> moved, std::vector<std::string> failed,
                       std::vector<std::string> indeterminate, bool helperAvailable) {
        // The whole object is compared, so an extra or missing key fails too. The empty array and
        // object are spelled out because a bare {} would become null.
        return {{"moved", moved},
                {"failed", failed},
                {"indeterminate", indeterminate},
                {"ownershipIncomplete", Json::array()},
                {"helperAvailable", helperAvailable},
                {"refusal", 0},
                {"failureCodes", Json::object()}};
    }
};

TEST_F(HelperClientEndToEnd, MovesThreeRootOwnedItemsIntoTheUsersTrash) {
    const auto paths = makeCaches();
    startHelper();
    EXPECT_EQ(probe("enabled", paths), result(paths, {}, {}, true));
    for (const char* name : {"one", "two", "three"}) {
        EXPECT_FALSE(fs::exists(cache(name))) << name;
        // Checked on the innermost file, to show that the change of owner reaches below the moved
        // folder.
        EXPECT_EQ(ownerOf(trash() / "files" / name / "inner/data"), 4242u) << name;
        EXPECT_EQ(readText(trash() / "files" / name / "inner/data"), name);
    }
}

TEST_F(HelperClientEndToEnd, MovesTheItemWhoseNameIsNoUtf8AndNotItsReplacementCharacterNeighbour) {
    const fs::path named = cache("leftover-\xe9");
    // The lone byte E9 is not valid UTF-8, and EF BF BD encodes U+FFFD, which lossy decoders put
    // in its place. A path passed through such a decoder would name this neighbour instead.
    const fs::path neighbour = cache("leftover-\xef\xbf\xbd");
    for (const auto& path : {named, neighbour}) {
        fs::create_directories(path);
        writeText(path / "data", path.string());
    }
    startHelper();
    const Json printed = probe("enabled", {named.string()});
    // Only the count is compared, since a JSON string cannot carry the raw byte; the disk shows
    // which folder moved.
    EXPECT_EQ(printed["moved"].size(), 1u) << printed.dump();
    EXPECT_TRUE(printed["failed"].empty() && printed["indeterminate"].empty()) << printed.dump();
    EXPECT_FALSE(fs::exists(named));
    // The slash ends the hex escape, which would otherwise take in any hex digits that follow.
    EXPECT_EQ(readText(trash() / "files/leftover-\xe9/data"), named.string());
    EXPECT_EQ(readText(neighbour / "data"), neighbour.string());
    EXPECT_EQ(ownerOf(neighbour), 0u);
}

TEST_F(HelperClientEndToEnd, AHelperKilledMidRequestLeavesEveryItemIndeterminate) {
    const auto paths = makeCaches();
    // polkit's answer never comes: the helper is killed while it waits.
    writePkcheck("touch " + (base / "pkcheck.asked").string() + "\nwhile [ ! -e " +
                 (base / "pkcheck.release").string() + " ]; do sleep 0.05; done\nexit 0\n");
    startHelper();

    // Spawned by hand because probe() returns only after the client's output is complete, and the
    // helper must be killed while the client waits.
    std::vector<std::string> arguments{"/usr/bin/setpriv", "--reuid=4242", "--regid=4242",
                                       "--clear-groups",   "--",           clientExecutable};
    for (auto& argument : probeArguments("enabled", paths)) arguments.push_back(argument);
    std::vector<char*> argv;
    // These pointers refer into the strings of arguments, which must not change before the spawn.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (base / "probe.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t client = 0;
    ASSERT_EQ(::posix_spawn(&client, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Allows at least 60 seconds, as 60,000 sleeps of 1 ms, for the request to reach the polkit
    // check.
    for (int spins = 0; !fs::exists(base / "pkcheck.asked") && spins < 60'000; ++spins)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(fs::exists(base / "pkcheck.asked")) << readText(base / "helper.log");
    ::kill(helper, SIGKILL);
    int status = 0;
    ::waitpid(helper, &status, 0);
    // Once reaped, the pid may be given to another process, so it is forgotten here.
    helper = 0;
    // The signal went to the helper alone; the script's loop ends only when this file exists.
    writeText(base / "pkcheck.release", "");
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The request went out but no result came back, so the items count as neither moved nor
    // failed, although the disk shows them in place.
    EXPECT_EQ(Json::parse(readText(base / "probe.out"), nullptr, false), result({}, {}, paths, true));
    for (const char* name : {"one", "two", "three"}) EXPECT_TRUE(fs::exists(cache(name))) << name;
}

TEST_F(HelperClientEndToEnd, WithTheHelperOffNothingIsAskedAndEveryItemFails) {
    const auto paths = makeCaches();
    startHelper();
    // The helper is running, so the failure comes from the status passed in and not from a missing
    // socket.
    EXPECT_EQ(probe("notRegistered", paths), result({}, paths, {}, false));
    // An empty list with the helper enabled still reports it as available, and the log below shows
    // that neither run reached polkit.
    EXPECT_EQ(probe("enabled", {}), result({}, {}, {}, true));
    EXPECT_EQ(readText(base / "pkcheck.log"), "");
    for (const char* name : {"one", "two", "three"}) EXPECT_TRUE(fs::exists(cache(name))) << name;
}

}  // namespace
