#include "CommandLineToolsViewModel.h"

#include <algorithm>

#include <QVariantMap>

#include "CommandLineToolTexts.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Views/Results/ScanRowMenus.h"

namespace vantorel::Uninstaller {

namespace {

QString toolText(const std::string& text) {
    return QString::fromStdString(text);
}

QVariantMap toolHeader(const std::string& id, const std::string& title, int topMargin) {
    return {{QStringLiteral("kind"), QStringLiteral("header")},
            {QStringLiteral("rowID"), toolText(id)},
            {QStringLiteral("title"), toolText(localized(title))},
            {QStringLiteral("topMargin"), topMargin}};
}

}  // namespace

CommandLineToolsViewModel::CommandLineToolsViewModel(QObject* parent) : QObject(parent) {}

void CommandLineToolsViewModel::setStore(KestroStore* store) {
    if (store_ == store) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    store_ = store;
    if (store_) {
        for (auto signal : {&KestroStore::commandLineToolsChanged, &KestroStore::commandLineToolSelectedIDsChanged})
            connections_.push_back(connect(store_, signal, this, &CommandLineToolsViewModel::rowsChanged));
        for (auto signal : {&KestroStore::isScanningCommandLineToolsChanged, &KestroStore::scanQueueChanged})
            connections_.push_back(connect(store_, signal, this, &CommandLineToolsViewModel::pendingChanged));
    }
    emit storeChanged();
    emit rowsChanged();
    emit pendingChanged();
}

QVariantList CommandLineToolsViewModel::rows() const {
    QVariantList rows;
    if (!store_) return rows;
    const auto& tools = store_->commandLineTools();
    const auto& selected = store_->commandLineToolSelectedIDs();
    if (!tools.standalone.empty()) rows.push_back(toolHeader("header:script", "Installed by a script", 0));
    for (const auto& tool : tools.standalone) {
        rows.push_back(QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("tool")},
            {QStringLiteral("rowID"), toolText(tool.id())},
            {QStringLiteral("title"), toolText(tool.name())},
            {QStringLiteral("detail"), toolText(CommandLineToolTexts::standaloneDetail(tool))},
            {QStringLiteral("symbol"), QStringLiteral("terminal")},
            {QStringLiteral("sizeText"), toolText(formatBytes(tool.sizeBytes))},
            {QStringLiteral("runsInBackground"), !tool.install.launchAgents.empty()},
            {QStringLiteral("isSelected"), selected.contains(tool.id())},
        });
    }
    if (!tools.managed.empty())
        rows.push_back(
            toolHeader("header:managed", "Installed by a package manager", tools.standalone.empty() ? 0 : 12));
    for (const auto& tool : tools.managed) {
        rows.push_back(QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("tool")},
            {QStringLiteral("rowID"), toolText(tool.id())},
            {QStringLiteral("title"), toolText(tool.name)},
            {QStringLiteral("detail"), toolText(CommandLineToolTexts::managedDetail(tool))},
            {QStringLiteral("symbol"), QStringLiteral("shippingbox")},
            {QStringLiteral("sizeText"), toolText(formatBytes(tool.sizeBytes))},
            {QStringLiteral("runsInBackground"), false},
            {QStringLiteral("isSelected"), selected.contains(tool.id())},
        });
    }
    return rows;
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
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return;
    store_->toggleCommandLineToolSelected(id);
}

void CommandLineToolsViewModel::toggleSelectAll() {
    if (!store_) return;
    const auto& tools = store_->commandLineTools();
    const bool all =
        CommandLineToolTexts::selectAllState(tools, store_->commandLineToolSelectedIDs()) == SelectAllTriState::all;
    store_->setAllCommandLineToolsSelected(!all, CommandLineToolTexts::allIDs(tools));
}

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

void CommandLineToolsViewModel::triggerMenuEntry(const QString& rowID, const QString& path) const {
    triggerScanRowMenuEntry(FinderReveal::menuEntries(locationsOf(rowID.toStdString())), path);
}

}  // namespace vantorel::Uninstaller
