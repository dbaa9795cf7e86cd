/*
 * Looks up text styles by name and derives variants by changing a copy of the font. Text can also
 * be split into figure and other runs, given to QML as HTML or as a list.
 */
#include "Views/Kit/AppStyle.h"

namespace vantorel::kit {

using namespace vantorel::theme;

QFont AppStyle::font(const QString& name) const {
    // The fallback is evaluated and dereferenced on every call, even when the name is found, so
    // the `body` style must exist.
    return theme::font(textStyle(name.toStdString()).value_or(*textStyle("body")));
}

QFont AppStyle::weight(const QFont& font, int weight) const {
    QFont copy = font;
    copy.setWeight(QFont::Weight(weight));
    return copy;
}

QFont AppStyle::numbers(const QFont& font) const {
    QFont copy = font;
    copy.setFamily(fontFamily(FontDesign::rounded));
    return copy;
}

QFont AppStyle::monospaced(const QFont& font) const {
    QFont copy = font;
    copy.setFamily(fontFamily(FontDesign::monospaced));
    return copy;
}

QString AppStyle::figuresHtml(const QString& text) const {
    const QString family = fontFamily(FontDesign::rounded).toHtmlEscaped();
    // pre-wrap keeps the text's own spaces, which rich text would collapse.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const FigureRun& run : theme::figureRuns(text)) {
        const QString escaped = run.text.toHtmlEscaped();
        // The two-argument `arg` fills both places in one pass, so a "%1" inside the text itself
        // is not replaced.
        html +=
            run.isFigure ? QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(family, escaped) : escaped;
    }
    return html + QStringLiteral("</span>");
}

QVariantList AppStyle::figureRuns(const QString& text) const {
    QVariantList runs;
    for (const FigureRun& run : theme::figureRuns(text)) {
        runs << QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("isFigure"), run.isFigure}};
    }
    return runs;
}

}  // namespace vantorel::kit
