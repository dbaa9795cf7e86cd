#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "Theme/DesktopSettings.h"
#include "Theme/Palette.h"

namespace vantorel::theme {

// Which appearance the interface draws and whether it animates. The mode is
// the user's choice ("light", "dark" or "system"); under "system" the desktop's
// colour-scheme preference decides, light when it states none. Motion is
// reduced when the desktop turns its animations off; where the desktop does
// not say, the application's own setting decides.
class Appearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY isDarkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(
        bool reduceMotionSetting READ reduceMotionSetting WRITE setReduceMotionSetting NOTIFY reduceMotionChanged)

public:
    // `desktop` may be null: then the desktop has no preference to offer.
    explicit Appearance(std::unique_ptr<DesktopSettings> desktop, QObject* parent = nullptr);
    ~Appearance() override;

    // The process's appearance, asking the desktop through its settings
    // portal; under a test host the desktop is not asked.
    static Appearance& shared();

    QString mode() const { return mode_; }
    // Unknown modes count as "system".
    void setMode(const QString& mode);

    bool isDark() const { return isDark_; }
    ColorScheme colorScheme() const { return isDark_ ? ColorScheme::dark : ColorScheme::light; }

    bool reduceMotion() const { return reduceMotion_; }
    bool reduceMotionSetting() const { return reduceMotionSetting_; }
    void setReduceMotionSetting(bool reduce);

    // Asks the desktop again (after it reported a change).
    void refreshFromDesktop();

signals:
    void modeChanged();
    void isDarkChanged();
    void reduceMotionChanged();

private:
    void update();

    std::unique_ptr<DesktopSettings> desktop_;
    QString mode_ = QStringLiteral("system");
    std::optional<bool> desktopPrefersDark_;
    std::optional<bool> desktopAnimates_;
    bool reduceMotionSetting_ = false;
    bool isDark_ = false;
    bool reduceMotion_ = false;
};

}  // namespace vantorel::theme
