/*
 * Splits the candidates into those bound for the Trash and those deleted for good, and derives the
 * sheet's texts, sizes and rows from that split. Nothing derived is stored: each call works the
 * split out again from the two members set at construction, which keeps title, sizes and rows
 * consistent with each other. Rows travel as indices into the candidate list, and these stay valid
 * because no method here changes that list. The final list of rows takes one of two layouts,
 * chosen by whether a candidate has an unknown safety level.
 */
#include "Services/Cleaning/DeletionConfirmation.h"

#include <algorithm>

#include "Services/Cleaning/RemovalSizeLine.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel {

namespace {

bool isUnknown(SafetyLevel level) {
    return level == SafetyLevel::unknown;
}

// Has to accept the same levels as groupedSectionOrder. A level accepted here but absent there
// would be counted in the title and button, yet get no card in the grouped layout.
bool isBenign(SafetyLevel level) {
    return level == SafetyLevel::safe || level == SafetyLevel::medium;
}

// Check First is listed above Safe to Clean: the rows to look at twice come first.
constexpr SafetyLevel groupedSectionOrder[] = {SafetyLevel::medium, SafetyLevel::safe};

}  // namespace

DeletionConfirmation::DeletionConfirmation(Candidates candidates, std::set<std::string> permanentIDs)
    : candidates_(std::move(candidates)), permanentIDs_(std::move(permanentIDs)) {}

// Matches the path text exactly as stored, without normalizing it: an id of "/a/b" does not mark a
// candidate whose path is "/a/b/". Candidates with the same path text get the same answer.
bool DeletionConfirmation::isPermanent(int index) const {
    return permanentIDs_.contains(candidates_[static_cast<std::size_t>(index)].id());
}

std::vector<int> DeletionConfirmation::sortedBySize(std::vector<int> indices) const {
    // The strict comparison and the stable sort together keep ties in their incoming order. Sizes
    // 5, 9, 5 at indices 0, 1, 2 come out as 1, 0, 2.
    std::stable_sort(indices.begin(), indices.end(), [this](int a, int b) {
        return candidates_[static_cast<std::size_t>(a)].sizeBytes > candidates_[static_cast<std::size_t>(b)].sizeBytes;
    });
    return indices;
}

std::vector<int> DeletionConfirmation::trashCandidates() const {
    std::vector<int> indices;
    for (int index = 0; index < itemCount(); ++index)
        if (!isPermanent(index)) indices.push_back(index);
    return indices;
}

std::vector<int> DeletionConfirmation::permanentCandidates() const {
    std::vector<int> indices;
    for (int index = 0; index < itemCount(); ++index)
        if (isPermanent(index)) indices.push_back(index);
    return sortedBySize(std::move(indices));
}

// Starts from the Trash side, so a permanently deleted candidate never appears under a safety
// level, and each card is listed in one section only.
std::vector<int> DeletionConfirmation::trashWithLevel(bool (*matches)(SafetyLevel)) const {
    std::vector<int> indices;
    for (int index : trashCandidates())
        if (matches(candidates_[static_cast<std::size_t>(index)].safetyInfo.level)) indices.push_back(index);
    return sortedBySize(std::move(indices));
}

std::vector<int> DeletionConfirmation::unknownCandidates() const {
    return trashWithLevel(isUnknown);
}

std::vector<int> DeletionConfirmation::benignCandidates() const {
    return trashWithLevel(isBenign);
}

std::vector<std::pair<SafetyLevel, std::vector<int>>> DeletionConfirmation::groupedBenign() const {
    const auto benign = benignCandidates();
    std::vector<std::pair<SafetyLevel, std::vector<int>>> groups;
    for (SafetyLevel level : groupedSectionOrder) {
        std::vector<int> group;
        // Filtering a list already sorted by size keeps its order, so each group is largest first
        // without another sort.
        for (int index : benign)
            if (candidates_[static_cast<std::size_t>(index)].safetyInfo.level == level) group.push_back(index);
        if (!group.empty()) groups.emplace_back(level, std::move(group));
    }
    return groups;
}

bool DeletionConfirmation::showsElevatedRiskLayout() const {
    return std::any_of(candidates_.begin(), candidates_.end(),
                       [](const DeletionCandidate& candidate) { return isUnknown(candidate.safetyInfo.level); });
}

// ---- Texts -------------------------------------------------------------------

namespace {

enum class Destinations { trashOnly, mixed, permanentOnly };

Destinations destinationsOf(const DeletionConfirmation& sheet) {
    // Permanent candidates are tested first, so an empty sheet counts as trashOnly.
    if (sheet.permanentCandidates().empty()) return Destinations::trashOnly;
    return sheet.trashCandidates().empty() ? Destinations::permanentOnly : Destinations::mixed;
}

}  // namespace

std::string DeletionConfirmation::title() const {
    switch (destinationsOf(*this)) {
    case Destinations::trashOnly:
        return localized("Move selected items to Trash?");
    case Destinations::mixed:
        return localized("Clean selected items?");
    case Destinations::permanentOnly:
        return localized("Delete selected items permanently?");
    }
    return {};
}

