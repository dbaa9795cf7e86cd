/*
 * Keeps the list of command-line tools in step with the store and passes the user's ticks back to
 * it. A changed scan result goes through rebuild, which makes all rows again, while a changed
 * selection goes through refreshTicks, which touches only the rows that differ. Both leave ticks_
 * equal to the selection last read, and the next refreshTicks compares against it. Clicks never
 * change rows directly: they go to the store, whose signal brings the change back.
 */
#include "CommandLineToolsViewModel.h"

#include <algorithm>
#include <iterator>

#include "CommandLineToolTexts.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::Uninstaller {

namespace {

QString toolText(const std::string& text) {
    return QString::fromStdString(text);
}

// Stands in for the selection when there is no store, so that both branches of the conditional
// yield a set.
const std::set<std::string> noToolTicks;

// The key is fixed and not derived from the title, so the header remains the same row whatever
// language the title is shown in.
CommandLineToolRow toolHeaderRow(const std::string& key, const std::string& title, int topMargin) {
    CommandLineToolRow row;
    row.key = key;
    row.kind = QStringLiteral("header");
    row.title = toolText(localized(title));
    row.topMargin = topMargin;
    return row;
}

CommandLineToolRow toolRow(std::string key, const std::string& name, const std::string& detail, const char* symbol,
                           int64_t sizeBytes, bool runsInBackground, bool isSelected) {
    CommandLineToolRow row;
    row.key = std::move(key);
    row.kind = QStringLiteral("tool");
    row.title = toolText(name);
    row.detail = toolText(detail);
    row.symbol = QString::fromLatin1(symbol);
    row.sizeText = toolText(formatBytes(sizeBytes));
    row.runsInBackground = runsInBackground;
    row.isSelected = isSelected;
    return row;
}

}  // namespace

CommandLineToolsViewModel::CommandLineToolsViewModel(QObject* parent) : QObject(parent) {}

void CommandLineToolsViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    // The old store's signals must be cut before store_ changes, or they would go on refreshing
    // rows that now belong to another store.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        connections_.push_back(connect(store_, &KestroStore::commandLineToolsChanged, this, [this] { rebuild(); }));
        connections_.push_back(
            connect(store_, &KestroStore::commandLineToolSelectedIDsChanged, this, [this] { refreshTicks(); }));
        // Whether a scan is pending can change when a scan starts or ends and when the queue
        // changes, so either signal has isScanPending read again.
        for (auto signal : {&KestroStore::isScanningCommandLineToolsChanged, &KestroStore::scanQueueChanged})
            connections_.push_back(connect(store_, signal, this, &CommandLineToolsViewModel::pendingChanged));
    }
    emit storeChanged();
    // The new store may already hold results and will not signal them again, so the rows are built
    // now. With a null store this empties the list.
    rebuild();
    emit pendingChanged();
}

void CommandLineToolsViewModel::rebuild() {
    std::vector<CommandLineToolRow> rows;
    ticks_ = store_ ? store_->commandLineToolSelectedIDs() : noToolTicks;
    if (store_) {
        const auto& tools = store_->commandLineTools();
        // The extra two leave room for both headers.
        rows.reserve(tools.standalone.size() + tools.managed.size() + 2);
        if (!tools.standalone.empty()) rows.push_back(toolHeaderRow("header:script", "Installed by a script", 0));
        for (const auto& tool : tools.standalone)
            rows.push_back(toolRow(tool.id(), tool.name(), CommandLineToolTexts::standaloneDetail(tool), "terminal",
                                   tool.sizeBytes, !tool.install.launchAgents.empty(), ticks_.contains(tool.id())));
        // A header appears only above tools of its kind. This one gets a space of 12 when
        // script-installed tools stand above it, and 0 when it opens the list.
        if (!tools.managed.empty())
            rows.push_back(
                toolHeaderRow("header:managed", "Installed by a package manager", tools.standalone.empty() ? 0 : 12));
        for (const auto& tool : tools.managed)
            rows.push_back(toolRow(tool.id(), tool.name, CommandLineToolTexts::managedDetail(tool), "shippingbox",
                                   tool.sizeBytes, false, ticks_.contains(tool.id())));
    }
    rows_.apply(std::move(rows), false);
    emit toolsChanged();
    // The select-all state depends on the list as well as on the ticks. If the only tool is ticked
    // the state is all, and a second, unticked tool makes it mixed with no change in the
    // selection.
    emit selectionChanged();
}

