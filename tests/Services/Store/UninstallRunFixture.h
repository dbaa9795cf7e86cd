/*
 * Lets a test drive an uninstall run against fakes and then read what the run did. The
 * dependencies start from the plan fixture's, take the cleaning fakes on top and end with the
 * replacements made here; a store built from them then runs a confirmed plan to its end. The
 * callbacks capture the fixture and read its members when called, so a test can change most
 * answers between steps, but the store must not outlive the fixture. The fake running apps change
 * state as they are polled, so the number of polls matters.
 */
#pragma once

#include <fstream>
#include <mutex>

#include <qcoro/qcorotask.h>

#include "CleaningFixture.h"
#include "Services/Deletion/State/DeletionSession.h"
#include "UninstallStoreFixture.h"
#include "support/FixedRunningApps.h"

namespace vantorel::testing {

// Running apps that leave a set number of checks after they were asked to
// quit (never, when negative); every asked process is remembered.
class QuittingApps final : public RunningApps {
public:
    struct App {
        int32_t pid = 0;
        std::string executable;
        int checksBeforeQuit = 0;
    };

    void add(App app) {
        std::lock_guard lock(mutex_);
        apps_.push_back({std::move(app), false, 0});
    }
    std::vector<int32_t> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    // Every call counts as one check for each app already asked to quit, including calls a test
    // makes itself. With checksBeforeQuit 0 the app is missing from the first list after the
    // request; with 2 it appears in two more lists and is missing from the third. Checks made
    // before the request do not count.
    std::vector<RunningProcess> processes() const override {
        std::lock_guard lock(mutex_);
        std::vector<RunningProcess> running;
        for (auto& state : apps_) {
            if (state.wasAsked && state.app.checksBeforeQuit >= 0 && state.checks++ >= state.app.checksBeforeQuit)
                continue;
            running.push_back(FixedRunningApps::process(state.app.pid, state.app.executable));
        }
        return running;
    }
    std::optional<std::string> executablePath(int32_t) const override { return std::nullopt; }
    // Answers exists even for an app that has quit, so a quit shows only in processes().
    ProcessProbe probe(int32_t) const override { return ProcessProbe::exists; }
    // Accepts any pid, known or not, and records repeated requests again. Asking twice does not
    // restart the count of checks.
    bool requestQuit(int32_t pid) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(pid);
        for (auto& state : apps_)
            if (state.app.pid == pid) state.wasAsked = true;
        return true;
    }

private:
    struct State {
        App app;
        bool wasAsked = false;
        int checks = 0;
    };
    // The interface's methods are const, yet they count checks and record requests, hence the
    // mutable members.
    mutable std::mutex mutex_;
    mutable std::vector<State> apps_;
    mutable std::vector<int32_t> asked_;
};

// A store whose uninstall runs go to the scripted deleter, whose apps quit
// as the test says, and whose Homebrew and removal notes are recorded.
class UninstallRunTest : public UninstallStoreTest, protected CleaningFakes {
protected:
    // The store fixture is the first base, so home is already built when the cleaning fakes
    // receive it.
    UninstallRunTest() : CleaningFakes(home) {}

    KestroStore::Dependencies runDependencies() {
        auto dependencies = uninstallDependencies();
        // Has to come before the assignments below, which override what the fakes set.
        apply(dependencies);
        dependencies.cleaning.uninstallRetries = nullptr;
        // Returns at once, so waits between checks cost a test no real time.
        dependencies.cleaning.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        dependencies.runningApps = running;
        dependencies.homebrewPrefixes = {brewPrefix()};
        dependencies.packageManagerUninstall =
            [this](PackageManagerTool tool) -> QCoro::Task<PackageManagerUninstaller::Outcome> {
            events.push_back("uninstall " + tool.name);
            // A tool without a scripted answer counts as removed.
            const auto outcome =
                brewAnswers.contains(tool.name)
                    ? brewAnswers.at(tool.name)
                    : PackageManagerUninstaller::Outcome::of(PackageManagerUninstaller::Outcome::Kind::removed);
            // Independent of the outcome, so a test can report success while the bundle is still
            // there, or a failure after it has gone.
            if (removesBundle.contains(tool.name)) std::filesystem::remove_all(tool.locations.front());
            co_return outcome;
        };
        dependencies.homebrewCleanup = [this](HomebrewCask cask) -> QCoro::Task<> {
            events.push_back("cleanup " + cask.token);
            co_return;
        };
        dependencies.noteRemovalByKestro = [this](const std::vector<std::filesystem::path>& urls) {
            for (const auto& url : urls) noted.push_back(url.string());
        };
        dependencies.otherCopyExists = [this](const InstalledApp&) { return otherCopy; };
        // Compares the exact path, so marking a folder does not cover the folders inside it.
        dependencies.folderIsWritable = [this](const std::filesystem::path& folder) {
            return !unwritable.contains(folder.string());
        };
        return dependencies;
    }
    std::unique_ptr<KestroStore> makeRunStore() { return makeStore(runDependencies()); }

