#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "Services/Apps/AppFolderSummary.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::Uninstaller {

// The page header's app-folders link and the popover it opens: whether the
// link shows, the subtitle around it ("12 apps", link, "· 2 selected ·
// 1.3 GB"), one row per folder, and the popover's add-folder flow with the
// refusal it shows under the list until a folder is accepted.
class AppFoldersModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(bool showsLink READ showsLink NOTIFY linkChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY linkChanged)
    Q_PROPERTY(QString subtitleLead READ subtitleLead NOTIFY linkChanged)
    Q_PROPERTY(QString subtitleTail READ subtitleTail NOTIFY linkChanged)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY linkChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QUrl pickerStart READ pickerStart CONSTANT)
    Q_PROPERTY(QString pickerTitle READ pickerTitle CONSTANT)

public:
    explicit AppFoldersModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    // QML hands the store over as a plain object.
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }

    bool showsLink() const { return showsLink_; }
    QString linkText() const;
    QString subtitleLead() const { return subtitleLead_; }
    QString subtitleTail() const { return subtitleTail_; }
    // Each folder as {name, pathLine, countText, symbol, isDrive}.
    QVariantList folders() const;
    const AppFolderSummary& summary() const { return summary_; }
    QString message() const { return message_; }
    QUrl pickerStart() const;
    QString pickerTitle() const;

    // A popover opening starts without an earlier refusal.
    Q_INVOKABLE void resetMessage();
    // A folder picked in the popover; a refusal lands in `message`, an
    // accepted folder clears it.
    Q_INVOKABLE void addFolder(const QUrl& folder);
    Q_INVOKABLE void openSettings();

signals:
    void storeChanged();
    void linkChanged();
    void messageChanged();

private:
    void refreshSummary();
    void refresh();
    void setMessage(const QString& message);

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    AppFolderSummary summary_;
    bool showsLink_ = false;
    QString subtitleLead_;
    QString subtitleTail_;
    QString message_;
};

}  // namespace vantorel::Uninstaller
