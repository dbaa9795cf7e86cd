/*
 * Turns the store's current and saved leftovers into rows for the list model and sends the user's
 * ticks back to the store. A change to either list goes through relist(), which formats a pool of
 * rows and hands over to rebuild() for sections and order. A new sort order needs rebuild() alone,
 * and a new selection goes to refreshTicks(), which leaves texts and order as they are. All three
 * share one numbering: a current leftover's index is also its place in the ID list, the ticks and
 * the row pool.
 */
#include "LeftoversViewModel.h"

#include <algorithm>
#include <iterator>

#include "Platform/UserDefaults.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::Uninstaller {

namespace {

// Stands in for the store's lists while no store is set. As a named object it can be bound by
// reference, so the code below needs no separate path for a null store.
const std::vector<UninstallItem> noLeftovers;
const std::set<std::string> noLeftoverTicks;

QString leftoverText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

LeftoversViewModel::LeftoversViewModel(QObject* parent) : QObject(parent) {}

void LeftoversViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        // Both signals can change which rows exist, so both remake the pool, whereas the selection
        // signal below only moves ticks.
        for (auto signal : {&KestroStore::orphanLeftoversChanged, &KestroStore::lastScanRowsChanged})
            connections_.push_back(connect(store_, signal, this, [this] { relist(); }));
        connections_.push_back(
            connect(store_, &KestroStore::orphanSelectedIDsChanged, this, [this] { refreshTicks(); }));
        for (auto signal : {&KestroStore::isScanningOrphansChanged, &KestroStore::scanQueueChanged})
            connections_.push_back(connect(store_, signal, this, [this] { emit contentStateChanged(); }));
    }
    emit storeChanged();
    relist();
}

// A value of another type than string is passed on as empty text, so get() is reached only after
// is_string() has agreed.
SortOption LeftoversViewModel::sortOption() const {
    if (!store_ || !store_->defaults()) return SortOption::sizeDesc;
    const auto value = store_->defaults()->object(leftoversSortKey);
    if (!value) return leftoversSortOption(std::nullopt);
    return leftoversSortOption(value->is_string() ? value->get<std::string>() : std::string{});
}

QString LeftoversViewModel::sort() const {
    return leftoverText(std::string(SortOptions::rawValue(sortOption())));
}

// Listed rows win over a pending scan, so the skeleton shows only while there is nothing to list.
LeftoversViewModel::ContentState LeftoversViewModel::contentState() const {
    if (!plan_.isEmpty()) return ContentState::List;
    return store_ && store_->isLeftoversScanPending() ? ContentState::Skeleton : ContentState::Empty;
}

// An unknown order is dropped before it can be stored. The new one reaches the plan through the
// user default, which rebuild() reads back with sortOption(), so it has to be written first.
void LeftoversViewModel::selectSort(const QString& rawValue) {
    const auto option = SortOptions::fromRawValue(rawValue.toStdString());
    if (!option || !store_ || !store_->defaults()) return;
    store_->defaults()->set(leftoversSortKey, std::string(SortOptions::rawValue(*option)));
    rebuild();
}

// Headers and rows from the last scan are ignored, as is a row number outside the list. The tick
// itself is not changed here: the store is asked, and its selection signal brings the change back
// through refreshTicks().
void LeftoversViewModel::toggleRow(int row) {
    if (!store_ || row < 0 || row >= static_cast<int>(rows_.rows().size())) return;
    const auto& shown = rows_.rows()[static_cast<std::size_t>(row)];
    if (shown.kind != QLatin1String("item") || shown.isFromLastScan) return;
    const auto found = currentByID_.find(shown.id);
    if (found == currentByID_.end()) return;
    // The row is a listed leftover, so the selection changes where it
    // stands: no copy of it, no search of the list and no recount of the
    // header's figures for every click.
    const auto current = found->second;
    // Has to be set before the call, because refreshTicks() looks at it when the store signals
    // from inside setOrphanSelected(). Clearing it afterwards makes later selection changes
    // compare every leftover again.
    toggling_ = current;
    store_->setOrphanSelected(currentIDs_[current], !shown.isSelected);
    toggling_.reset();
}

