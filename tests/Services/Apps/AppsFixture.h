#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Models/UninstallPlans.h"
#include "Services/Apps/AppFolders.h"
#include "support/MountTableFixture.h"
#include "support/TempHome.h"

namespace vantorel::testing {

namespace fs = std::filesystem;

// The last path component of each item, in order.
inline std::vector<std::string> fileNames(const std::vector<UninstallItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.path.filename().string());
    return names;
}

// A temporary machine with its own drives folder and handoff root.
class AppsTest : public ::testing::Test {
protected:
    AppFolders::Places places() const { return {home.home(), home.roots().volumes, home.base() / "handoff"}; }

    fs::path applications() const { return home.roots().applications; }
    fs::path userApplications() const { return home.home() / "Applications"; }
    fs::path volumes() const { return home.roots().volumes; }

    fs::path app(const fs::path& folder, const std::string& name, const std::string& identifier = {}) const {
        return home.tree().writeAppBundle(folder.string(), name,
                                          identifier.empty() ? "com.example." + name : identifier);
    }

    using Mount = fixtures::FixtureMount;
    // Writes the machine's mount table: the root file system and `mounts`.
    void writeMountTable(const std::vector<Mount>& mounts) const {
        fixtures::writeMountTable(home.roots().mountInfo, mounts);
    }

    // A drive folder below the drives folder, with an "Applications" folder.
    fs::path drive(const std::string& name) const {
        const auto folder = volumes() / name;
        fs::create_directories(folder / "Applications");
        return folder;
    }

    fixtures::TempHome home;
};

}  // namespace vantorel::testing
