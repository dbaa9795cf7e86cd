/*
 * Serves a fixed table of commands as a list model and carries them out against the store or the
 * caller's actions. Whether a row is enabled is worked out in one place from onboarding, the
 * store's state and the Find flag; a copy per row is cached so that views hear only of real
 * changes. Store signals, the defaults observer and the Find setter lead to the same refresh.
 * Running a command asks for the current answer again instead of trusting the cached one.
 */
#include "App/Shell/KestroCommands.h"

#include <QMetaObject>
#include <QPointer>
#include <QSortFilterProxyModel>

#include "App/Launch/FirstRunGate.h"
#include "Platform/UserDefaults.h"
#include "Services/Store/KestroStore.h"

namespace vantorel {

namespace {

// The default covers tabOverview, but also any command without a case: a new tab command left out
// here would show the overview's name and open the overview.
KestroStore::Tab tabOf(KestroCommands::Command command) {
    using Command = KestroCommands::Command;
    switch (command) {
    case Command::tabAppCaches:
        return KestroStore::Tab::appCaches;
    case Command::tabDevTools:
        return KestroStore::Tab::devTools;
    case Command::tabLargeFiles:
        return KestroStore::Tab::largeFiles;
    case Command::tabUninstaller:
        return KestroStore::Tab::uninstaller;
    default:
        return KestroStore::Tab::overview;
    }
}

// Relies on the order of the enum: the tab commands must stay together, with tabOverview first and
// tabUninstaller last.
bool isTabCommand(KestroCommands::Command command) {
    using Command = KestroCommands::Command;
    return command >= Command::tabOverview && command <= Command::tabUninstaller;
}

}  // namespace

const std::vector<KestroCommands::Entry>& KestroCommands::table() {
    // A row's position here is also its index in enabled_ and its model row. The tab rows leave
    // their title empty because data() takes it from the store's display names.
    static const std::vector<Entry> entries{
        {Command::settings, "Brisklet", "Settings…", "Ctrl+,"},
        {Command::uninstallKestro, "Brisklet", "Uninstall Brisklet…", ""},
        {Command::quit, "Brisklet", "Quit Brisklet", "Ctrl+Q"},
        {Command::scanEverything, "File", "Scan Everything", "Ctrl+Shift+R"},
        {Command::find, "Edit", "Find", "Ctrl+F"},
        {Command::tabOverview, "View", "", "Ctrl+1"},
        {Command::tabAppCaches, "View", "", "Ctrl+2"},
        {Command::tabDevTools, "View", "", "Ctrl+3"},
        {Command::tabLargeFiles, "View", "", "Ctrl+4"},
        {Command::tabUninstaller, "View", "", "Ctrl+5"},
    };
    return entries;
}

KestroCommands::KestroCommands(KestroStore& store, std::shared_ptr<UserDefaults> defaults, Actions actions,
                               QObject* parent)
    : QAbstractListModel(parent), store_(store), defaults_(std::move(defaults)), actions_(std::move(actions)) {
    // Filled before any signal is connected, since refreshEnabled() compares against enabled_[row]
    // and needs one element for each table row.
    for (const auto& entry : table()) enabled_.push_back(isEnabled(entry.command));
    for (auto signal : {&KestroStore::gatesChanged, &KestroStore::isDeletingChanged, &KestroStore::selfUninstallChanged,
                        &KestroStore::isPreparingSelfUninstallChanged})
        connect(&store_, signal, this, &KestroCommands::refreshEnabled);
    QPointer<KestroCommands> self(this);
    // The observer hears of every key, so others are dropped first. AutoConnection refreshes at
    // once on this object's thread and queues the call from another, which keeps dataChanged on
    // the model's own thread.
    defaultsObserver_ = defaults_->addObserver([self](const std::string& key) {
        if (key != FirstRunGate::hasCompletedOnboardingKey || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->refreshEnabled();
            },
            Qt::AutoConnection);
    });
}

KestroCommands::~KestroCommands() {
    // The defaults are shared and may outlive this object, so the observer is taken out here.
    defaults_->removeObserver(defaultsObserver_);
}

