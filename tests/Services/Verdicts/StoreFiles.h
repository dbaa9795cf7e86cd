#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"
#include "Services/Verdicts/ExcludedPathsStore.h"
#include "Services/Verdicts/UserOverridesStore.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel::fixtures {

// Starts every test with no overrides or exclusions file, nothing kept aside
// and both stores as at a fresh launch, and leaves them that way.
class StoreFilesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static std::filesystem::path supportFile(std::string_view name) { return AppSupportFolder::url() / name; }

    static void writeSupportFile(std::string_view name, std::string_view contents) {
        ASSERT_TRUE(AtomicFile::write(supportFile(name), contents));
    }
    static std::string readSupportFile(std::string_view name) {
        return AtomicFile::read(supportFile(name)).value_or("<missing>");
    }

    // Files renamed aside because they could not be read.
    static std::vector<std::filesystem::path> keptAside(std::string_view name) {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(AppSupportFolder::url(), error))
            if (entry.path().filename().string().starts_with(std::string(name) + ".unreadable-"))
                found.push_back(entry.path());
        return found;
    }

    // The next use reads the files again, as the next launch would.
    static void relaunch() {
        UserOverridesStore::store().forgetLoadedEntries();
        ExcludedPathsStore::store().forgetLoadedEntries();
    }

    static void failWrites() {
        auto failing = [](const std::filesystem::path&, std::string_view) { return false; };
        UserOverridesStore::store().setWriter(failing);
        ExcludedPathsStore::store().setWriter(failing);
    }

private:
    static void reset() {
        std::error_code error;
        for (const char* name : {UserOverridesStore::fileName, ExcludedPathsStore::fileName}) {
            std::filesystem::remove(supportFile(name), error);
            for (const auto& aside : keptAside(name)) std::filesystem::remove(aside, error);
        }
        UserOverridesStore::store().setWriter({});
        ExcludedPathsStore::store().setWriter({});
        relaunch();
    }
};

// One override entry as the file holds it.
inline std::string overrideJSON(std::string_view path, std::string_view tag) {
    return "\"" + std::string(path) + "\": {\"overrideTag\": \"" + std::string(tag) +
           "\", \"overrideDate\": \"2026-01-01T00:00:00Z\", \"originalTag\": \"medium\"}";
}

}  // namespace vantorel::fixtures
