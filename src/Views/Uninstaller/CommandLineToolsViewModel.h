#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <string>
#include <vector>

#include "CommandLineToolListModel.h"
#include "Services/Store/KestroStore.h"
#include "Utilities/FinderReveal.h"

namespace vantorel::Uninstaller {

// The Command-Line Tools section: the tools a script installed, then those
// a package manager installed, each a tickable row, and the select-all box
// over the listed tools. The selection lives in the store.
class CommandLineToolsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    // A header per kind of tool, then its tools; a tick changes one row.
    Q_PROPERTY(vantorel::Uninstaller::CommandLineToolListModel* rows READ rows CONSTANT)
    // 0 none, 1 mixed, 2 all.
    Q_PROPERTY(int selectAllState READ selectAllState NOTIFY selectionChanged)
    Q_PROPERTY(bool hasTools READ hasTools NOTIFY toolsChanged)
    Q_PROPERTY(bool isScanPending READ isScanPending NOTIFY pendingChanged)

public:
    explicit CommandLineToolsViewModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    CommandLineToolListModel* rows() { return &rows_; }
    int selectAllState() const;
    bool hasTools() const;
    bool isScanPending() const;

    Q_INVOKABLE void toggle(const QString& rowID);
    Q_INVOKABLE void toggleSelectAll();
    // The row's context menu: the install folder with its size, or each
    // location a package manager named.
    Q_INVOKABLE QVariantList menuEntries(const QString& rowID) const;
    Q_INVOKABLE void triggerMenuEntry(const QString& rowID, const QString& path) const;

signals:
    void storeChanged();
    void toolsChanged();
    void selectionChanged();
    void pendingChanged();

private:
    void rebuild();
    // A new selection: only the rows whose tick changed.
    void refreshTicks();
    std::vector<ScanRowLocation> locationsOf(const std::string& id) const;

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    // The selection the rows show.
    std::set<std::string> ticks_;
    CommandLineToolListModel rows_;
};

}  // namespace vantorel::Uninstaller
