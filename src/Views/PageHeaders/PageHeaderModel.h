#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "Platform/Clock.h"
#include "Services/Store/KestroStore.h"
#include "PageSubtitles.h"
#include "Views/Kit/PublicationFollower.h"

namespace vantorel::PageHeaders {

// The selected page's header line and timing inputs for the window's page
// header: the subtitle (empty for none) and which step the timing label
// stands for. Redrawn on store changes and every 30 seconds, so relative
// times ("5m ago") keep moving on a page left open.
class PageHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ store WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)
    Q_PROPERTY(bool hasSubtitle READ hasSubtitle NOTIFY headerChanged)
    // The Large Files list's search text and whether it is the duplicate
    // finder: its subtitle counts what the list shows.
    Q_PROPERTY(QString largeFilesSearchQuery READ largeFilesSearchQuery WRITE setLargeFilesSearchQuery NOTIFY
                   largeFilesListChanged)
    Q_PROPERTY(bool duplicatesOnly READ duplicatesOnly WRITE setDuplicatesOnly NOTIFY largeFilesListChanged)
    Q_PROPERTY(bool hasTiming READ hasTiming NOTIFY headerChanged)
    Q_PROPERTY(QString timingIdentity READ timingIdentity NOTIFY headerChanged)
    Q_PROPERTY(bool timingIsScanning READ timingIsScanning NOTIFY headerChanged)
    Q_PROPERTY(bool timingIsComplete READ timingIsComplete NOTIFY headerChanged)

public:
    static constexpr int redrawIntervalMs = 30'000;

    explicit PageHeaderModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    // QML hands the store over as a plain object.
    void setStoreObject(QObject* store) { setStore(qobject_cast<KestroStore*>(store)); }
    // Tests give a manual clock; the shared clock otherwise.
    void setClock(std::shared_ptr<const Clock> clock);

    QString largeFilesSearchQuery() const { return QString::fromStdString(largeFilesList_.searchQuery); }
    void setLargeFilesSearchQuery(const QString& query);
    bool duplicatesOnly() const { return largeFilesList_.duplicatesOnly; }
    void setDuplicatesOnly(bool only);

    QString subtitle() const { return subtitle_; }
    bool hasSubtitle() const { return !subtitle_.isEmpty(); }
    bool hasTiming() const { return timing_.has_value(); }
    QString timingIdentity() const;
    bool timingIsScanning() const { return timing_ && timing_->isScanning; }
    bool timingIsComplete() const { return timing_ && timing_->isComplete; }

    // Recomputes now (the redraw timer and store changes call it too).
    Q_INVOKABLE void refresh();

signals:
    void storeChanged();
    void headerChanged();
    void largeFilesListChanged();

private:
    QPointer<KestroStore> store_;
    std::shared_ptr<const Clock> clock_;
    kit::PublicationFollower changes_;
    QTimer redraw_;
    QString subtitle_;
    LargeFilesListView largeFilesList_;
    std::optional<ScanTimingInputs> timing_;
};

}  // namespace vantorel::PageHeaders
