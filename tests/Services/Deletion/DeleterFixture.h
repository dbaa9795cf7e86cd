#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/Trash.h"
#include "Services/Deletion/FileDeleter.h"
#include "support/FakePrivilegedMover.h"
#include "support/TempHome.h"

namespace vantorel::testing {

namespace fs = std::filesystem;

// Every file and link below `root` (folders only by what they hold), with
// its contents, leaving out the trash folders: what a run may not change
// outside the items it was given.
inline std::map<std::string, std::string> treeBelow(const fs::path& root, const std::vector<fs::path>& ignored) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        bool skip = false;
        for (const auto& folder : ignored)
            if (it->path() == folder) skip = true;
        if (skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            tree[it->path().string()] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path());
            tree[it->path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// Readable names for the progress events a run sent.
inline std::string describe(const DeletionProgressEvent& event) {
    switch (event.kind) {
    case DeletionProgressEvent::Kind::itemStarted:
        return "start " + event.name;
    case DeletionProgressEvent::Kind::bytesMoved:
        return "moved " + std::to_string(event.bytes);
    case DeletionProgressEvent::Kind::itemFinished:
        return "finished " + std::to_string(event.bytes);
    }
    return {};
}

// System calls of the Trash layer that refuse one item's rename, or every
// write of an info file; asked which folder refused, they name the folder
// the test says cannot be written (tests run as root, whom no mode refuses).
class RefusingCalls : public TrashSystemCalls {
public:
    std::string refusedName;
    int renameError = 0;
    int writeError = 0;
    std::string unwritableFolder;  // its real path

    int accessAt(int directory, const char* name, int mode) const override {
        if (unwritableFolder.empty() || (mode & W_OK) == 0) return 0;
        char buffer[PATH_MAX + 1];
        const auto length = ::readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), buffer, PATH_MAX);
        if (length <= 0) return 0;
        std::filesystem::path folder(std::string(buffer, static_cast<size_t>(length)));
        if (std::string(name) != ".") folder /= name;
        return folder == unwritableFolder ? (errno = EACCES, -1) : 0;
    }

    ssize_t write(int file, const void* bytes, size_t count) const override {
        if (writeError) return errno = writeError, -1;
        return TrashSystemCalls::write(file, bytes, count);
    }
    int renameAt(int from, const char* name, int to, const char* target) const override {
        if (renameError && (refusedName.empty() || refusedName == name)) return errno = renameError, -1;
        return TrashSystemCalls::renameAt(from, name, to, target);
    }
};

// A deleter over a temporary home. Its rules are the test's: everything in
// Library/Caches is allowed and offered unless listed otherwise; items
// really go to the fixture's Trash, through `calls` so a test can make one
// system call fail, after `beforeMove` so a test can change the disk
// between the checks and the move.
class DeleterTest : public ::testing::Test {
protected:
    DeleterTest() {
        home.makeMacStyleHome();
        collaborators = FileDeleter::Collaborators::live(home.home());
        auto& c = collaborators;
        c.safety.isOfferedForCleanup = [this](const fs::path& url) {
            checkedPaths.push_back(url.string());
            return !notOffered.count(url.string());
        };
        c.safety.evaluate = [this](const fs::path& url) {
            using Decision = DeletionSafetyPolicy::DeletionSafetyDecision;
            if (protectedPaths.count(url.string())) return Decision::protected_;
            const std::string caches = (home.home() / "Library/Caches").string() + "/";
            const bool allowed = url.string().rfind(caches, 0) == 0 || allowedElsewhere.count(url.string());
            return allowed ? Decision::allowed : Decision::notWhitelisted;
        };
        c.safety.shouldDeleteContentsOnly = [this](const fs::path& url) {
            return contentsOnly.count(url.string()) > 0;
        };
        c.safety.agentLeftoverMayProceed = [](const fs::path&, const fs::path&) { return true; };
        c.exclusions = [this] { return ScanExclusions{excluded}; };
        c.trash = [this](const fs::path& item) -> std::optional<FileError> {
            trashed.push_back(item.string());
            if (beforeMove) beforeMove(item);
            return FileDeleter::trashFailure(Trash::moveToTrash(item, *calls));
        };
        c.fullDiskAccessGranted = [this] {
            ++fullDiskAccessQuestions;
            return fullDiskAccess;
        };
        c.privilegedMover = mover.mover();
        c.installLeftoverRule = [this] { return installLeftoversMayGo; };
        c.simulatorRuntimeRemover = [this](const std::string& identifier) {
            runtimeRequests.push_back({identifier, events.size()});
            return runtimeAnswer;
        };
        c.simulatorDeviceRemover = [this](const std::string& udid, const fs::path& folder) {
            deviceRequests.push_back(udid);
            if (deviceAnswer.kind == SimulatorDeviceRemoval::Kind::removed) fs::remove_all(folder);
            return deviceAnswer;
        };
    }

    FileDeleter deleter() const { return FileDeleter(collaborators); }
    DeletionProgressHandler progress() {
        return [this](const DeletionProgressEvent& event) { events.push_back(describe(event)); };
    }

    fs::path caches(const std::string& relative) const { return home.home() / "Library/Caches" / relative; }
    fs::path homeTrash() const { return home.home() / ".local/share/Trash"; }
    // The fixture machine as it is now, trash folders left out.
    std::map<std::string, std::string> machine() const { return treeBelow(home.base(), {homeTrash()}); }
    // Whether an item with this name now lies in the Trash.
    bool inTrash(const std::string& name) const { return fs::exists(homeTrash() / "files" / name); }

    fixtures::TempHome home;
    FileDeleter::Collaborators collaborators;
    std::set<std::string> notOffered;
    std::set<std::string> protectedPaths;
    std::set<std::string> contentsOnly;
    std::set<std::string> allowedElsewhere;
    std::set<std::string> excluded;  // the user's exclusions, canonical paths
    std::vector<std::string> checkedPaths;
    std::vector<std::string> trashed;
    std::function<void(const fs::path&)> beforeMove;
    const TrashSystemCalls* calls = &TrashSystemCalls::standard();
    bool fullDiskAccess = false;
    int fullDiskAccessQuestions = 0;
    FakePrivilegedMover mover;
    bool installLeftoversMayGo = true;
    SimulatorRuntimeRemoval runtimeAnswer = SimulatorRuntimeRemoval::failed("not scripted");
    // Each runtime request with the number of events sent before it.
    std::vector<std::pair<std::string, size_t>> runtimeRequests;
    SimulatorDeviceRemoval deviceAnswer = SimulatorDeviceRemoval::removed();
    std::vector<std::string> deviceRequests;
    std::vector<std::string> events;
};

}  // namespace vantorel::testing
