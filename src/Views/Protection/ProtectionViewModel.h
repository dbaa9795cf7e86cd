#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Services/Protection/State/ProtectionModel.h"
#include "Services/Store/RowListModel.h"

namespace vantorel {

namespace protection {
// One detection of the report and whether it went to the Trash. The row
// acts on its stored detection, never on the text it shows.
struct DetectionRow {
    VirusScanner::Detection detection;
    bool removed = false;
    bool operator==(const DetectionRow&) const = default;
};
}  // namespace protection

template <>
inline std::string rowID<protection::DetectionRow>(const protection::DetectionRow& row) {
    return row.detection.file.native();
}

namespace protection {

class DetectionListModel : public RowListModel<DetectionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the protection view model")
public:
    enum Role {
        RowIdRole = StoreListModel::RowIdRole,
        TitleRole = StoreListModel::TitleRole,
        SizeBytesRole = StoreListModel::SizeBytesRole,
        SignatureRole,
        ShownPathRole,
        RemovedRole,
        IdentityRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const DetectionRow& row, int role) const override;
};

// A path as the page shows it: the bytes on disk with what is not UTF-8
// replaced.
QString shownPath(const std::filesystem::path& path);

// The current file in at most two lines of `width` at `font`: whole when it
// fits, else its start on the first line and an ellipsis with its end (the
// file name) on the second.
QString middleElidedTwoLines(const QString& text, const QFont& font, double width);

// Where the startup items live: the autostart folder of the configuration
// home, made when it is missing so the file manager opens on it.
std::filesystem::path startupItemsFolder(const std::filesystem::path& configHome);

// One visit of the Protection page over the window's protection model: the
// scan mode, the texts and enabling rules, the outcome and its rows, the
// confirmation, the receipt, the keyboard result and the actions. The mode
// and the keyboard result are the visit's own; everything else is the
// model's, so it outlives the page.
class ProtectionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString scanMode READ scanMode NOTIFY scanModeChanged)
    Q_PROPERTY(QString modeDescription READ modeDescription NOTIFY scanModeChanged)
    Q_PROPERTY(QString pageDescription READ pageDescription CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY stateChanged)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool stopEnabled READ stopEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool trashEnabled READ trashEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    Q_PROPERTY(QString currentFile READ currentFile NOTIFY stateChanged)
    Q_PROPERTY(bool showsCurrentFile READ showsCurrentFile NOTIFY stateChanged)
    Q_PROPERTY(QString timingIdentity READ timingIdentity NOTIFY stateChanged)
    Q_PROPERTY(bool timingComplete READ timingComplete NOTIFY stateChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool hasOutcome READ hasOutcome NOTIFY stateChanged)
    Q_PROPERTY(QString locationLine READ locationLine NOTIFY stateChanged)
    Q_PROPERTY(QString detectionsLine READ detectionsLine NOTIFY stateChanged)
    Q_PROPERTY(QString note READ note NOTIFY stateChanged)
    Q_PROPERTY(vantorel::protection::DetectionListModel* detections READ detections CONSTANT)
    Q_PROPERTY(bool hasRemoval READ hasRemoval NOTIFY stateChanged)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY stateChanged)
    Q_PROPERTY(bool hasReceipt READ hasReceipt NOTIFY stateChanged)
    Q_PROPERTY(QString receiptHeading READ receiptHeading CONSTANT)
    Q_PROPERTY(QStringList receiptLines READ receiptLines NOTIFY stateChanged)
    Q_PROPERTY(QStringList receiptLineKinds READ receiptLineKinds NOTIFY stateChanged)
    Q_PROPERTY(bool hasKeyboardResult READ hasKeyboardResult NOTIFY keyboardResultChanged)
    Q_PROPERTY(QString keyboardResult READ keyboardResult NOTIFY keyboardResultChanged)

public:
    // What the page reaches outside the model; tests replace it.
    struct Environment {
        std::function<std::filesystem::path()> home;
        std::function<std::filesystem::path()> configHome;
        std::function<std::string()> checkKeyboard;
        std::function<void(const QUrl&)> open;
    };
    static Environment liveEnvironment();

    explicit ProtectionViewModel(QObject* parent = nullptr);
    ProtectionViewModel(Environment environment, QObject* parent = nullptr);

    QObject* modelObject() const { return model_; }
    void setModelObject(QObject* model);
    void setModel(ProtectionModel* model);
    ProtectionModel* model() const { return model_; }

    QString scanMode() const { return fullSystem_ ? QStringLiteral("full") : QStringLiteral("lite"); }
    QString modeDescription() const;
    static QString pageDescription();
    // What "Start Scan" passes for the selected mode.
    std::filesystem::path modeRoot() const;
    bool isScanning() const;
    bool controlsEnabled() const;
    bool stopEnabled() const;
    bool trashEnabled() const;
    QString progressText() const;
    QString currentFile() const;
    bool showsCurrentFile() const { return !currentFile().isEmpty(); }
    QString timingIdentity() const;
    bool timingComplete() const;
    bool hasMessage() const;
    QString message() const;
    bool hasOutcome() const;
    QString locationLine() const;
    QString detectionsLine() const;
    QString note() const;
    DetectionListModel* detections() { return &detections_; }
    bool hasRemoval() const;
    QString removalMessage() const;
    bool hasReceipt() const;
    static QString receiptHeading();
    QStringList receiptLines() const;
    QStringList receiptLineKinds() const;
    bool hasKeyboardResult() const { return keyboardResult_.has_value(); }
    QString keyboardResult() const { return keyboardResult_.value_or(QString()); }

    Q_INVOKABLE void selectMode(const QString& mode);
    Q_INVOKABLE void startScan();
    // A folder chosen in the folder dialog; the mode stays.
    Q_INVOKABLE void scanFolder(const QUrl& folder);
    Q_INVOKABLE void stopScan();
    // A row's "Move to Trash…": asks for the confirmation of its detection.
    Q_INVOKABLE void askToTrash(int row);
    Q_INVOKABLE void confirmRemoval();
    // The confirmation closed without its action (Cancel, Escape).
    Q_INVOKABLE void cancelRemoval();
    Q_INVOKABLE void dismissReceipt();
    Q_INVOKABLE void checkKeyboardListeners();
    Q_INVOKABLE void openStartupItems();
    Q_INVOKABLE QString elidedCurrentFile(const QFont& font, double width) const;

signals:
    void modelChanged();
    void scanModeChanged();
    void stateChanged();
    void keyboardResultChanged();

private:
    void modelDidChange();
    void refreshRows();

    Environment environment_;
    QPointer<ProtectionModel> model_;
    QMetaObject::Connection modelConnection_;
    bool fullSystem_ = false;
    std::optional<QString> keyboardResult_;
    DetectionListModel detections_;
    // The report the rows were made from: a new one starts the list over.
    std::optional<VirusScanner::Report> shownReport_;
};

}  // namespace protection
}  // namespace vantorel
