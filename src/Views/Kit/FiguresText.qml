import QtQuick
import Vantorel

// A sentence whose figures ("12.5 GB", "45%") are set in the rounded design
// of its style; the rest keeps the style's own design. The text is shown as
// given, without a localisation lookup.
Text {
    property string figures
    property font style: AppStyle.body

    font: style
    textFormat: Text.RichText
    text: AppStyle.figuresHtml(figures)
}
