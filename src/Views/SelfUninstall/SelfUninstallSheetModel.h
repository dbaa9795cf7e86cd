#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/Store/RowListModel.h"
#include "Views/SelfUninstall/SelfUninstallSheetRules.h"

namespace vantorel {
class KestroStore;

namespace SelfUninstallView {

// One row of the sheet's boxed list: a part found on (no state), or a step
// of the run.
struct FactRow {
    std::string id;
    std::string symbol;
    std::string title;
    std::optional<StepState> state;
    std::string detail;
    // The "Open Login Items" button.
    bool hasFix = false;
    bool operator==(const FactRow&) const = default;
};

// One button of a screen's footer. `action` names what it does (see
// `SelfUninstallSheetModel::trigger`); `role` is a kit button role.
struct SheetButton {
    std::string action;
    std::string title;
    int role = 0;
    // Return presses it.
    bool isDefault = false;
    // Escape presses it.
    bool isCancel = false;
    bool isEnabled = true;
    bool operator==(const SheetButton&) const = default;
};

}  // namespace SelfUninstallView

template <>
inline std::string rowID<SelfUninstallView::FactRow>(const SelfUninstallView::FactRow& row) {
    return row.id;
}

template <>
inline std::string rowID<SelfUninstallView::SheetButton>(const SelfUninstallView::SheetButton& button) {
    return button.action;
}

namespace SelfUninstallView {

class FactRowListModel : public RowListModel<FactRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the self-uninstall sheet's model")
public:
    enum Role {
        RowIdRole = StoreListModel::RowIdRole,
        TitleRole = StoreListModel::TitleRole,
        SizeBytesRole = StoreListModel::SizeBytesRole,
        SymbolRole,
        StateNameRole,
        IsActiveRole,
        DetailRole,
        FixTitleRole,
        StatusSymbolRole,
        StatusColorRole,
        AccessibilityStatusRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const FactRow& row, int role) const override;
};

class SheetButtonListModel : public RowListModel<SheetButton> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the self-uninstall sheet's model")
public:
    enum Role {
        RowIdRole = StoreListModel::RowIdRole,
        TitleRole = StoreListModel::TitleRole,
        SizeBytesRole = StoreListModel::SizeBytesRole,
        ButtonRoleRole,
        IsDefaultRole,
        IsCancelRole,
        IsEnabledRole
    };
    Q_ENUM(Role)
    using RowListModel::RowListModel;

protected:
    QVariant field(const SheetButton& button, int role) const override;
};

// What the sheet reaches outside the application's own state: the system's
// settings, the file manager and the quit that closes the sheet first.
class SheetServices {
public:
    virtual ~SheetServices() = default;
    // Where the user switches login items and background services off;
    // false where the desktop has no such place to open.
    virtual bool openLoginItems() = 0;
    // Whether the system has a Full Disk Access list to open: where it has
    // none, the done screen neither reminds of it nor offers to open it.
    virtual bool canOpenFullDiskAccessSettings() = 0;
    virtual void openFullDiskAccessSettings() = 0;
    virtual std::filesystem::path runningBundle() = 0;
    // The place a translocated copy was started from, when it can be found.
    virtual std::optional<std::filesystem::path> originalOfTranslocated(const std::filesystem::path& bundle) = 0;
    virtual void revealInFileManager(const std::filesystem::path& path) = 0;
    // Runs `closeSheet`, then ends the application once no window holds a
    // sheet any more.
    virtual void quitClosingSheet(std::function<void()> closeSheet) = 0;

    static std::shared_ptr<SheetServices> live();
};

