/*
 * Forwards the font family and the glyph lookups to the theme's symbol catalogue.
 */
#include "Views/Kit/Symbols.h"

#include "Theme/SymbolCatalog.h"

namespace vantorel::kit {

QString Symbols::fontFamily() const {
    return theme::SymbolCatalog::fontFamily();
}

QString Symbols::glyph(const QString& name) const {
    return theme::SymbolCatalog::glyph(name.toStdString());
}

}  // namespace vantorel::kit
