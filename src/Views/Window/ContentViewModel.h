#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "Services/Protection/State/ProtectionModel.h"
#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Views/Shell/ShellApplication.h"
#include "Views/Window/Navigation.h"
#include "Views/Kit/PublicationFollower.h"

namespace vantorel::window {

// The main window's content: the shared view state of the sidebar and the
// pages (tool shortcut, RAM tools, Large Files search), the sidebar's rows
// with their selection and accessories, the selected page's title, body and
// clearance, and the window's start-up work: the overdue scheduled cleanup,
// a Full Disk Access grant made while the application was away (which opens
// the overview), the launch scans, and a rescan after a grant while the
// window lives. The store owns the grant; this view only takes it.
class ContentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    // The volume's figures the sidebar's sizes are divided from.
    Q_PROPERTY(vantorel::DiskSummaryStore* diskStore READ diskStore WRITE setDiskStore NOTIFY diskStoreChanged)
    // The application object, for the start-up collaborators.
    Q_PROPERTY(QObject* shell READ shell WRITE setShell NOTIFY shellChanged)
    Q_PROPERTY(bool isLifecycleActive READ isLifecycleActive WRITE setIsLifecycleActive NOTIFY isLifecycleActiveChanged)
    Q_PROPERTY(QString toolShortcut READ toolShortcutKey NOTIFY navigationChanged)
    Q_PROPERTY(bool showsRAMTools READ showsRAMTools WRITE setShowsRAMTools NOTIFY navigationChanged)
    Q_PROPERTY(QString largeFilesSearchQuery READ largeFilesSearchQuery WRITE setLargeFilesSearchQuery NOTIFY
                   largeFilesSearchQueryChanged)
    // The window's one protection model: its scan goes on whatever tab shows.
    Q_PROPERTY(QObject* protection READ protectionObject CONSTANT)
    Q_PROPERTY(QString selectedTab READ selectedTabKey NOTIFY navigationChanged)
    Q_PROPERTY(bool hasFullDiskAccess READ hasFullDiskAccess NOTIFY navigationChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY navigationChanged)
    Q_PROPERTY(QString tabBody READ tabBodyKey NOTIFY navigationChanged)
    Q_PROPERTY(int headerClearance READ headerClearance NOTIFY navigationChanged)
    Q_PROPERTY(QString tabSurface READ tabSurface NOTIFY navigationChanged)
    // The object names of the highlighted sidebar rows.
    Q_PROPERTY(QStringList selectedRows READ selectedRows NOTIFY navigationChanged)
    // The scroll area's rows, top to bottom: {kind, key, title, symbol, tint}.
    Q_PROPERTY(QVariantList sidebarRows READ sidebarRows CONSTANT)
    // The Settings row of the pinned group, in the same form.
    Q_PROPERTY(QVariantMap settingsRow READ settingsRow CONSTANT)
    // False while a confirmed manual cleanup or the overview's safe
    // cleanup runs: the sidebar and the pages take no input then.
    Q_PROPERTY(bool takesInput READ takesInput NOTIFY takesInputChanged)
    // By tab key: {kind, text, dimmed}.
    Q_PROPERTY(QVariantMap accessories READ accessories NOTIFY accessoriesChanged)

public:
    using Startup = shell::ShellApplication::WindowStartup;

    explicit ContentViewModel(QObject* parent = nullptr);
    // Tests give the protection model the engine it runs.
    explicit ContentViewModel(ProtectionModel::Engine protectionEngine, QObject* parent = nullptr);

    // The engine of the window's protection model: the installed ClamAV,
    // reading its signatures from `database` when one is given.
    static ProtectionModel::Engine protectionEngine();
    // Test builds point the installed scanner at a signature folder of their
    // own; set before any window is made.
    static void setScannerDatabase(std::optional<std::filesystem::path> database);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    DiskSummaryStore* diskStore() const { return diskStore_; }
    void setDiskStore(DiskSummaryStore* store);
    QObject* shell() const { return shell_; }
    void setShell(QObject* shell);
    // Tests give the collaborators directly.
    void setStartup(Startup startup) { startup_ = std::move(startup); }
    bool isLifecycleActive() const { return isLifecycleActive_; }
    void setIsLifecycleActive(bool active);

    std::optional<ToolShortcut> toolShortcut() const { return toolShortcut_; }
    QString toolShortcutKey() const;
    bool showsRAMTools() const { return showsRAMTools_; }
    void setShowsRAMTools(bool shows);
    QString largeFilesSearchQuery() const { return largeFilesSearchQuery_; }
    void setLargeFilesSearchQuery(const QString& query);
    ProtectionModel& protection() { return *protection_; }
    QObject* protectionObject() { return protection_; }

    QString selectedTabKey() const;
    bool hasFullDiskAccess() const { return store_ && store_->hasFullDiskAccess(); }
    QString pageTitle() const;
    QString tabBodyKey() const;
    int headerClearance() const;
    QString tabSurface() const;
    QStringList selectedRows() const;
    QVariantList sidebarRows() const;
    QVariantMap settingsRow() const;
    QVariantMap accessories() const { return accessories_; }
    bool takesInput() const { return !store_ || !store_->isManualCleaningInProgress(); }

    // ---- Sidebar actions ----
    // A tab row: no shortcut, the overview on its summary page, then the tab.
    Q_INVOKABLE void chooseTab(const QString& tabKey);
    // A shortcut row: the shortcut first, so the tab change keeps it.
    Q_INVOKABLE void chooseShortcut(const QString& shortcutKey);
    Q_INVOKABLE void openRAMTools() { setShowsRAMTools(true); }

    // ---- Start-up and activation ----
    // The content came on screen (and again when it becomes live).
    Q_INVOKABLE void contentAppeared();
    // The application became the active one.
    Q_INVOKABLE void applicationBecameActive();
    QCoro::Task<> runStartupMaintenance();
    void scanIfNeeded();
    // Recomputes the accessories now instead of on the next turn.
    void refreshAccessories();

signals:
    void storeChanged();
    void diskStoreChanged();
    void shellChanged();
    void isLifecycleActiveChanged();
    void navigationChanged();
    void largeFilesSearchQueryChanged();
    void accessoriesChanged();
    void takesInputChanged();

private:
    bool mayRunStartupWork() const;
    void selectedTabDidChange();
    void accessDidChange();
    void setToolShortcut(std::optional<ToolShortcut> shortcut);
    // The Large Files page asks for its scan when it comes into view and
    // whenever access changes while it shows.
    void requestLargeFilesScanIfShown(bool accessChanged);

    QPointer<KestroStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    QPointer<QObject> shell_;
    Startup startup_;
    bool isLifecycleActive_ = true;
    std::optional<ToolShortcut> toolShortcut_;
    bool showsRAMTools_ = false;
    QString largeFilesSearchQuery_;
    ProtectionModel* protection_ = nullptr;
    bool knownAccess_ = false;
    bool largeFilesShown_ = false;
    QVariantMap accessories_;
    kit::PublicationFollower accessoryRefresh_;
    QList<QMetaObject::Connection> storeConnections_;
};

}  // namespace vantorel::window