// The self-uninstall sheet: one screen per phase of the store's presented
// self-uninstaller, its steps as rows, and the user's choices turned into the
// self-uninstaller's operations. It holds the self-uninstaller for as long
// as the store presents it, so a run started from here outlives no screen
// that shows it. Main thread only.
class SelfUninstallSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged)
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY presentationChanged)
    // The store's Full Disk Access when the sheet was presented.
    Q_PROPERTY(bool hadFullDiskAccess READ hadFullDiskAccess NOTIFY presentationChanged)
    // "reading", "confirm", "working", "stepFailed", "done", "couldNotMove";
    // empty while nothing is presented.
    Q_PROPERTY(QString phase READ phaseName NOTIFY screenChanged)
    Q_PROPERTY(QString heroIcon READ heroIcon NOTIFY screenChanged)
    Q_PROPERTY(QString heroSymbol READ heroSymbol NOTIFY screenChanged)
    Q_PROPERTY(QString heroGlyphColor READ heroGlyphColor NOTIFY screenChanged)
    Q_PROPERTY(QString heroFillColor READ heroFillColor NOTIFY screenChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY screenChanged)
    Q_PROPERTY(QString heroSubtitle READ heroSubtitle NOTIFY screenChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY screenChanged)
    Q_PROPERTY(bool showsRows READ showsRows NOTIFY screenChanged)
    Q_PROPERTY(bool showsDataChoice READ showsDataChoice NOTIFY screenChanged)
    Q_PROPERTY(bool movesData READ movesData NOTIFY screenChanged)
    Q_PROPERTY(bool mayChangeMovesData READ mayChangeMovesData NOTIFY screenChanged)
    Q_PROPERTY(bool showsOtherCopyNote READ showsOtherCopyNote NOTIFY screenChanged)
    Q_PROPERTY(bool showsWaitingIndicator READ showsWaitingIndicator NOTIFY screenChanged)
    Q_PROPERTY(bool showsFullDiskAccessBox READ showsFullDiskAccessBox NOTIFY screenChanged)
    Q_PROPERTY(vantorel::SelfUninstallView::FactRowListModel* rows READ rows CONSTANT)
    // The footer: these buttons, a flexible space, then the trailing ones.
    Q_PROPERTY(vantorel::SelfUninstallView::SheetButtonListModel* leadingButtons READ leadingButtons CONSTANT)
    Q_PROPERTY(vantorel::SelfUninstallView::SheetButtonListModel* trailingButtons READ trailingButtons CONSTANT)

public:
    explicit SelfUninstallSheetModel(QObject* parent = nullptr);
    ~SelfUninstallSheetModel() override;

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    QObject* storeObject() const;
    void setStoreObject(QObject* store);
    // Tests give their own; the live services otherwise.
    void setServices(std::shared_ptr<SheetServices> services) { services_ = std::move(services); }

    const std::shared_ptr<SelfUninstaller>& model() const { return model_; }
    bool isPresented() const { return model_ != nullptr; }
    bool hadFullDiskAccess() const { return hadFullDiskAccess_; }

    QString phaseName() const;
    QString heroIcon() const;
    QString heroSymbol() const;
    QString heroGlyphColor() const;
    QString heroFillColor() const;
    QString heroTitle() const;
    QString heroSubtitle() const;
    bool showsSpinner() const;
    bool showsRows() const;
    bool showsDataChoice() const;
    bool movesData() const;
    bool mayChangeMovesData() const;
    bool showsOtherCopyNote() const;
    bool showsWaitingIndicator() const;
    bool showsFullDiskAccessBox() const;
    FactRowListModel* rows() { return &rows_; }
    SheetButtonListModel* leadingButtons() { return &leadingButtons_; }
    SheetButtonListModel* trailingButtons() { return &trailingButtons_; }

    // The sheet came on screen: a self-uninstaller still reading is loaded.
    Q_INVOKABLE void appear();
    // Presses the footer button of that action when it is shown and enabled.
    Q_INVOKABLE void trigger(const QString& action);
    // Return and Escape: press the screen's default or cancel button. False
    // when the screen has none that may be pressed.
    Q_INVOKABLE bool activateDefault();
    Q_INVOKABLE bool activateCancel();
    // The confirm screen's checkbox.
    Q_INVOKABLE void setMovesData(bool moves);
    // The fix of a row still listed in the Login Items.
    Q_INVOKABLE void openLoginItems();

signals:
    void storeChanged();
    void presentationChanged();
    void screenChanged();

private:
    void followPresentation();
    void connectModel();
    void refresh();
    std::vector<FactRow> currentRows() const;
    std::pair<std::vector<SheetButton>, std::vector<SheetButton>> currentButtons() const;
    bool isReviewingOrCleaning() const;
    // The live services unless a test gave its own.
    SheetServices& services();
    void quit(bool openingFullDiskAccess, bool revealingApp);
    void closeSheet();

    QPointer<KestroStore> store_;
    std::shared_ptr<SheetServices> services_;
    std::shared_ptr<SelfUninstaller> model_;
    bool hadFullDiskAccess_ = false;
    // Full Disk Access was held and the system has its list to open.
    bool remindsOfAccessList_ = false;
    std::vector<QMetaObject::Connection> storeConnections_;
    std::vector<QMetaObject::Connection> modelConnections_;
    FactRowListModel rows_;
    SheetButtonListModel leadingButtons_;
    SheetButtonListModel trailingButtons_;
};

}  // namespace SelfUninstallView
}  // namespace vantorel
