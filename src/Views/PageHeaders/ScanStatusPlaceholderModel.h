#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ScanStatus.h"
#include "Services/Store/KestroStore.h"
#include "Views/Kit/PublicationFollower.h"

namespace vantorel::PageHeaders {

// The placeholder of a tab without results of its own: whether its step
// runs, waits behind another step or never ran, in the tab's wording
// ("devTools", "largeFiles" or "apps"). `isScanning` is the tab's own flag.
class ScanStatusPlaceholderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(QString copy READ copy WRITE setCopy NOTIFY inputsChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY inputsChanged)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY contentChanged)
    Q_PROPERTY(QString ringSymbol READ ringSymbol NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY contentChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contentChanged)

public:
    enum class SymbolKind { magnifyingGlass, scanningRing, spinner };

    explicit ScanStatusPlaceholderModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    // QML hands the store over as a plain object.
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }
    QString copy() const { return copyName_; }
    void setCopy(const QString& name);
    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);

    ScanWaitStatus status() const;
    SymbolKind symbolKind() const { return static_cast<SymbolKind>(content_.symbol); }
    // The kind for QML: "magnifyingGlass", "scanningRing" or "spinner".
    QString symbolName() const;
    QString ringSymbol() const { return QString::fromStdString(content_.ringSymbol); }
    QString title() const { return QString::fromStdString(content_.title); }
    QString detail() const { return QString::fromStdString(content_.detail); }
    QString subtitle() const { return subtitle_; }

    Q_INVOKABLE void refresh();

signals:
    void storeChanged();
    void inputsChanged();
    void contentChanged();

private:
    const ScanWaitCopy& wording() const;

    QPointer<KestroStore> store_;
    kit::PublicationFollower changes_;
    QString copyName_ = QStringLiteral("devTools");
    bool isScanning_ = false;
    PlaceholderContent content_;
    QString subtitle_;
};

}  // namespace vantorel::PageHeaders