// From none or mixed this ticks all, from all it unticks. As toggling_ is not set, the refresh
// that follows goes through the whole list.
void LeftoversViewModel::toggleSelectAll() {
    if (!store_ || !plan_.canSelectAll) return;
    store_->setAllOrphansSelected(leftoversSelectAllTicks(plan_.selectAll), leftoverIDs(store_->orphanLeftovers()));
}

// Gives an empty list for a header or a row number out of range, which both menu methods pass on
// to FinderReveal::menuEntries().
std::vector<ScanRowLocation> LeftoversViewModel::locationsOf(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.rows().size())) return {};
    const auto& shown = rows_.rows()[static_cast<std::size_t>(row)];
    if (shown.kind != QLatin1String("item")) return {};
    return {{shown.path.toStdString(), shown.sizeBytes}};
}

QVariantList LeftoversViewModel::menuEntries(int row) const {
    return scanRowMenuAsVariants(FinderReveal::menuEntries(locationsOf(row)));
}

void LeftoversViewModel::triggerMenuEntry(int row, const QString& path) const {
    triggerScanRowMenuEntry(FinderReveal::menuEntries(locationsOf(row)), path);
}

// Returning early on an unchanged tick keeps tickedCount_ right, since the count moves by one per
// call and not by recounting. The index serves the row pool too, because current leftovers come
// first there.
void LeftoversViewModel::setTick(std::size_t current, bool isSelected) {
    if (currentTicks_[current] == isSelected) return;
    currentTicks_[current] = isSelected;
    tickedCount_ = isSelected ? tickedCount_ + 1 : tickedCount_ - 1;
    rows_.setPoolSelected(current, isSelected);
}

void LeftoversViewModel::refreshTicks() {
    const auto& selected = store_ ? store_->orphanSelectedIDs() : noLeftoverTicks;
    if (toggling_) {
        setTick(*toggling_, selected.contains(currentIDs_[*toggling_]));
    } else {
        // Compares each leftover with the store's selection; setTick() drops those that did not
        // change, so the list model hears only of real flips.
        for (std::size_t k = 0; k < currentIDs_.size(); ++k) setTick(k, selected.contains(currentIDs_[k]));
    }
    // The box counts the current leftovers that are ticked.
    const auto state = tickedCount_ == 0                    ? SelectAllTriState::none
                       : tickedCount_ == currentIDs_.size() ? SelectAllTriState::all
                                                            : SelectAllTriState::mixed;
    // Zero is tested before the full count, so an empty list gives none and not all. With three
    // leftovers, two ticks give mixed and three give all.
    if (state != plan_.selectAll) {
        plan_.selectAll = state;
        emit planChanged();
    }
}

