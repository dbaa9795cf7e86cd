#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "Services/Store/KestroStore.h"

namespace vantorel::Uninstaller {

// The review of a command-line tool removal, followed through its phases.
// It keeps nothing of its own: every value is read from the plan the store
// publishes, so each change of phase, refusal or tool state redraws it.
class CommandLineToolSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY planChanged)
    // "review", "checking", "working" or "finished".
    Q_PROPERTY(QString phase READ phase NOTIFY planChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY planChanged)
    Q_PROPERTY(QString title READ title NOTIFY planChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY planChanged)
    // One map per script-installed tool: rowID, name, sizeText, status
    // (0 none, 1 spinner, 2 done, 3 not run, 4 failed), statusText, paths,
    // settingsLine, jobLines, keptLine, failure.
    Q_PROPERTY(QVariantList tools READ tools NOTIFY planChanged)
    // One map per package-manager tool: rowID, name, sizeText, status,
    // statusText, command, context, canRun, missingLine, failure.
    Q_PROPERTY(QVariantList managed READ managed NOTIFY planChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY planChanged)
    Q_PROPERTY(QString footerStatus READ footerStatus NOTIFY planChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY planChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY planChanged)

public:
    explicit CommandLineToolSheetModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    bool hasPlan() const;
    QString phase() const;
    bool isBusy() const;
    QString title() const;
    QString intro() const;
    QVariantList tools() const;
    QVariantList managed() const;
    QString refusal() const;
    QString footerStatus() const;
    QString confirmTitle() const;
    int itemCount() const;

    Q_INVOKABLE void close();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void copyCommand(const QString& rowID) const;

signals:
    void storeChanged();
    void planChanged();

private:
    const CommandLineToolRemovalPlan* plan() const;

    QPointer<KestroStore> store_;
    QMetaObject::Connection connection_;
};

}  // namespace vantorel::Uninstaller