std::string DeletionConfirmation::message() const {
    switch (destinationsOf(*this)) {
    case Destinations::trashOnly:
        return localized("Brisklet moves these to Trash. You can put anything back if you change your mind.");
    case Destinations::mixed:
        return localized(
            "Brisklet moves most of these to Trash, where you can put them back. The ones under Deleted Permanently "
            "can't be put back.");
    case Destinations::permanentOnly:
        return localized("None of these go to the Trash. Once they're deleted, you can't put them back.");
    }
    return {};
}

std::string DeletionConfirmation::primaryButtonTitle() const {
    // Counts the whole list, permanent candidates included. The mixed wording can use a fixed
    // plural because that case needs at least one candidate on each side, so the count is 2 or
    // more.
    const auto count = static_cast<long long>(itemCount());
    switch (destinationsOf(*this)) {
    case Destinations::trashOnly:
        return formatLocalized("Move %lld to Trash", {count});
    case Destinations::mixed:
        return formatLocalized("Clean %lld Items", {count});
    case Destinations::permanentOnly:
        return formatLocalized("Delete %lld Permanently", {count});
    }
    return {};
}

std::string DeletionConfirmation::confirmTitle() const {
    return showsElevatedRiskLayout() ? localized("Continue") : primaryButtonTitle();
}

std::string DeletionConfirmation::elevatedTitle() {
    return localized("Some of these aren't identified");
}

std::string DeletionConfirmation::elevatedMessage() {
    return localized(
        "Brisklet couldn't identify every folder you picked. Only continue if you know it's safe to remove. You'll "
        "confirm once more before anything moves.");
}

std::optional<std::int64_t> DeletionConfirmation::trashBytes() const {
    return RemovalSizeLine::total(trashCandidates(),
                                  [this](int index) { return candidates_[static_cast<std::size_t>(index)].sizeBytes; });
}

std::optional<std::int64_t> DeletionConfirmation::permanentBytes() const {
    return RemovalSizeLine::total(permanentCandidates(),
                                  [this](int index) { return candidates_[static_cast<std::size_t>(index)].sizeBytes; });
}

std::string DeletionConfirmation::sizeLine() const {
    return RemovalSizeLine::text(trashBytes(), permanentBytes());
}

std::string DeletionConfirmation::checkFirstNote(std::size_t count) {
    if (count == 1)
        return localized("This one may hold something you'd miss. If you're not sure about it, cancel and untick it.");
    return localized("These may hold something you'd miss. If you're not sure about one, cancel and untick it.");
}

std::string DeletionConfirmation::locationLabel(int candidate) const {
    // The checked access throws for an index outside the list. That includes the -1 a header or
    // note carries, which becomes a huge value in the cast, so this may be called for card rows
    // only.
    const auto& item = candidates_.at(static_cast<std::size_t>(candidate));
    if (item.subtitle) return *item.subtitle;
    auto path = item.path;
    // A path that ends in a slash has an empty last component. "/a/b/" is first cut to "/a/b", so
    // the label is "b" and not blank.
    if (!path.has_filename()) path = path.parent_path();
    return path.filename().string();
}

// ---- Layout ------------------------------------------------------------------

void DeletionConfirmation::appendPermanentSection(std::vector<Item>& items) const {
    const auto permanent = permanentCandidates();
    // Leaves the list untouched when nothing is permanent, so both layouts can call this without a
    // test and get no header above an empty section.
    if (permanent.empty()) return;
    items.push_back({Item::Kind::sectionHeader, localized("Deleted permanently")});
    items.push_back({Item::Kind::warningNote,
                     localized("Xcode deletes these itself. They skip the Trash, so you can't put them back.")});
    for (int index : permanent) items.push_back({Item::Kind::card, {}, index, false});
}

std::vector<DeletionConfirmation::Item> DeletionConfirmation::items() const {
    std::vector<Item> items;
    // In this layout no candidate is unknown, so the permanent section and the level groups are
    // all it has to show.
    if (!showsElevatedRiskLayout()) {
        appendPermanentSection(items);
        for (const auto& [level, group] : groupedBenign()) {
            items.push_back({Item::Kind::sectionHeader, displayName(level)});
            if (level == SafetyLevel::medium) items.push_back({Item::Kind::warningNote, checkFirstNote(group.size())});
            for (int index : group) items.push_back({Item::Kind::card, {}, index, false});
        }
        return items;
    }
    const auto unknown = unknownCandidates();
    // Can be empty even in this layout: when the only unknown candidate is deleted permanently, it
    // switches the layout but gets its card in the permanent section.
    if (!unknown.empty()) {
        items.push_back({Item::Kind::sectionHeader, displayName(SafetyLevel::unknown)});
        items.push_back({Item::Kind::note, localized("Brisklet couldn't work out what these folders are. Only continue "
                                                     "if you know what they hold.")});
        // These are the only cards that ask for the explanation. An unknown candidate in the
        // permanent section is pushed without it.
        for (int index : unknown) items.push_back({Item::Kind::card, {}, index, true});
    }
    appendPermanentSection(items);
    // Safe and medium candidates share one section here, ordered by size across both levels, so
    // the note for medium ones is not added. Medium 3 and safe 8 give the safe card first, whereas
    // the grouped layout puts the medium one above it.
    const auto benign = benignCandidates();
    if (!benign.empty()) {
        items.push_back({Item::Kind::sectionHeader, localized("Also in this cleanup")});
        for (int index : benign) items.push_back({Item::Kind::card, {}, index, false});
    }
    return items;
}

}  // namespace vantorel