// Formats every row, saved ones included even if the plan will hide them, so that a plan index can
// be turned into a pool index by plain addition.
void LeftoversViewModel::relist() {
    const auto& current = store_ ? store_->orphanLeftovers() : noLeftovers;
    const auto& saved = store_ ? store_->lastScanRows().orphanLeftovers : noLeftovers;
    const auto& selected = store_ ? store_->orphanSelectedIDs() : noLeftoverTicks;
    const auto lastScanHelp = leftoverText(localized("From the last scan. Brisklet is checking it again."));
    const auto rowOf = [&](const UninstallItem& item, bool isFromLastScan, std::string id) {
        LeftoverListModel::Row row;
        row.id = std::move(id);
        row.kind = QStringLiteral("item");
        row.title = leftoverText(localized(item.safetyInfo.headline.str()));
        row.location = leftoverText(shortLocationLabel(item.path));
        row.help = isFromLastScan ? lastScanHelp : leftoverText(displayDirectoryPath(item.path));
        row.symbol = leftoverText(std::string(symbolName(item.category)));
        row.sizeText = leftoverText(formatBytes(item.sizeBytes));
        row.path = leftoverText(item.path.string());
        row.sizeBytes = item.sizeBytes;
        row.isFromLastScan = isFromLastScan;
        return row;
    };

    // The map's keys are views into the strings of currentIDs_, so the two must be remade
    // together. The ID list is filled completely before the first view is taken, because a growing
    // vector would move its strings and leave the views dangling.
    currentByID_.clear();
    currentIDs_.clear();
    currentIDs_.reserve(current.size());
    for (const auto& item : current) currentIDs_.push_back(item.id());
    currentByID_.reserve(current.size());
    std::vector<LeftoverListModel::Row> rows;
    rows.reserve(current.size() + saved.size());
    currentTicks_.assign(current.size(), false);
    tickedCount_ = 0;
    for (std::size_t k = 0; k < current.size(); ++k) {
        currentByID_.emplace(currentIDs_[k], k);
        auto row = rowOf(current[k], false, currentIDs_[k]);
        row.isSelected = selected.contains(currentIDs_[k]);
        currentTicks_[k] = row.isSelected;
        tickedCount_ += row.isSelected ? 1 : 0;
        rows.push_back(std::move(row));
    }
    // The prefix keeps a saved row's ID apart from that of a current leftover with the same
    // identity.
    for (const auto& item : saved) rows.push_back(rowOf(item, true, "saved:" + item.id()));
    savedCount_ = saved.size();
    nameRanks_ = leftoverNameRanks(current, saved);
    // Left here for rebuild(), which passes the pool to the list model once.
    newRows_ = std::move(rows);
    rebuild();
}

void LeftoversViewModel::rebuild() {
    const auto& current = store_ ? store_->orphanLeftovers() : noLeftovers;
    const auto& saved = store_ ? store_->lastScanRows().orphanLeftovers : noLeftovers;
    const auto& selected = store_ ? store_->orphanSelectedIDs() : noLeftoverTicks;
    // Read before the plan is replaced, for the comparison at the end. If the sizes below differ,
    // relist() calls rebuild() again with matching sizes, and that inner call does the drawing and
    // the signals.
    const bool wasEmpty = plan_.isEmpty();
    // The rows were made from these lists; a store that has since changed
    // them without saying so gets its rows made again.
    if (currentIDs_.size() != current.size() || savedCount_ != saved.size()) return relist();
    plan_ = makeLeftoversPlan({current, saved, selected, sortOption(), &currentTicks_, &nameRanks_});

    // The order is indices into the rows already made: no row is copied.
    std::vector<LeftoverListModel::Row> headers;
    headers.reserve(plan_.sections.size());
    std::vector<LeftoverListModel::Slot> order;
    // One slot per header plus one per entry: two sections with three entries and one entry need
    // six.
    std::size_t count = plan_.sections.size();
    for (const auto& section : plan_.sections) count += section.entries.size();
    order.reserve(count);
    for (std::size_t s = 0; s < plan_.sections.size(); ++s) {
        const auto& section = plan_.sections[s];
        LeftoverListModel::Row header;
        header.id = "section:" + std::string(rawValue(section.reason));
        header.kind = QStringLiteral("header");
        header.title = leftoverText(leftoverSectionTitle(section.reason));
        header.isFirstSection = s == 0;
        order.push_back({static_cast<int>(headers.size()), true});
        headers.push_back(std::move(header));
        // Saved entries follow the current ones in the pool, so with five current leftovers the
        // saved index 2 becomes pool index 7.
        for (const auto& entry : section.entries)
            order.push_back(
                {entry.isFromLastScan ? static_cast<int>(current.size()) + entry.index : entry.index, false});
    }
    // The exchange empties newRows_, so a later change of order passes no pool and refers to the
    // rows the list model already has.
    rows_.show(std::exchange(newRows_, std::nullopt), std::move(headers), std::move(order));
    emit planChanged();
    // contentState() depends on whether the plan is empty, so a reordering of a filled list does
    // not announce it.
    if (wasEmpty != plan_.isEmpty()) emit contentStateChanged();
}

}  // namespace vantorel::Uninstaller
