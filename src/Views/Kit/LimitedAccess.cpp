/*
 * Supplies the symbol, title and message of a locked screen: the feature number picks a row of a
 * constant table, and the title and message are then looked up in the localisation.
 */
#include "Views/Kit/LimitedAccess.h"

#include <array>

#include "Utilities/Localization.h"

namespace vantorel::kit {

namespace {

// Rows follow LockedFeature::Value. The English titles and messages double as localisation keys,
// so rewording one here means changing its key in the translations as well.
constexpr std::array<LockedFeature::Text, 2> kTexts{{
    {"doc.viewfinder", "Large Files needs a look inside your folders",
     "Big files tend to live in Downloads, Documents and Desktop, and macOS keeps those locked until you say "
     "Brisklet can look. Brisklet only ever shows them to you. It never cleans them on its own."},
    {"shippingbox", "The uninstaller needs full access",
     "Apps leave settings and caches in folders macOS keeps locked. Without access, Brisklet would remove the app "
     "and leave all of that behind, so it waits until it can do the whole job."},
}};

QString localizedText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

}  // namespace

const LockedFeature::Text& LockedFeature::text(int feature) {
    // Only Uninstaller picks row 1; other numbers, such as -1 or 7, give row 0, so the index stays
    // within the table.
    return kTexts[feature == Uninstaller ? 1 : 0];
}

QString LimitedAccess::symbol(int feature) const {
    // The symbol is an identifier, so it skips the localisation.
    const auto name = LockedFeature::text(feature).symbol;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString LimitedAccess::title(int feature) const {
    return localizedText(LockedFeature::text(feature).title);
}

QString LimitedAccess::message(int feature) const {
    return localizedText(LockedFeature::text(feature).message);
}

}  // namespace vantorel::kit
