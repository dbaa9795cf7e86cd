#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "Services/DiskSummary/State/DiskSummaryStore.h"
#include "Views/Overview/OverviewModelsRowRules.h"

namespace vantorel::overview {

// The System Data card's row for the on-device models: the detail line,
// the trailing controls, the info popover's breakdown and the confirmation
// over a plan fixed when Remove was pressed. While on screen it refreshes
// the other accounts once and polls for arriving models as long as the
// store awaits them. Shown only while the store finds the models relevant,
// which they never are where the system does not support them.
class OverviewModelsRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the overview view model")
    Q_PROPERTY(bool isShown READ isShown NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // "cancel", "stop", "working" or "idle".
    Q_PROPERTY(QString controlKind READ controlKind NOTIFY changed)
    Q_PROPERTY(QString stopTitle READ stopTitle NOTIFY changed)
    Q_PROPERTY(bool stopEnabled READ stopEnabled NOTIFY changed)
    Q_PROPERTY(bool showsDownloadAgain READ showsDownloadAgain NOTIFY changed)
    Q_PROPERTY(bool showsRemove READ showsRemove NOTIFY changed)
    // The info popover's breakdown, of the store's reading: [{label, value}].
    Q_PROPERTY(QVariantList breakdown READ breakdownList NOTIFY changed)
    Q_PROPERTY(QString info READ info CONSTANT)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY changed)
    Q_PROPERTY(QString planSizeLine READ planSizeLine NOTIFY changed)
    Q_PROPERTY(QString planAccountsLine READ planAccountsLine NOTIFY changed)
    Q_PROPERTY(QVariantList planBreakdown READ planBreakdownList NOTIFY changed)
    Q_PROPERTY(QStringList consequences READ consequences CONSTANT)

public:
    // Sleeps `seconds`; returns early once `interrupted` reads true.
    using Sleep = std::function<QCoro::Task<>(double seconds, std::shared_ptr<bool> interrupted)>;

    explicit OverviewModelsRowModel(QObject* parent = nullptr);
    ~OverviewModelsRowModel() override;

    void setStore(AppleIntelligenceModelStore* store);
    AppleIntelligenceModelStore* store() const { return store_; }
    void setDiskStore(DiskSummaryStore* store) { diskStore_ = store; }
    void setSleep(Sleep sleep) { sleep_ = std::move(sleep); }

    bool isShown() const { return store_ && store_->isRelevant(); }
    ModelsRowState state() const;
    QString detail() const;
    ModelsRowControls controls() const;
    QString controlKind() const;
    QString stopTitle() const { return controls().stopTitle; }
    bool stopEnabled() const { return controls().stopEnabled; }
    bool showsDownloadAgain() const { return controls().showsDownloadAgain; }
    bool showsRemove() const { return controls().showsRemove; }
    QVariantList breakdownList() const;
    static QString info() { return ModelsRowRules::info(); }
    bool hasPlan() const { return plan_.has_value(); }
    const std::optional<ModelsRemovalPlan>& plan() const { return plan_; }
    QString planSizeLine() const { return plan_ ? plan_->sizeLine() : QString(); }
    QString planAccountsLine() const { return plan_ ? plan_->accountsLine() : QString(); }
    QVariantList planBreakdownList() const;
    static QStringList consequences();
    // Arrival polls started so far (each change of the interval starts one).
    int pollsStarted() const { return pollsStarted_; }

    // The row came on screen: the accounts are refreshed once and the
    // arrival poll follows the store. It stops when the row leaves.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void cancelWaiting();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void downloadAgain();
    // "Remove": the confirmation opens over what the store holds now.
    Q_INVOKABLE void beginRemoval();
    Q_INVOKABLE void cancelRemoval();
    // "Remove Models": exactly the plan's sets, then the disk figures.
    Q_INVOKABLE void confirmRemoval();

signals:
    void changed();

private:
    void storeChanged();
    void restartPoll();
    void stopPoll();

    QPointer<AppleIntelligenceModelStore> store_;
    QPointer<DiskSummaryStore> diskStore_;
    std::vector<QMetaObject::Connection> storeConnections_;
    std::optional<ModelsRemovalPlan> plan_;
    Sleep sleep_;
    bool onScreen_ = false;
    std::optional<double> pollInterval_;
    std::shared_ptr<bool> pollInterrupted_;
    int pollsStarted_ = 0;
};

}  // namespace vantorel::overview
