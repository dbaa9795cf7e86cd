#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Services/SystemModels/State/SettingsGuidePanel.h"

namespace vantorel::settings {

// What the guide panel says for each guide.
struct SettingsGuideTexts {
    QString title;
    QStringList steps;
};
SettingsGuideTexts settingsGuideTexts(SettingsGuidePanel::Guide guide);

// A screen as the panel places itself on it, in the desktop's top-left
// coordinates: its whole frame and the part windows may use.
struct SettingsGuideScreen {
    QRect frame;
    QRect visibleFrame;
};

// Where the panel of `panel` size stands beside the system settings window
// `settings`: 16 points right of it with the tops aligned, else left of it,
// else 16 points below it, its top kept within the visible frame of the
// first screen the window touches (else the primary one). Without that
// window it sits 16 points in from the top-right corner of the primary
// screen. None when there is no screen at all. `primary` indexes `screens`.
std::optional<QPoint> settingsGuideOrigin(QSize panel, const std::optional<QRect>& settings,
                                          const std::vector<SettingsGuideScreen>& screens, int primary);

}  // namespace vantorel::settings
