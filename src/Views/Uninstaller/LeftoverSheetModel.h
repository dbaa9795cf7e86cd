#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "Models/UninstallPlans.h"
#include "Services/Store/KestroStore.h"

namespace vantorel::Uninstaller {

// The two reviews of leftovers of apps that are gone: those ticked in the
// Leftovers section, and those of one app the user trashed elsewhere. The
// sheet ticks its own copy of the store's plan, taken anew when the plan's
// identity changes, and hands it back through the store's cancel and
// confirm operations, each of which clears the plan and so closes it.
class LeftoverSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY storeChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY planChanged)
    Q_PROPERTY(QString title READ title NOTIFY planChanged)
    Q_PROPERTY(QString intro READ intro NOTIFY planChanged)
    // The removed app's bundle in the Trash, when there is one.
    Q_PROPERTY(QString trashedBundlePath READ trashedBundlePath NOTIFY planChanged)
    // One map per row: title, location, symbol, sizeText, evidenceNote, isSelected.
    Q_PROPERTY(QVariantList items READ items NOTIFY planChanged)
    Q_PROPERTY(QString sizeLine READ sizeLine NOTIFY planChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY storeChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY planChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY planChanged)
    Q_PROPERTY(int minimumHeight READ minimumHeight NOTIFY storeChanged)
    Q_PROPERTY(int listMinimumHeight READ listMinimumHeight NOTIFY storeChanged)

public:
    enum class Kind { Orphans, RemovedApp };
    Q_ENUM(Kind)

    explicit LeftoverSheetModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    // Plans shown without a store (previews and tests).
    void show(std::optional<OrphanCleanupPlan> plan);
    void show(std::optional<RemovedAppLeftoverPlan> plan);

    bool hasPlan() const;
    const std::optional<OrphanCleanupPlan>& orphanPlan() const { return orphans_; }
    const std::optional<RemovedAppLeftoverPlan>& removedAppPlan() const { return removed_; }
    QString title() const;
    QString intro() const;
    QString trashedBundlePath() const;
    QVariantList items() const;
    QString sizeLine() const;
    QString cancelTitle() const;
    QString confirmTitle() const;
    int selectedCount() const;
    int minimumHeight() const { return kind_ == Kind::Orphans ? 520 : 460; }
    int listMinimumHeight() const { return kind_ == Kind::Orphans ? 260 : 220; }

    Q_INVOKABLE void toggleItem(int item);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void confirm();

signals:
    void storeChanged();
    void planChanged();
    // What the confirm button handed back, for hosts without a store.
    void orphansConfirmed(const vantorel::OrphanCleanupPlan& plan);
    void removedAppConfirmed(const vantorel::RemovedAppLeftoverPlan& plan);

private:
    void takePlan();
    const std::vector<UninstallItem>* shownItems() const;

    QPointer<KestroStore> store_;
    QMetaObject::Connection connection_;
    Kind kind_ = Kind::Orphans;
    std::optional<OrphanCleanupPlan> orphans_;
    std::optional<RemovedAppLeftoverPlan> removed_;
};

}  // namespace vantorel::Uninstaller