void CommandLineToolsViewModel::refreshTicks() {
    const auto& selected = store_ ? store_->commandLineToolSelectedIDs() : noToolTicks;
    std::vector<std::string> changed;
    // This yields the ids found in just one of the two sets, and needs both sorted, as std::set
    // is. From {a, b} to {b, c} it gives a and c: a loses its tick, c gains one, and b is left
    // alone.
    std::ranges::set_symmetric_difference(ticks_, selected, std::back_inserter(changed));
    // Updated only after the comparison, which needs the old ticks.
    ticks_ = selected;
    for (const auto& id : changed) {
        const bool isSelected = selected.contains(id);
        rows_.changeRow(id, [isSelected](CommandLineToolRow& row) { row.isSelected = isSelected; });
    }
    emit selectionChanged();
}

int CommandLineToolsViewModel::selectAllState() const {
    if (!store_) return 0;
    return static_cast<int>(
        CommandLineToolTexts::selectAllState(store_->commandLineTools(), store_->commandLineToolSelectedIDs()));
}

bool CommandLineToolsViewModel::hasTools() const {
    return store_ && !store_->commandLineTools().isEmpty();
}

bool CommandLineToolsViewModel::isScanPending() const {
    return store_ && store_->isCommandLineToolsScanPending();
}

void CommandLineToolsViewModel::toggle(const QString& rowID) {
    if (!store_) return;
    const auto id = rowID.toStdString();
    const auto ids = CommandLineToolTexts::allIDs(store_->commandLineTools());
    // Only an id from the current lists reaches the store. A header's key, or a tool that a newer
    // scan no longer lists, is dropped.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return;
    store_->toggleCommandLineToolSelected(id);
}

// A mixed state counts as not all, so the first click ticks every listed tool and the next one
// clears them.
void CommandLineToolsViewModel::toggleSelectAll() {
    if (!store_) return;
    const auto& tools = store_->commandLineTools();
    const bool all =
        CommandLineToolTexts::selectAllState(tools, store_->commandLineToolSelectedIDs()) == SelectAllTriState::all;
    store_->setAllCommandLineToolsSelected(!all, CommandLineToolTexts::allIDs(tools));
}

// An id that is no longer listed gives no locations. A script-installed tool gives its folder with
// the size; a package manager's tool may have several locations, and its one size belongs to the
// whole tool, so they carry none.
std::vector<ScanRowLocation> CommandLineToolsViewModel::locationsOf(const std::string& id) const {
    std::vector<ScanRowLocation> locations;
    if (!store_) return locations;
    for (const auto& tool : store_->commandLineTools().standalone)
        if (tool.id() == id) locations.push_back({tool.folder(), tool.sizeBytes});
    for (const auto& tool : store_->commandLineTools().managed)
        if (tool.id() == id)
            for (const auto& location : tool.locations) locations.push_back({location, std::nullopt});
    return locations;
}

QVariantList CommandLineToolsViewModel::menuEntries(const QString& rowID) const {
    return scanRowMenuAsVariants(FinderReveal::menuEntries(locationsOf(rowID.toStdString())));
}

// The menu entries are worked out again from the current lists, not remembered from menuEntries,
// so a scan in between changes what the path is matched against.
void CommandLineToolsViewModel::triggerMenuEntry(const QString& rowID, const QString& path) const {
    triggerScanRowMenuEntry(FinderReveal::menuEntries(locationsOf(rowID.toStdString())), path);
}

}  // namespace vantorel::Uninstaller
