/*
 * Checks the symbol catalog against two outside sources: the names written in the QML sources and
 * the characters the installed icon font can draw. A helper scans the QML tree with a regular
 * expression and hands the first test a map from name to file, while the other tests ask the
 * catalog directly. The directory is fixed at compile time by VANTOREL_VIEWS_DIR, and the font
 * test stops early when the catalog has no font family to offer.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QRawFont>
#include <QRegularExpression>

#include <map>
#include <set>
#include <string>

#include "Theme/SymbolCatalog.h"

namespace vantorel::theme {
namespace {

// Symbol names written in the interface's QML: values of `systemImage`,
// `symbol` and `symbolName` properties and arguments of Symbols.glyph.
std::map<std::string, std::string> symbolNamesInQml() {
    // The capture group is the quoted text, so a name is found when a string literal directly
    // follows the colon or the parenthesis. A name chosen by an expression, as in `symbol: on ?
    // "a" : "b"`, is not seen.
    static const QRegularExpression use(
        QStringLiteral(R"re((?:\b(?:systemImage|symbol|symbolName)\s*:\s*|Symbols\.glyph\(\s*)"([^"]*)")re"));
    std::map<std::string, std::string> names;  // name -> file that uses it
    QDirIterator files(QStringLiteral(VANTOREL_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = use.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            // emplace keeps the first entry, so a name used in several files is reported with the
            // first file read.
            if (!name.isEmpty()) names.emplace(name.toStdString(), file.fileName().toStdString());
        }
    }
    return names;
}

TEST(SymbolCatalog, EverySymbolTheInterfaceNamesHasAGlyph) {
    const auto names = symbolNamesInQml();
    // With a wrong or empty directory the loop below would check nothing and still pass.
    ASSERT_FALSE(names.empty()) << "no symbol names found under " << VANTOREL_VIEWS_DIR;
    EXPECT_TRUE(names.contains("bolt.fill"));
    for (const auto& [name, file] : names) EXPECT_TRUE(SymbolCatalog::codepoint(name)) << name << " in " << file;
}

TEST(SymbolCatalog, NamesAreUniqueAndEveryGlyphIsInTheFont) {
    std::set<std::string_view> seen;
    for (const auto& entry : SymbolCatalog::entries()) EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;

    const QString family = SymbolCatalog::fontFamily();
    ASSERT_FALSE(family.isEmpty()) << "the icon font is installed by scripts/bootstrap";
    QFont font(family);
    font.setPixelSize(24);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    for (const auto& entry : SymbolCatalog::entries()) {
        EXPECT_TRUE(raw.supportsCharacter(uint(entry.codepoint))) << entry.name;
    }
}

TEST(SymbolCatalog, UnknownNamesShowAVisibleFallbackGlyph) {
    const QString fallback = SymbolCatalog::glyph("no.such.symbol");
    EXPECT_FALSE(fallback.isEmpty());
    EXPECT_NE(fallback, SymbolCatalog::glyph("checkmark"));
    EXPECT_NE(SymbolCatalog::glyph("trash"), SymbolCatalog::glyph("checkmark"));
}

}  // namespace
}  // namespace vantorel::theme
