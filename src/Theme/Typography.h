#pragma once

#include <QFont>
#include <QString>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantorel::theme {

enum class FontDesign { standard, rounded, monospaced };

// One text style of the interface. Sizes are in points, which the views draw
// as logical pixels.
struct TextStyle {
    FontDesign design = FontDesign::standard;
    double size = 13;
    QFont::Weight weight = QFont::Normal;

    TextStyle withWeight(QFont::Weight newWeight) const { return {design, size, newWeight}; }
    TextStyle monospaced() const { return {FontDesign::monospaced, size, weight}; }
    // Figures are set in the rounded design at the style's size and weight.
    TextStyle numbers() const { return {FontDesign::rounded, size, weight}; }
    bool operator==(const TextStyle&) const = default;
};

struct NamedTextStyle {
    std::string_view name;
    TextStyle style;
};

// Every text style the screens name ("display", "body", "metadata", ...).
std::span<const NamedTextStyle> textStyles();
std::optional<TextStyle> textStyle(std::string_view name);

// The font family drawn for a design on this machine: the application's
// default family, the first installed rounded family, or the fixed-pitch one.
QString fontFamily(FontDesign design);
QFont font(const TextStyle& style);

// A run of a sentence: figures (numbers with an optional byte unit or percent
// sign) are drawn in the rounded design, the rest in the style's own.
struct FigureRun {
    QString text;
    bool isFigure = false;
    bool operator==(const FigureRun&) const = default;
};

// Splits `text` into alternating plain and figure runs, left to right; a text
// without figures is one plain run. Empty runs are left out.
std::vector<FigureRun> figureRuns(const QString& text);

// Corner radius of an icon tile of the given size.
constexpr double iconTileCornerRadius(double size) {
    return 0.26 * size;
}

}  // namespace vantorel::theme