int KestroCommands::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table().size());
}

QVariant KestroCommands::data(const QModelIndex& index, int role) const {
    // Past this check the row is within the table, so it can index both the table and enabled_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Entry& entry = table()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case commandRole:
        return static_cast<int>(entry.command);
    case menuRole:
        return QString::fromUtf8(entry.menu);
    case Qt::DisplayRole:
    case titleRole:
        if (isTabCommand(entry.command)) return KestroStore::displayName(tabOf(entry.command));
        return tr(entry.title);
    case shortcutRole:
        return QString::fromUtf8(entry.shortcut);
    case enabledRole:
        // The cached value, not a fresh isEnabled(): what a view reads matches the last
        // dataChanged it was sent.
        return bool(enabled_[static_cast<std::size_t>(index.row())]);
    default:
        return {};
    }
}

QHash<int, QByteArray> KestroCommands::roleNames() const {
    return {{commandRole, "command"},
            {menuRole, "menu"},
            {titleRole, "title"},
            {shortcutRole, "shortcut"},
            {enabledRole, "enabled"}};
}

void KestroCommands::setFindAvailable(bool available) {
    if (findAvailable_ == available) return;
    // Stored before the refresh, because isEnabled() reads it for the Find row.
    findAvailable_ = available;
    emit findAvailableChanged();
    refreshEnabled();
}

bool KestroCommands::isEnabled(Command command) const {
    const bool onboarded = FirstRunGate::hasCompletedOnboarding(*defaults_);
    switch (command) {
    case Command::settings:
        return onboarded;
    case Command::uninstallKestro:
        // Not offered while another sheet is open, nor while its own sheet is shown or still being
        // prepared.
        return onboarded && !store_.isAnotherSheetOpen() && !store_.isSelfUninstallPresented() &&
               !store_.isPreparingSelfUninstall();
    case Command::scanEverything:
        return !store_.isDeleting();
    case Command::find:
        return findAvailable_;
    case Command::quit:
        return true;
    default:
        return onboarded;  // the numbered tabs
    }
}

void KestroCommands::refreshEnabled() {
    for (std::size_t row = 0; row < table().size(); ++row) {
        const bool now = isEnabled(table()[row].command);
        if (now == enabled_[row]) continue;
        // Updated before the signal, so a view that reads the row from its slot gets the new
        // value. If only isDeleting turns true, row 3, Scan Everything, is the one row that emits.
        enabled_[row] = now;
        const auto changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed, {enabledRole});
    }
}

bool KestroCommands::perform(Command command) {
    // Asked afresh, so a shortcut that fires on an outdated menu state is still refused.
    if (!isEnabled(command)) return false;
    switch (command) {
    case Command::settings:
        actions_.revealWindow();
        store_.setSelectedTab(KestroStore::Tab::settings);
        break;
    case Command::uninstallKestro:
        actions_.revealWindow();
        store_.presentSelfUninstall();
        break;
    case Command::scanEverything:
        store_.scanEverything();
        break;
    case Command::find:
        emit findRequested();
        break;
    case Command::quit:
        actions_.quit();
        break;
    default:
        // The tab commands end up here. As with settings, the window is revealed before the tab is
        // selected.
        actions_.revealWindow();
        store_.setSelectedTab(tabOf(command));
        break;
    }
    return true;
}

bool KestroCommands::run(int command) {
    // The number from QML is matched against the table before it is used as a Command, so an
    // unknown value gives false.
    for (const auto& entry : table())
        if (static_cast<int>(entry.command) == command) return perform(entry.command);
    return false;
}

QAbstractItemModel* KestroCommands::menu(const QString& title) {
    // Each call makes a new proxy owned by this model. No sorting is set, so rows keep the table's
    // order, and changes to the enabled state pass through from the source.
    auto* filtered = new QSortFilterProxyModel(this);
    filtered->setSourceModel(this);
    filtered->setFilterRole(menuRole);
    filtered->setFilterFixedString(title);
    return filtered;
}

}  // namespace vantorel
