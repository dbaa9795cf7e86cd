#pragma once

#include <QString>
#include <optional>

#include "Services/TrashStore/State/TrashStore.h"

namespace vantorel::window {

// The sentence of the sidebar's Trash card.
struct TrashSentence {
    enum class Kind { measuring, unavailable, empty, size };
    Kind kind = Kind::measuring;
    QString sizeText;  // the formatted size, for `size` only
    QString text;      // what follows the indicator or the size, or the whole sentence
    QString spoken;

    bool operator==(const TrashSentence&) const = default;
};

TrashSentence trashSentence(TrashStore::Access access, qint64 trashBytes);

// The header button label's rules.
namespace MorphingLabel {

// What a label does with a newly reported natural width: nothing (no
// width), take it at once (the first width, and any wider one, which must
// never clip its text), or glide down to it.
struct WidthChange {
    std::optional<double> width;
    bool animated = false;
    bool operator==(const WidthChange&) const = default;
};
WidthChange nextWidth(std::optional<double> current, double reported, bool reduceMotion);

// What accessibility reads: the title, then the selected size, or the
// selected count when there is no size.
QString accessibilityTitle(const QString& localizedTitle, std::optional<qint64> suffixBytes, int selectedCount);

}  // namespace MorphingLabel

}  // namespace vantorel::window