    static UninstallItem item(const std::filesystem::path& path, UninstallCategory category, int64_t bytes,
                              MatchReason reason = MatchReason::bundleID, bool selected = true) {
        UninstallItem made;
        made.path = path;
        made.category = category;
        made.sizeBytes = bytes;
        made.matchReason = reason;
        made.isSelected = selected;
        made.safetyInfo.headline = path.filename().string();
        return made;
    }
    static UninstallAppPlan appPlan(const InstalledApp& app, std::vector<UninstallItem> items,
                                    bool throughHomebrew = false) {
        return UninstallAppPlan::make(app, std::move(items), throughHomebrew);
    }
    static UninstallPlan plan(std::vector<UninstallAppPlan> apps) {
        return UninstallPlan{"plan", std::move(apps), {}, {}};
    }
    UninstallItem bundleOf(const InstalledApp& app, int64_t bytes = 1000) const {
        return item(app.bundleURL, UninstallCategory::bundle, bytes, MatchReason::appBundle);
    }
    // Creates the folder as well as returning its path.
    std::filesystem::path caches(const std::string& name) const { return home.makeFolder("Library/Caches/" + name); }

    // A Homebrew prefix whose `brew` can run and whose Caskroom lists `token` for the app.
    std::filesystem::path brewPrefix() const { return home.base() / "opt/homebrew"; }
    // Builds Caskroom/token/1.0 with a link to the bundle. Listing the same token and app twice
    // throws, because the link already exists, while a second token can share the prefix.
    void listCask(const std::string& token, const InstalledApp& app) const {
        const auto prefix = brewPrefix();
        std::filesystem::create_directories(prefix / "bin");
        if (!std::filesystem::exists(prefix / "bin/brew")) {
            std::ofstream(prefix / "bin/brew") << "#!/bin/sh\nexit 0\n";
            // A newly written file is not executable, and brew has to be.
            std::filesystem::permissions(prefix / "bin/brew", std::filesystem::perms::owner_all);
        }
        const auto at = prefix / "Caskroom" / token / "1.0";
        std::filesystem::create_directories(at);
        std::filesystem::create_symlink(app.bundleURL, at / app.bundleURL.filename());
    }
    // Changes only the returned copy and writes nothing to disk; listCask makes the matching
    // Caskroom entry.
    InstalledApp withCask(InstalledApp app, const std::string& token) const {
        app.homebrewCask = HomebrewCask{token, brewPrefix()};
        return app;
    }

    void run(KestroStore& store, UninstallPlan uninstall) {
        QCoro::waitFor(store.confirmUninstallPlan(std::move(uninstall)));
    }

    // The store receives this pointer when it is made, so a test may add apps later but must not
    // replace the object.
    std::shared_ptr<QuittingApps> running = std::make_shared<QuittingApps>();
    std::map<std::string, PackageManagerUninstaller::Outcome> brewAnswers;
    std::set<std::string> removesBundle;
    // Uninstalls and cleanups share one list, which preserves their order relative to each other.
    std::vector<std::string> events;
    std::vector<std::string> noted;
    std::set<std::string> unwritable;
    bool otherCopy = false;
};

}  // namespace vantorel::testing
