/*
 * Turns a chip's raw value and a search text into positions in the list of rows. visibleIndices
 * settles the chip in force through activeRawValue and tests each row against it, except under an
 * active duplicates chip, where it strings together the copies found by duplicateSections. The
 * results are plain positions, so they fit only the list they were computed from.
 */
#include "Models/LargeFileCategoryFilter.h"

#include <algorithm>
#include <unordered_map>

namespace vantorel::LargeFileCategoryFilter {

namespace {

// Takes the chip already settled by activeRawValue. The three special words are tested first; a
// value that is neither one of them nor a category's raw value matches no row.
bool includes(const LargeFile& file, std::string_view rawValue, const DuplicateIndex& index) {
    if (rawValue == all) return true;
    if (rawValue == duplicates) return index.groupIDByFileID().contains(file.id);
    if (rawValue == icloud) return file.canRemoveDownload;
    return vantorel::rawValue(file.category) == rawValue;
}

}  // namespace

bool isICloudActive(std::string_view rawValue, const LargeFileRows& files) {
    // Counted as rows come and go: a look at every row of a long list was a
    // cache miss a row, on every change.
    return rawValue == icloud && files.anyRemovableDownload();
}

bool isDuplicatesActive(std::string_view rawValue, const DuplicateIndex& index) {
    return rawValue == duplicates && !index.isEmpty();
}

std::string activeRawValue(std::string_view rawValue, const LargeFileRows& files, const DuplicateIndex& index) {
    if (rawValue == all) return std::string(all);
    if (rawValue == duplicates) return std::string(isDuplicatesActive(rawValue, index) ? duplicates : all);
    if (rawValue == icloud) return std::string(isICloudActive(rawValue, files) ? icloud : all);
    const auto category = largeFileCategoryFromRawValue(rawValue);
    // The category is tested first, so an unknown raw value never reaches the totals. They are
    // indexed by the enum's number, which ties their layout to the order of the cases.
    const bool present = category && files.categoryTotals()[static_cast<std::size_t>(*category)].count > 0;
    return present ? std::string(rawValue) : std::string(all);
}

std::vector<Section> duplicateSections(const LargeFileRows& files, std::string_view query,
                                       const DuplicateIndex& index) {
    std::vector<Section> sections;
    if (index.isEmpty()) return sections;
    // The keys are views of the rows' own id strings, not copies, so the rows must stay unchanged
    // while this map is in use.
    std::unordered_map<std::string_view, int> positionByID;
    for (int position = 0; position < static_cast<int>(files.size()); ++position)
        if (index.groupIDByFileID().contains(files[position].id)) positionByID[files[position].id] = position;
    for (const auto& group : index.groups()) {
        std::vector<int> found;
        for (const auto& fileID : group.fileIDs)
            if (auto position = positionByID.find(fileID); position != positionByID.end())
                found.push_back(position->second);
        // Counted before the query is applied: a set of three with one copy left in the list finds
        // one position and is dropped, whatever the search text.
        if (found.size() < 2) continue;
        // A blank query matches every copy, so it hides no set.
        if (std::none_of(found.begin(), found.end(), [&](int i) { return files[i].matches(query); })) continue;
        sections.push_back({group.id, group.sizeBytes, std::move(found)});
    }
    return sections;
}

std::vector<int> visibleIndices(const LargeFileRows& files, std::string_view rawValue, std::string_view query,
                                const DuplicateIndex& index) {
    std::vector<int> visible;
    // With an empty index this branch is skipped and activeRawValue turns "duplicates" into "all",
    // so the list shows every row matching the query.
    if (rawValue == duplicates && !index.isEmpty()) {
        for (const auto& section : duplicateSections(files, query, index))
            visible.insert(visible.end(), section.memberIndices.begin(), section.memberIndices.end());
        return visible;
    }
    const auto active = activeRawValue(rawValue, files, index);
    for (int position = 0; position < static_cast<int>(files.size()); ++position)
        if (includes(files[position], active, index) && files[position].matches(query)) visible.push_back(position);
    return visible;
}

}  // namespace vantorel::LargeFileCategoryFilter
