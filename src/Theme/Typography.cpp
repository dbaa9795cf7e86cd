/*
 * Keeps the fixed table of named text styles and turns a style into a QFont, and separately cuts a
 * sentence into figure and plain runs. A style found by name goes to font, which asks fontFamily
 * for the family behind its design and then applies size and weight. The family comes from Qt at
 * run time, so font and fontFamily belong after the QGuiApplication has been set up, while the
 * table itself is constant.
 */
#include "Theme/Typography.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace vantorel::theme {
namespace {

constexpr TextStyle system(double size, QFont::Weight weight) {
    return {FontDesign::standard, size, weight};
}

constexpr std::array kStyles = std::to_array<NamedTextStyle>({
    {"display", {FontDesign::rounded, 56, QFont::Bold}},
    {"displaySmall", {FontDesign::rounded, 36, QFont::Bold}},
    {"title", system(26, QFont::DemiBold)},
    {"pageTitle", system(20, QFont::DemiBold)},
    {"sectionTitle", system(15, QFont::DemiBold)},
    {"headline", system(14, QFont::DemiBold)},
    {"body", system(13, QFont::Normal)},
    {"rowTitle", system(13, QFont::Medium)},
    {"callout", system(13, QFont::Normal)},
    {"metadata", system(12, QFont::Normal)},
    {"metadataEmphasis", system(12, QFont::Medium)},
    {"micro", system(11, QFont::DemiBold)},
    {"iconLabel", system(8, QFont::DemiBold)},
});

// Rounded families Debian ships, most fitting first; without any of them the
// figures keep the default family.
constexpr std::array<const char*, 4> kRoundedFamilies{"Nunito", "Quicksand", "Varela Round", "Comfortaa"};

QString roundedFamily() {
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kRoundedFamilies) {
        if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) return QString::fromLatin1(family);
    }
    // The standard branch of fontFamily never comes back here, so the static in its rounded branch
    // is not entered again while it is being initialised.
    return fontFamily(FontDesign::standard);
}

}  // namespace

std::span<const NamedTextStyle> textStyles() {
    return kStyles;
}

std::optional<TextStyle> textStyle(std::string_view name) {
    auto it = std::ranges::find(kStyles, name, &NamedTextStyle::name);
    // Names match exactly, case included: "body" is found, "Body" gives none.
    if (it == kStyles.end()) return std::nullopt;
    return it->style;
}

QString fontFamily(FontDesign design) {
    switch (design) {
    case FontDesign::standard:
        return QGuiApplication::font().family();
    case FontDesign::rounded: {
        // Searched on the first call and kept until the process ends, so a rounded family
        // installed later is not picked up. The standard design asks the application on each call
        // instead.
        static const QString family = roundedFamily();
        return family;
    }
    case FontDesign::monospaced:
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }
    return {};
}

QFont font(const TextStyle& style) {
    QFont result(fontFamily(style.design));
    // The cast truncates, so adding 0.5 rounds to the nearest pixel: 12.4 becomes 12 and 12.5
    // becomes 13.
    result.setPixelSize(int(style.size + 0.5));
    result.setWeight(style.weight);
    return result;
}

std::vector<FigureRun> figureRuns(const QString& text) {
    // Digits with single dots or commas between them, then at most one space
    // and a byte unit or a percent sign. Unit letters are upper case only.
    static const QRegularExpression figure(QStringLiteral(R"([0-9](?:[.,]?[0-9])*(?:\s?(?:[KMGT]?B|%))?)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    std::vector<FigureRun> runs;
    qsizetype end = 0;
    // "Freed 1.5 GB of 20%" gives "Freed ", the figure "1.5 GB", " of " and the figure "20%";
    // `end` then equals the text's length and no tail is added.
    for (auto it = figure.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        if (match.capturedStart() > end) runs.push_back({text.mid(end, match.capturedStart() - end), false});
        runs.push_back({match.captured(), true});
        end = match.capturedEnd();
    }
    // An empty text meets only the second condition and gives one empty plain run, so callers get
    // at least one run back.
    if (end < text.size() || runs.empty()) runs.push_back({text.mid(end), false});
    return runs;
}

}  // namespace vantorel::theme
