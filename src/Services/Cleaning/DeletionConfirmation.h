#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Services/Cleaning/CleaningValues.h"

namespace vantorel {

// What the delete confirmation sheet shows for a list of candidates: which
// go to the Trash and which are deleted for good, how they are grouped by
// safety, the texts and the size sentence. A plain value rebuilt whenever
// its inputs change; the sheet only lays out `items()`.
class DeletionConfirmation {
public:
    using Candidates = std::vector<DeletionCandidate>;

    // One entry of the sheet's scrolling list, top to bottom.
    struct Item {
        enum class Kind { sectionHeader, note, warningNote, card };
        Kind kind = Kind::card;
        std::string text;    // headers (as given, not yet upper-cased) and notes
        int candidate = -1;  // cards: the index into `candidates()`
        bool showsExplanation = false;
        bool operator==(const Item&) const = default;
    };

    static constexpr int minimumWidth = 580;
    static constexpr int minimumHeight = 500;
    static constexpr int elevatedMinimumHeight = 520;

    DeletionConfirmation(Candidates candidates, std::set<std::string> permanentIDs);

    const Candidates& candidates() const { return candidates_; }
    const std::set<std::string>& permanentIDs() const { return permanentIDs_; }

    // ---- Partition (indices into `candidates()`) ----
    std::vector<int> trashCandidates() const;      // input order
    std::vector<int> permanentCandidates() const;  // largest first, ties in input order
    std::vector<int> unknownCandidates() const;
    std::vector<int> benignCandidates() const;
    // Check First above Safe to Clean; a level without candidates is left out.
    std::vector<std::pair<SafetyLevel, std::vector<int>>> groupedBenign() const;
    // Any candidate of unknown safety, a permanent one included.
    bool showsElevatedRiskLayout() const;

    // ---- Texts ----
    std::string title() const;
    std::string message() const;
    std::string primaryButtonTitle() const;
    // The confirm button: "Continue" in the elevated-risk layout, where a
    // second confirmation follows, else the primary title.
    std::string confirmTitle() const;
    static std::string elevatedTitle();
    static std::string elevatedMessage();
    std::optional<std::int64_t> trashBytes() const;
    std::optional<std::int64_t> permanentBytes() const;
    std::string sizeLine() const;
    static std::string checkFirstNote(std::size_t count);
    // The subtitle when set, else the last component of the path.
    std::string locationLabel(int candidate) const;

    // ---- Layout ----
    int itemCount() const { return static_cast<int>(candidates_.size()); }
    int layoutMinimumHeight() const { return showsElevatedRiskLayout() ? elevatedMinimumHeight : minimumHeight; }
    std::vector<Item> items() const;

private:
    bool isPermanent(int index) const;
    std::vector<int> sortedBySize(std::vector<int> indices) const;
    std::vector<int> trashWithLevel(bool (*matches)(SafetyLevel)) const;
    void appendPermanentSection(std::vector<Item>& items) const;

    Candidates candidates_;
    std::set<std::string> permanentIDs_;
};

}  // namespace vantorel
