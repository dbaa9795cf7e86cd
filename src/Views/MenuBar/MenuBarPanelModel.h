#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Clock.h"
#include "Utilities/State/AppTimers.h"

namespace vantorel {

class MenuBarModel;

namespace menubar {

// What the tray panel shows of the menu-bar model: the status line of each
// state, its figures, the bar, the elapsed-time text and the cycling phrase
// (both kept alive by timers only while the panel is shown), and the rows'
// enabled states and actions. The panel tells it when it shows and hides;
// each showing is one opening of the menu for the model.
class MenuBarPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    // The panel is on screen.
    Q_PROPERTY(bool panelShown READ panelShown WRITE setPanelShown NOTIFY panelShownChanged)
    // "checking", "clear", "ready", "cleaning" or "cleaned".
    Q_PROPERTY(QString state READ state NOTIFY statusChanged)
    // "You're all clear", "Cleaning…", "Moved 2 MB to trash"; empty for
    // checking and ready.
    Q_PROPERTY(QString title READ title NOTIFY statusChanged)
    // ready: the size to clean, followed by `figureSuffix`.
    Q_PROPERTY(QString figure READ figure NOTIFY statusChanged)
    Q_PROPERTY(QString figureSuffix READ figureSuffix CONSTANT)
    // cleaning: "Moved 1 MB of 3 MB to trash".
    Q_PROPERTY(QString progressText READ progressText NOTIFY statusChanged)
    Q_PROPERTY(double barFraction READ barFraction NOTIFY statusChanged)
    Q_PROPERTY(bool showsAgo READ showsAgo NOTIFY statusChanged)
    Q_PROPERTY(QString agoText READ agoText NOTIFY agoChanged)
    Q_PROPERTY(QString phrase READ phrase NOTIFY phraseChanged)
    Q_PROPERTY(int phraseIndex READ phraseIndex NOTIFY phraseChanged)
    Q_PROPERTY(double statusOpacity READ statusOpacity NOTIFY statusChanged)
    // The status as one plain line, for the context menu.
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(bool canClean READ canClean NOTIFY statusChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY statusChanged)
    Q_PROPERTY(bool animatesStateChange READ animatesStateChange NOTIFY statusChanged)
    // The tray icon: the application's tray image where it can be read,
    // else the paintbrush symbol drawn from the symbol font.
    Q_PROPERTY(QUrl trayIconSource READ trayIconSource CONSTANT)

public:
    struct Parts {
        std::shared_ptr<AppTimers> timers;
        std::shared_ptr<const Clock> clock;
        // The first phrase of a fresh checking line, 0 to 7.
        std::function<int()> randomPhrase;
        // "Open Brisklet" and "Quit".
        std::function<void()> revealWindow;
        std::function<void()> requestTermination;
    };
    static Parts liveParts();

    static constexpr std::chrono::milliseconds agoTick{1000};
    static constexpr std::chrono::milliseconds phraseTick{1600};
    // How long a loss of activation must last before the panel closes: the
    // window manager may take activation away and give it back while the
    // panel settles after opening.
    static constexpr std::chrono::milliseconds deactivationSettle{80};
    // How long after closing on a loss of activation a click on the icon
    // is taken for the click that took the activation away.
    static constexpr std::chrono::milliseconds reopenGuard{400};

    explicit MenuBarPanelModel(QObject* parent = nullptr);
    MenuBarPanelModel(Parts parts, QObject* parent = nullptr);
    ~MenuBarPanelModel() override;

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(MenuBarModel* model);
    bool panelShown() const { return panelShown_; }
    void setPanelShown(bool shown);

    QString state() const;
    QString title() const;
    QString figure() const;
    static QString figureSuffix();
    static QUrl trayIconSource();
    QString progressText() const;
    double barFraction() const;
    // cleaned ÷ total within 0...1; an empty total draws an empty bar.
    static double barFractionOf(double cleaned, double total);
    bool showsAgo() const;
    QString agoText() const;
    QString phrase() const;
    int phraseIndex() const { return phraseIndex_; }
    double statusOpacity() const;
    QString statusLine() const;
    bool canClean() const;
    bool canScan() const;
    bool animatesStateChange() const;
    // Whether a timer of the panel is armed.
    bool isTicking() const { return agoTimer_ != nullptr || phraseTimer_ != nullptr; }

    // Where the panel's top-left corner goes: under (or, low on the screen,
    // over) the icon when the tray reports its geometry, else at the
    // pointer, kept inside the screen's available area.
    static QPointF placement(const QRectF& icon, const QPointF& pointer, const QSizeF& panel, const QRectF& available);
    // The same for the pointer and screen of this moment.
    Q_INVOKABLE QPointF placementNow(const QRectF& icon, const QSizeF& panel) const;

    // A click on the tray icon, with whether the panel window is visible
    // this moment (its showing may not have reached `panelShown` yet): a
    // shown panel is asked to hide; a hidden one should open (true) unless
    // it has just closed because this very click took its activation away.
    Q_INVOKABLE bool iconClicked(bool panelVisible);
    // The panel window gained or lost activation. A loss that lasts, after
    // the panel has been active in this showing, closes it.
    Q_INVOKABLE void panelActivationChanged(bool active);

    Q_INVOKABLE void clean();
    Q_INVOKABLE void scan();
    // "Open Brisklet": the window comes forward and the panel hides.
    Q_INVOKABLE void openWindow();
    // "Quit": the panel hides; during a cleanup the window asks first.
    Q_INVOKABLE void quit();

signals:
    void modelChanged();
    void panelShownChanged();
    void statusChanged();
    void agoChanged();
    void phraseChanged();
    void statusLineChanged();
    // The panel should close.
    void hideRequested();

private:
    void modelStateChanged();
    void followTimers();
    void armAgo();
    void armPhrase();
    void stopTimers();
    void settleDeactivation();

    Parts parts_;
    QPointer<MenuBarModel> model_;
    QMetaObject::Connection stateConnection_;
    bool panelShown_ = false;
    QString shownState_;
    int phraseIndex_ = 0;
    Date now_{};
    AppTimerHandle agoTimer_;
    AppTimerHandle phraseTimer_;
    bool panelActive_ = false;
    bool activeThisShowing_ = false;
    AppTimerHandle deactivationTimer_;
    AppTimerHandle reopenGuardTimer_;
};

}  // namespace menubar
}  // namespace vantorel
