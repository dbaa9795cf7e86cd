#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "Views/Window/PageHeaderActions.h"
#include "Views/Kit/PublicationFollower.h"

namespace vantorel::window {

// The page header's buttons for the page of `tab`: both actions as the
// label draws them, whether the bar and "Look deeper" show, the presses, and
// the confirmation that precedes a safe clean from the overview.
class PageHeaderActionBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantorel::KestroStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString tab READ tabKey WRITE setTabKey NOTIFY tabChanged)
    Q_PROPERTY(bool showsBar READ showsBar NOTIFY actionsChanged)
    Q_PROPERTY(bool showsLookDeeper READ showsLookDeeper NOTIFY actionsChanged)
    // {title, systemImage, isBusy, isCleaning, hasSuffix, suffixBytes,
    //  suffixText, selectedCount, isDisabled, help, accessibilityTitle}
    Q_PROPERTY(QVariantMap secondary READ secondary NOTIFY actionsChanged)
    Q_PROPERTY(QVariantMap primary READ primary NOTIFY actionsChanged)
    Q_PROPERTY(bool isConfirmingSafeClean READ isConfirmingSafeClean WRITE setIsConfirmingSafeClean NOTIFY
                   isConfirmingSafeCleanChanged)

public:
    explicit PageHeaderActionBarModel(QObject* parent = nullptr);

    KestroStore* store() const { return store_; }
    void setStore(KestroStore* store);
    QString tabKey() const { return window::tabKey(tab_); }
    void setTabKey(const QString& key);
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    // The uninstaller screen's selections, which decide its actions; until a
    // screen hands its own over (and after a null), an empty one.
    void setUninstallerSelection(std::shared_ptr<UninstallerSelection> selection);

    PageHeaderActions actions() const;
    bool showsBar() const { return actions().showsBar(); }
    bool showsLookDeeper() const;
    QVariantMap secondary() const;
    QVariantMap primary() const;
    // Only on the overview: leaving it closes the confirmation for good.
    bool isConfirmingSafeClean() const { return isConfirmingSafeClean_ && tab_ == Tab::overview; }
    void setIsConfirmingSafeClean(bool confirming);

    Q_INVOKABLE void pressSecondary();
    Q_INVOKABLE void pressPrimary();
    // Ctrl+R: the secondary button, when the bar shows and it is enabled.
    Q_INVOKABLE bool pressSecondaryShortcut();
    Q_INVOKABLE void cancelSafeClean() { setIsConfirmingSafeClean(false); }
    Q_INVOKABLE void confirmSafeClean(bool reduceMotion);
    Q_INVOKABLE void reviewCategory(const QString& category);

signals:
    void storeChanged();
    void tabChanged();
    void actionsChanged();
    void isConfirmingSafeCleanChanged();

private:
    void press(const std::optional<PageHeaderAction>& action);

    QPointer<KestroStore> store_;
    Tab tab_ = Tab::overview;
    std::shared_ptr<UninstallerSelection> uninstaller_;
    bool isConfirmingSafeClean_ = false;
    kit::PublicationFollower refresh_;
};

}  // namespace vantorel::window
