#pragma once

#include <QAbstractListModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vantorel {

class KestroStore;
class UserDefaults;

// The one table of menu commands: each row names its menu, title, shortcut
// (Ctrl where the platform's Command key would be), whether it is enabled
// now, and what it does. The window's menus and shortcuts are drawn from it.
class KestroCommands : public QAbstractListModel {
    Q_OBJECT
    // Whether the current screen offers a search field for Find.
    Q_PROPERTY(bool findAvailable READ findAvailable WRITE setFindAvailable NOTIFY findAvailableChanged)

public:
    enum class Command {
        settings,
        uninstallKestro,
        scanEverything,
        find,
        tabOverview,
        tabAppCaches,
        tabDevTools,
        tabLargeFiles,
        tabUninstaller,
        quit,
    };
    Q_ENUM(Command)

    enum Role { commandRole = Qt::UserRole + 1, menuRole, titleRole, shortcutRole, enabledRole };

    struct Actions {
        // Brings the main window forward, opening it when none is open.
        std::function<void()> revealWindow;
        // Asks the application to quit; the quit guard still applies.
        std::function<void()> quit;
    };

    KestroCommands(KestroStore& store, std::shared_ptr<UserDefaults> defaults, Actions actions,
                   QObject* parent = nullptr);
    ~KestroCommands() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool findAvailable() const { return findAvailable_; }
    void setFindAvailable(bool available);

    bool isEnabled(Command command) const;
    // Runs the command when it is enabled; false when it is not.
    bool perform(Command command);
    // The same for QML, by the row's "command" value.
    Q_INVOKABLE bool run(int command);
    // The commands of one menu ("Brisklet", "File", "Edit", "View"), in order.
    Q_INVOKABLE QAbstractItemModel* menu(const QString& title);

signals:
    void findAvailableChanged();
    // The Find command: the current screen focuses its search field.
    void findRequested();

private:
    struct Entry {
        Command command;
        const char* menu;
        const char* title;
        const char* shortcut;
    };
    static const std::vector<Entry>& table();
    void refreshEnabled();
    void selectTab(int tab);

    KestroStore& store_;
    std::shared_ptr<UserDefaults> defaults_;
    Actions actions_;
    bool findAvailable_ = false;
    std::vector<bool> enabled_;
    int defaultsObserver_ = 0;
};

}  // namespace vantorel
