#include "LeftoversViewModel.h"

#include <algorithm>
#include <iterator>

#include "Platform/UserDefaults.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::Uninstaller {

namespace {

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
        for (auto signal : {&KestroStore::orphanLeftoversChanged, &KestroStore::lastScanRowsChanged})
            connections_.push_back(connect(store_, signal, this, [this] { rebuild(); }));
        connections_.push_back(
            connect(store_, &KestroStore::orphanSelectedIDsChanged, this, [this] { refreshTicks(); }));
        for (auto signal : {&KestroStore::isScanningOrphansChanged, &KestroStore::scanQueueChanged})
            connections_.push_back(connect(store_, signal, this, [this] { emit contentStateChanged(); }));
    }
    emit storeChanged();
    rebuild();
}

SortOption LeftoversViewModel::sortOption() const {
    if (!store_ || !store_->defaults()) return SortOption::sizeDesc;
    const auto value = store_->defaults()->object(leftoversSortKey);
    if (!value) return leftoversSortOption(std::nullopt);
    return leftoversSortOption(value->is_string() ? value->get<std::string>() : std::string{});
}

QString LeftoversViewModel::sort() const {
    return leftoverText(std::string(SortOptions::rawValue(sortOption())));
}

LeftoversViewModel::ContentState LeftoversViewModel::contentState() const {
    if (!plan_.isEmpty()) return ContentState::List;
    return store_ && store_->isLeftoversScanPending() ? ContentState::Skeleton : ContentState::Empty;
}

void LeftoversViewModel::selectSort(const QString& rawValue) {
    const auto option = SortOptions::fromRawValue(rawValue.toStdString());
    if (!option || !store_ || !store_->defaults()) return;
    store_->defaults()->set(leftoversSortKey, std::string(SortOptions::rawValue(*option)));
    rebuild();
}

void LeftoversViewModel::toggleRow(int row) {
    if (!store_ || row < 0 || row >= static_cast<int>(rows_.rows().size())) return;
    const auto& shown = rows_.rows()[static_cast<std::size_t>(row)];
    if (shown.kind != QLatin1String("item") || shown.isFromLastScan) return;
    store_->toggleOrphanSelected(shown.id);
}

void LeftoversViewModel::toggleSelectAll() {
    if (!store_ || !plan_.canSelectAll) return;
    store_->setAllOrphansSelected(leftoversSelectAllTicks(plan_.selectAll), leftoverIDs(store_->orphanLeftovers()));
}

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

void LeftoversViewModel::refreshTicks() {
    const auto& selected = store_ ? store_->orphanSelectedIDs() : noLeftoverTicks;
    std::vector<std::string> changed;
    std::ranges::set_symmetric_difference(ticks_, selected, std::back_inserter(changed));
    ticks_ = selected;
    for (const auto& id : changed)
        if (const auto found = rowByID_.find(id); found != rowByID_.end())
            rows_.setSelected(found->second, selected.contains(id));
    // The box counts the current leftovers that are ticked; the selection
    // holds listed ids only, so counting it through the rows is enough.
    const auto current = rowByID_.size();
    std::size_t ticked = 0;
    for (const auto& id : selected) ticked += rowByID_.contains(id) ? 1 : 0;
    const auto state = ticked == 0         ? SelectAllTriState::none
                       : ticked == current ? SelectAllTriState::all
                                           : SelectAllTriState::mixed;
    if (state != plan_.selectAll) {
        plan_.selectAll = state;
        emit planChanged();
    }
}

void LeftoversViewModel::rebuild() {
    const auto& current = store_ ? store_->orphanLeftovers() : noLeftovers;
    const auto& saved = store_ ? store_->lastScanRows().orphanLeftovers : noLeftovers;
    const auto& selected = store_ ? store_->orphanSelectedIDs() : noLeftoverTicks;
    const bool wasEmpty = plan_.isEmpty();
    plan_ = makeLeftoversPlan({current, saved, selected, sortOption()});

    ticks_ = selected;
    rowByID_.clear();
    std::vector<LeftoverListModel::Row> rows;
    const auto lastScanHelp = leftoverText(localized("From the last scan. Brisklet is checking it again."));
    for (std::size_t s = 0; s < plan_.sections.size(); ++s) {
        const auto& section = plan_.sections[s];
        LeftoverListModel::Row header;
        header.id = "section:" + std::string(rawValue(section.reason));
        header.kind = QStringLiteral("header");
        header.title = leftoverText(leftoverSectionTitle(section.reason));
        header.isFirstSection = s == 0;
        rows.push_back(std::move(header));
        for (const auto& entry : section.entries) {
            const auto& item = (entry.isFromLastScan ? saved : current)[static_cast<std::size_t>(entry.index)];
            LeftoverListModel::Row row;
            row.id = entry.isFromLastScan ? "saved:" + item.id() : item.id();
            row.kind = QStringLiteral("item");
            row.title = leftoverText(localized(item.safetyInfo.headline.str()));
            row.location = leftoverText(shortLocationLabel(item.path));
            row.help = entry.isFromLastScan ? lastScanHelp : leftoverText(displayDirectoryPath(item.path));
            row.symbol = leftoverText(std::string(symbolName(item.category)));
            row.sizeText = leftoverText(formatBytes(item.sizeBytes));
            row.path = leftoverText(item.path.string());
            row.sizeBytes = item.sizeBytes;
            row.isFromLastScan = entry.isFromLastScan;
            row.isSelected = !entry.isFromLastScan && selected.contains(row.id);
            if (!entry.isFromLastScan) rowByID_.emplace(row.id, static_cast<int>(rows.size()));
            rows.push_back(std::move(row));
        }
    }
    rows_.apply(std::move(rows));
    emit planChanged();
    if (wasEmpty != plan_.isEmpty()) emit contentStateChanged();
}

}  // namespace vantorel::Uninstaller
