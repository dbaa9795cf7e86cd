#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "Models/UninstallPlans.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::Uninstaller {

// The uninstall review over the store's plan: the sheet edits its own copy
// (taken anew when the plan's identity changes) and hands it back through
// the store's cancel, confirm and open-uninstaller operations, each of
// which clears the plan and so closes the sheet.
class UninstallReviewSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY planChanged)
    Q_PROPERTY(QString title READ title NOTIFY planChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY planChanged)
    // One map per app: name, bundlePath, notes, sizeText, headerState
    // (0 none, 1 mixed, 2 all) and items (maps of one row each).
    Q_PROPERTY(QVariantList apps READ apps NOTIFY planChanged)
    // One map per partial suite: text, openTitle, hasUninstaller.
    Q_PROPERTY(QVariantList partialSuites READ partialSuites NOTIFY planChanged)
    Q_PROPERTY(QString sizeLine READ sizeLine NOTIFY planChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY planChanged)
    Q_PROPERTY(QString secondaryTitle READ secondaryTitle NOTIFY planChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY planChanged)

public:
    explicit UninstallReviewSheetModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    // A plan shown without a store (previews and tests).
    void show(std::optional<UninstallPlan> plan);

    bool hasPlan() const { return plan_.has_value(); }
    const std::optional<UninstallPlan>& plan() const { return plan_; }
    QString title() const;
    QString intro() const;
    QVariantList apps() const;
    QVariantList partialSuites() const;
    QString sizeLine() const;
    int selectedCount() const;
    QString secondaryTitle() const;
    QString primaryTitle() const;

    Q_INVOKABLE void toggleHeader(int app);
    Q_INVOKABLE void toggleItem(int app, int item);
    Q_INVOKABLE void cancel();
    // The plain footer's confirm and "Remove with Homebrew" go through
    // Homebrew where they can; "Move All to Trash" never does.
    Q_INVOKABLE void confirm(bool throughHomebrew);
    Q_INVOKABLE void openUninstaller(int suite);

signals:
    void storeChanged();
    void planChanged();
    // What a button handed back, for hosts without a store.
    void confirmed(const vantorel::UninstallPlan& plan);

private:
    void takePlan();

    QPointer<KestroStore> store_;
    QMetaObject::Connection connection_;
    std::optional<UninstallPlan> plan_;
};

}  // namespace vantorel::Uninstaller
