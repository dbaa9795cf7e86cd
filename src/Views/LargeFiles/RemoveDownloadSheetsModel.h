#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <optional>
#include <vector>

#include "LargeFileSheetsPlan.h"
#include "Models/LargeFileDuplicates.h"

namespace vantorel {
class KestroStore;
}

namespace vantorel::LargeFiles {

// The two keep-only-in-iCloud sheets: the confirmation for the store's
// pending request and the result of the removal. Both follow the store's
// published values; the sheets only lay them out and report the buttons.
class RemoveDownloadSheetsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the window presenter")
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QString confirmExplanation READ confirmExplanation NOTIFY changed)
    Q_PROPERTY(QVariantList confirmCards READ confirmCards NOTIFY changed)
    Q_PROPERTY(QString leftOutNote READ leftOutNote NOTIFY changed)
    Q_PROPERTY(QString sizeLine READ sizeLine NOTIFY changed)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY changed)
    Q_PROPERTY(QString resultExplanation READ resultExplanation NOTIFY changed)
    Q_PROPERTY(QVariantList removedCards READ removedCards NOTIFY changed)
    Q_PROPERTY(QVariantList skippedCards READ skippedCards NOTIFY changed)
    Q_PROPERTY(QString stillSelectedNote READ stillSelectedNote NOTIFY changed)
    Q_PROPERTY(bool showsShowInFinder READ showsShowInFinder NOTIFY changed)

public:
    explicit RemoveDownloadSheetsModel(QObject* parent = nullptr);

    void setStore(KestroStore* store);
    // Without a store: shows these values (tests, screenshots).
    void show(std::optional<RemoveDownloadRequest> request, std::optional<RemoveDownloadResult> result);
    // Where "~" and "iCloud Drive" start; the live home unless a test says.
    void setHome(std::filesystem::path home);

    QString confirmTitle() const;
    QString confirmExplanation() const;
    QVariantList confirmCards() const;
    QString leftOutNote() const;
    QString sizeLine() const;
    QString resultTitle() const;
    QString resultExplanation() const;
    QVariantList removedCards() const;
    QVariantList skippedCards() const;
    QString stillSelectedNote() const;
    bool showsShowInFinder() const { return result_ && !result_->report.removed.empty(); }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void done();
    // Every removed file in one file-manager request; the sheet stays.
    Q_INVOKABLE void showInFinder();

signals:
    void changed();

private:
    void follow();
    std::filesystem::path home() const;

    QPointer<KestroStore> store_;
    std::vector<QMetaObject::Connection> connections_;
    std::optional<RemoveDownloadRequest> request_;
    std::optional<RemoveDownloadResult> result_;
    std::optional<std::filesystem::path> home_;
};

}  // namespace vantorel::LargeFiles
