/*
 * Works on a saved scan section by section: names the sections, copies one between snapshots,
 * strips rows by path and decides which paths may be stored. Sections differ in row type, so
 * presence tests and copies go through a switch that hands a pointer to the right optional member
 * to a generic callable. Row removal applies one path test to the paths each row type carries.
 */
#include "Services/LastScan/LastScanSnapshot.h"

#include <algorithm>

#include "Models/RawValues.h"
#include "Services/Safety/ProtectedLocations.h"

namespace vantorel {
namespace {

// Read in both directions, so a name that is written parses back to the same section. A further
// section needs an entry here, with the count raised, and a case in forSection.
constexpr RawValueTable<LastScanSection, 7> sectionNames{{{
    {LastScanSection::appCaches, "appCaches"},
    {LastScanSection::devTools, "devTools"},
    {LastScanSection::simulators, "simulators"},
    {LastScanSection::runtimes, "runtimes"},
    {LastScanSection::projects, "projects"},
    {LastScanSection::apps, "apps"},
    {LastScanSection::leftovers, "leftovers"},
}}};

using Matches = std::function<bool(const std::string&)>;

template <typename Row, typename Goes>
void dropRows(std::optional<SavedSection<Row>>& section, Goes goes) {
    if (section) std::erase_if(section->rows, goes);
}

// Calls `body` with the pointer to the snapshot's member of the section.
template <typename Body>
void forSection(LastScanSection section, Body body) {
    // The members differ in type, so `body` must be generic. A value outside the enumerators calls
    // nothing, which leaves `holds` at false.
    switch (section) {
    case LastScanSection::appCaches:
        return body(&LastScanSnapshot::appCaches);
    case LastScanSection::devTools:
        return body(&LastScanSnapshot::devTools);
    case LastScanSection::simulators:
        return body(&LastScanSnapshot::simulators);
    case LastScanSection::runtimes:
        return body(&LastScanSnapshot::runtimes);
    case LastScanSection::projects:
        return body(&LastScanSnapshot::projects);
    case LastScanSection::apps:
        return body(&LastScanSnapshot::apps);
    case LastScanSection::leftovers:
        return body(&LastScanSnapshot::leftovers);
    }
}

}  // namespace

std::string_view rawValue(LastScanSection section) {
    return sectionNames.text(section);
}

std::optional<LastScanSection> lastScanSectionFromRawValue(std::string_view raw) {
    return sectionNames.parse(raw);
}

bool LastScanSnapshot::holds(LastScanSection section) const {
    bool present = false;
    forSection(section, [&](auto member) { present = (this->*member).has_value(); });
    return present;
}

void LastScanSnapshot::replaceSection(LastScanSection section, const LastScanSnapshot& from) {
    // Copies the whole optional: the save date comes along, and a section absent in `from` is
    // cleared here.
    forSection(section, [&](auto member) { this->*member = from.*member; });
}

void LastScanSnapshot::removeRows(const Matches& matches) {
    if (appCaches) {
        auto& items = appCaches->rows;
        for (auto& item : items)
            std::erase_if(item.locations,
                          [&](const SavedCacheItem::Location& location) { return matches(location.path.native()); });
        // Runs once the folders are trimmed, and also drops an item that had no locations to begin
        // with.
        std::erase_if(items, [](const SavedCacheItem& item) { return item.locations.empty(); });
    }
    dropRows(devTools, [&](const SavedDevTool& tool) {
        // A tool is kept or dropped whole, so its path lists and sizes are not put out of step.
        return std::any_of(tool.paths.begin(), tool.paths.end(),
                           [&](const auto& path) { return matches(path.native()); });
    });
    dropRows(simulators, [&](const SavedSimulatorDevice& device) { return matches(device.folderURL.native()); });
    dropRows(runtimes, [&](const SavedSimulatorRuntime& runtime) { return matches(runtime.locationURL.native()); });
    dropRows(projects, [&](SavedProjectGroup& group) {
        if (matches(group.rootPath.native())) return true;
        std::erase_if(group.artifacts,
                      [&](const SavedProjectGroup::Artifact& artifact) { return matches(artifact.path.native()); });
        return group.artifacts.empty();
    });
    dropRows(apps, [&](const SavedInstalledApp& app) { return matches(app.bundleURL.native()); });
    dropRows(leftovers, [&](const SavedLeftover& leftover) { return matches(leftover.path.native()); });
}

bool LastScanSnapshot::isWritable(const std::filesystem::path& url, const std::filesystem::path& home) {
    // Builds a new check on each call; a pass over many rows should build one and use the other
    // overload.
    return isWritable(url.native(), ProtectedLocations::ReadabilityCheck(ScanAccess::limited, home));
}

bool LastScanSnapshot::isWritable(const std::string& url, const ProtectedLocations::ReadabilityCheck& check) {
    // The leading slash is tested first, so "" and "Library/x" are refused before the check sees
    // them.
    return url.starts_with('/') && !check.contains(url) && check.isReadable(url);
}

std::string LastScanSnapshot::currentAppBuild(const std::optional<std::string>& bundleVersion) {
    return bundleVersion ? *bundleVersion : std::string("unknown");
}

}  // namespace vantorel
