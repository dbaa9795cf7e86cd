/*
 * Finds the picture for a result row and keeps it in memory. A row key is looked up first; on a
 * miss the finding is mapped to a slug, whose glyph comes from a font mark or a badge drawn here.
 * Findings that carry a definition key go on to an installed application's icon, turned grey, and
 * last to a symbol name, while project groups go from glyphs straight to a folder symbol. Disk and
 * icon lookups go through the probes, and the glyph, row and application caches are cleared
 * together. Images are made at 56 pixels for 28 points.
 */
#include "Views/Kit/BrandIconService.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

#include "Models/CacheKind.h"
#include "Platform/AppBundles.h"
#include "Platform/PlatformRoots.h"
#include "Platform/ProgramLocations.h"
#include "Services/BrandIcons/BrandIconMapping.h"
#include "Services/EntryPoints/State/AppIcons.h"
#include "Services/Verdicts/ExplanationDatabase.h"
#include "Utilities/MemoryCaches.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel::kit {

// ---- Glyph art -------------------------------------------------------------------

namespace BrandGlyphArt {
namespace {

using enum GlyphShape;

// Each brand is told apart by a plain badge of its own: a shape with the
// brand's initials cut out of it. The art is this application's, drawn
// here, so it needs no font, image plug-in or outside artwork; no two
// brands share a shape and initials.
constexpr auto kEntries = std::to_array<std::pair<std::string_view, GlyphDesign>>({
    {"1password", {"1P", circle}},
    {"adobe", {"Ad", roundedSquare}},
    {"affinitydesigner", {"AD", hexagon}},
    {"affinityphoto", {"AP", hexagon}},
    {"alfred", {"Al", circle}},
    {"android", {"An", roundedSquare}},
    {"androidstudio", {"AS", roundedSquare}},
    {"anthropic", {"Cl", speechBubble}},
    {"arc", {"Ar", circle}},
    {"brave", {"Br", shield}},
    {"cursor", {"Cu", roundedSquare}},
    {"datadog", {"Dd", roundedSquare}},
    {"discord", {"Di", speechBubble}},
    {"docker", {"Dk", hexagon}},
    {"dropbox", {"Db", diamond}},
    {"electron", {"El", circle}},
    {"figma", {"Fi", roundedSquare}},
    {"firefox", {"Ff", circle}},
    {"flutter", {"Fl", diamond}},
    {"ghostty", {"Gh", roundedSquare}},
    {"git", {"Git", diamond}},
    {"github", {"GH", circle}},
    {"go", {"Go", roundedSquare}},
    {"googlechrome", {"Ch", circle}},
    {"googledrive", {"Gd", diamond}},
    {"gradle", {"Gr", hexagon}},
    {"grammarly", {"G", circle}},
    {"homebrew", {"Hb", roundedSquare}},
    {"icloud", {"iC", circle}},
    {"insomnia", {"In", circle}},
    {"iterm2", {">_", roundedSquare}},
    {"jetbrains", {"JB", roundedSquare}},
    {"kotlin", {"Kt", diamond}},
    {"linear", {"Li", circle}},
    {"loom", {"Lo", circle}},
    {"nextdotjs", {"N", circle}},
    {"nodedotjs", {"JS", hexagon}},
    {"notion", {"N", roundedSquare}},
    {"ollama", {"Ol", circle}},
    {"openai", {"AI", hexagon}},
    {"openjdk", {"J", roundedSquare}},
    {"opera", {"O", circle}},
    {"perplexity", {"Px", hexagon}},
    {"php", {"PHP", octagon}},
    {"playwright", {"Pw", roundedSquare}},
    {"python", {"Py", roundedSquare}},
    {"raycast", {"Rc", roundedSquare}},
    {"react", {"R", hexagon}},
    {"ruby", {"Rb", diamond}},
    {"ruff", {"Rf", roundedSquare}},
    {"rust", {"Rs", octagon}},
    {"safari", {"Sa", circle}},
    {"scala", {"Sc", roundedSquare}},
    {"sentry", {"Se", hexagon}},
    {"sketch", {"Sk", diamond}},
    {"slack", {"Sl", roundedSquare}},
    {"sourcetree", {"ST", diamond}},
    {"spotify", {"Sp", circle}},
    {"swift", {"Sw", roundedSquare}},
    {"telegram", {"Tg", speechBubble}},
    {"terraform", {"Tf", hexagon}},
    {"tower", {"Tw", roundedSquare}},
    {"turbo", {"Tu", circle}},
    {"unreal", {"U", circle}},
    {"vagrant", {"V", roundedSquare}},
    {"vite", {"Vi", diamond}},
    {"warp", {"Wa", roundedSquare}},
    {"whatsapp", {"Wa", speechBubble}},
    {"xcode", {"Xc", roundedSquare}},
    {"zedindustries", {"Z", roundedSquare}},
    {"zenbrowser", {"Ze", circle}},
    {"zoom", {"Zm", circle}},
});

// A regular polygon with `corners` corners inside `box`, the first corner
// at `startDegrees` (0 points right, angles turn clockwise on screen).
QPainterPath brandGlyphPolygon(const QRectF& box, int corners, double startDegrees) {
    // The radius comes from the width alone, so `box` is expected to be square. With 6 corners
    // from -90 degrees the first corner is straight above the centre and the others follow every
    // 60 degrees.
    QPolygonF polygon;
    const QPointF centre = box.center();
    const double radius = box.width() / 2;
    for (int k = 0; k < corners; ++k) {
        const double angle = qDegreesToRadians(startDegrees + 360.0 * k / corners);
        polygon << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(polygon);
    // `addPolygon` leaves the outline open, so the last edge back to the first corner is added
    // here.
    path.closeSubpath();
    return path;
}

QPainterPath brandGlyphShape(GlyphShape shape, double side) {
    // The margin scales with the badge: at side 56 it is 2.24 on each edge, which leaves a box
    // 51.52 wide.
    const double inset = side * 0.04;
    const QRectF box(inset, inset, side - 2 * inset, side - 2 * inset);
    QPainterPath path;
    switch (shape) {
    case circle:
        path.addEllipse(box);
        break;
    case roundedSquare:
        // A square fills its box more than the other shapes do, and it is inset by a further 4
        // percent. At side 56 it ends up 47.04 wide with a corner radius of 12.32.
        path.addRoundedRect(box.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04), side * 0.22,
                            side * 0.22);
        break;
    case hexagon:
        path = brandGlyphPolygon(box, 6, -90);
        break;
    case octagon:
        // Starting at 22.5 degrees, half of the 45 degree step, puts flat edges at the top, bottom
        // and sides instead of corners.
        path = brandGlyphPolygon(box, 8, 22.5);
        break;
    case diamond:
        path = brandGlyphPolygon(box, 4, -90);
        break;
    // The outline runs clockwise from the top centre. The first two curves draw the right half
    // down to the bottom point, and the last two mirror them on the way back up, so a change to
    // one half needs the same change in the other.
    case shield: {
        const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom(), w = box.width();
        path.moveTo(l + w * 0.5, t);
        path.cubicTo(l + w * 0.7, t + w * 0.1, r - w * 0.05, t + w * 0.1, r - w * 0.05, t + w * 0.12);
        path.cubicTo(r - w * 0.05, t + w * 0.6, l + w * 0.75, b - w * 0.1, l + w * 0.5, b);
        path.cubicTo(l + w * 0.25, b - w * 0.1, l + w * 0.05, t + w * 0.6, l + w * 0.05, t + w * 0.12);
        path.cubicTo(l + w * 0.05, t + w * 0.1, l + w * 0.3, t + w * 0.1, l + w * 0.5, t);
        path.closeSubpath();
        break;
    }
    case speechBubble: {
        // The ellipse takes the upper 86 percent of the box, which leaves room below it for the
        // tip of the tail.
        const QRectF bubble(box.left(), box.top(), box.width(), box.height() * 0.86);
        path.addEllipse(bubble);
        QPainterPath tail;
        tail.moveTo(bubble.left() + bubble.width() * 0.18, bubble.bottom() - bubble.height() * 0.28);
        tail.lineTo(box.left(), box.bottom());
        tail.lineTo(bubble.left() + bubble.width() * 0.42, bubble.bottom() - bubble.height() * 0.06);
        tail.closeSubpath();
        // The tail overlaps the ellipse. A path fills by the odd-even rule by default, so adding
        // the tail as a second subpath would leave the overlap as a hole; `united` merges the two
        // outlines into one.
        path = path.united(tail);
        break;
    }
    }
    return path;
}

// The brands the Font Awesome font draws with their own marks, as that
// font's brand set numbers them; the font is a package of the system.
constexpr auto kFontFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
// `render` asks for a design before it tries the font, so a slug listed here also needs an entry
// in `kEntries` for its mark to be drawn.
constexpr auto kFontMarks = std::to_array<std::pair<std::string_view, char32_t>>({
    {"android", 0xf17b},
    {"dropbox", 0xf16b},
    {"firefox", 0xf269},
    {"git", 0xf1d3},
    {"github", 0xf09b},
    {"googlechrome", 0xf268},
    {"opera", 0xf26a},
    {"safari", 0xf267},
    {"slack", 0xf198},
    {"spotify", 0xf1bc},
    {"telegram", 0xf2c6},
    {"whatsapp", 0xf232},
});

// The font is registered once and the outcome is kept for the life of the process, a failure
// included. An empty name means the file is absent or could not be loaded, and callers then fall
// back to badges.
QString brandMarkFontFamily() {
    static const QString family = [] {
        if (!QFile::exists(QString::fromLatin1(kFontFile))) return QString();
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        const auto families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

// The brand's own mark from the font, white on clear, or none.
std::optional<QImage> renderFontMark(std::string_view slug, int pixels) {
    const auto it = std::ranges::find(kFontMarks, slug, &std::pair<std::string_view, char32_t>::first);
    if (it == kFontMarks.end() || brandMarkFontFamily().isEmpty()) return std::nullopt;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font(brandMarkFontFamily());
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const char32_t text[] = {it->second};
    // The length of 1 is passed because the array holds a single code point with no terminating
    // zero.
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, QString::fromUcs4(text, 1));
    return image;
}

// The initials as outlines, scaled to sit inside the middle of the badge.
QPainterPath brandGlyphInitials(std::string_view letters, double side) {
    // The letters are laid out at a fixed 100 pixels and scaled afterwards as outlines, so their
    // final size follows from their real bounds and not from the font's metrics.
    QFont font;
    font.setPixelSize(100);
    font.setWeight(QFont::Black);
    QPainterPath text;
    text.addText(0, 0, font, QString::fromLatin1(letters.data(), qsizetype(letters.size())));
    const QRectF bounds = text.boundingRect();
    // Letters without any outline would make the scale below divide by zero. The empty path leaves
    // the badge as a plain shape.
    if (bounds.isEmpty()) return {};
    // The tighter limit wins, so long initials shrink to fit. At side 56 the limits are 34.72 wide
    // and 24.64 high; letters measuring 140 by 75 get the scale 0.248 and end up 34.72 by 18.6.
    const double scale = std::min(side * 0.62 / bounds.width(), side * 0.44 / bounds.height());
    // `QTransform` applies the last call to the points first: the letters' centre moves to the
    // origin, is scaled there, and then moves to the centre of the badge. In another order the
    // scaling would also shift the letters.
    QTransform place;
    place.translate(side / 2, side / 2);
    place.scale(scale, scale);
    place.translate(-bounds.center().x(), -bounds.center().y());
    return place.map(text);
}

}  // namespace

// The span refers to a table with static storage, so it stays valid for as long as the program
// runs.
std::span<const std::pair<std::string_view, GlyphDesign>> entries() {
    return kEntries;
}

std::optional<GlyphDesign> design(std::string_view slug) {
    auto it = std::ranges::find(kEntries, slug, &std::pair<std::string_view, GlyphDesign>::first);
    if (it == kEntries.end()) return std::nullopt;
    return it->second;
}

// The font mark comes first and the badge is the fallback, so the same slug can look different on
// two systems. An unknown slug or a size of zero or less gives none.
std::optional<QImage> render(std::string_view slug, int pixels) {
    if (!design(slug) || pixels <= 0) return std::nullopt;
    if (auto mark = renderFontMark(slug, pixels)) return mark;
    return renderBadge(slug, pixels);
}

std::optional<QImage> renderBadge(std::string_view slug, int pixels) {
    const auto look = design(slug);
    if (!look || pixels <= 0) return std::nullopt;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(brandGlyphShape(look->shape, pixels));
    // Clear mode erases what the path covers, whatever the brush colour, so the letters become
    // transparent holes. The shape has to be drawn before this, and anything drawn afterwards
    // would erase as well.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.drawPath(brandGlyphInitials(look->initials, pixels));
    return image;
}

}  // namespace BrandGlyphArt

// ---- Live probes ---------------------------------------------------------------

namespace {

// The last resort for a file without an icon of its own. The theme is asked first; the drawn tile
// needs nothing from the system, so the result is not null either way.
QImage genericIcon(const std::filesystem::path& file) {
    const int side = 2 * BrandIconService::kIconPoints;
    if (QImage themed = AppIcons::themeIcon(file, side); !themed.isNull()) return themed;
    // No icon theme at all: a plain rounded tile, so an application is never shown blank.
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x8e, 0x8e, 0x93));
    painter.setPen(Qt::NoPen);
    // With a side of 56 this gives a 48 by 48 tile inside a margin of 4 pixels.
    painter.drawRoundedRect(QRectF(4, 4, side - 8, side - 8), 12, 12);
    return tile;
}

}  // namespace

BrandIconService::Probes BrandIconService::liveProbes() {
    Probes probes;
    probes.glyphArt = [](std::string_view slug) { return BrandGlyphArt::render(slug, 2 * kIconPoints); };
    probes.applicationForBundleID = [](const std::string& id) { return AppBundles::urlForBundleIdentifier(id); };
    probes.exists = [](const std::filesystem::path& path) {
        // The overload with an error code returns false on a failure such as a folder that may not
        // be read, where the plain one would throw.
        std::error_code error;
        return std::filesystem::exists(path, error);
    };
    probes.fileIcon = [](const std::filesystem::path& file) {
        QImage icon = AppIcons::bundleIcon(file, 2 * kIconPoints);
        // The fallback belongs to the probe, so the callers below do not check for a null icon.
        return icon.isNull() ? genericIcon(file) : icon;
    };
    probes.applicationFolders = [] {
        const auto& roots = PlatformRoots::current();
        // The order matters: the first folder that holds the application supplies its icon.
        return std::vector<std::filesystem::path>{roots.applications, roots.system / "Applications",
                                                  roots.home / "Applications"};
    };
    return probes;
}

// ---- The service ---------------------------------------------------------------

BrandIconService::BrandIconService(Probes probes) : probes_(std::move(probes)) {}

// The clear action is added inside the initialiser of the static reference, so it is registered
// once however often this is called. Services made directly through the constructor do not
// register themselves.
BrandIconService& BrandIconService::shared() {
    static BrandIconService& service = []() -> BrandIconService& {
        static BrandIconService instance;
        MemoryCaches::addClearAction([] { instance.clearMemoryCache(); });
        return instance;
    }();
    return service;
}

template <typename Resolve>
BrandRowIcon BrandIconService::cachedRowIcon(const std::string& key, Resolve&& resolve) {
    // An entry is returned as it is, whichever way it was resolved, so a key must cover every
    // input that `resolve` reads. Otherwise two different rows would share one icon.
    if (auto it = rowIconCache_.find(key); it != rowIconCache_.end()) return it->second;
    BrandRowIcon icon = resolve();
    rowIconCache_.emplace(key, icon);
    return icon;
}

template <typename Resolve>
std::optional<QImage> BrandIconService::cachedAppIcon(const std::string& key, Resolve&& resolve) {
    // A stored none counts as a hit too, so an application that was not found is not searched for
    // again until the cache is cleared.
    if (auto it = installedAppIconCache_.find(key); it != installedAppIconCache_.end()) return it->second;
    // `resolve` may add entries to this same map, as the brand lookup does through the lookups by
    // identifier and name. No iterator or reference into the map is therefore held across the
    // call.
    std::optional<QImage> icon = resolve();
    installedAppIconCache_.emplace(key, icon);
    return icon;
}

BrandRowIcon BrandIconService::rowIcon(const CacheItem& item) {
    const std::string definitionKey = item.definitionKey().value_or("");
    // The item's own definition key is preferred, then one found from its bundle identifier, then
    // one found from its application name. All three inputs are part of the cache key.
    return cachedRowIcon(BrandIconMapping::rowKey(definitionKey, item.bundleID(), item.appName), [&] {
        std::optional<std::string> key = item.definitionKey();
        if (!key) key = ExplanationDatabase::definitionKey(item.bundleID());
        if (!key) key = ExplanationDatabase::definitionKey(item.appName);
        if (!key) return BrandRowIcon{BrandRowIcon::Kind::symbol, {}, QStringLiteral("questionmark.folder")};
        return icon(*key);
    });
}

BrandRowIcon BrandIconService::rowIcon(const DevTool& tool) {
    return cachedRowIcon(BrandIconMapping::devToolRowKey(tool.definitionKey), [&] { return icon(tool.definitionKey); });
}

BrandRowIcon BrandIconService::rowIcon(const ProjectGroup& group) {
    // The group is resolved by its own rules instead of through `icon`, because it has no single
    // definition key.
    return cachedRowIcon(BrandIconMapping::projectGroupRowKey(group), [&] { return uncachedRowIcon(group); });
}

std::optional<BrandRowIcon> BrandIconService::programGlyph(const std::string& identifier) {
    // The "a|" prefix marks this method's own entries in the row cache. They can hold an empty
    // icon, which a result row should not receive.
    const BrandRowIcon found = cachedRowIcon("a|" + identifier, [&]() -> BrandRowIcon {
        std::optional<std::string> key = ExplanationDatabase::definitionKey(identifier);
        // An identifier without a definition of its own may be a desktop entry; it is then
        // translated to a browser's program and looked up once more.
        if (!key)
            if (const auto program = ProgramLocations::browserOfDesktopEntry(identifier))
                key = ExplanationDatabase::definitionKey(*program);
        const auto slug = key ? BrandIconMapping::slug(*key) : std::nullopt;
        if (const auto glyph = slug ? brandGlyph(*slug) : std::nullopt) return {BrandRowIcon::Kind::glyph, *glyph, {}};
        return {};
    });
    // A failed lookup is stored as a default icon, whose kind is `symbol`. It is turned into none
    // here, after caching, so that the failure is remembered too.
    if (found.kind != BrandRowIcon::Kind::glyph) return std::nullopt;
    return found;
}

// The glyph is tried first because it needs no search for an installed application. A symbol is
// the end of the chain, so every key gets some icon, and a key without a known kind gets the
// question mark folder.
BrandRowIcon BrandIconService::icon(const std::string& definitionKey) {
    if (const auto slug = BrandIconMapping::slug(definitionKey))
        if (auto glyph = brandGlyph(*slug)) return {BrandRowIcon::Kind::glyph, *glyph, {}};
    if (auto app = installedBrandAppIcon(definitionKey)) return {BrandRowIcon::Kind::appIcon, *app, {}};
    const auto kind = ExplanationDatabase::kind(definitionKey);
    const std::string_view symbol = kind ? symbolName(*kind) : std::string_view("questionmark.folder");
    return {BrandRowIcon::Kind::symbol, {}, QString::fromLatin1(symbol.data(), qsizetype(symbol.size()))};
}

BrandRowIcon BrandIconService::uncachedRowIcon(const ProjectGroup& group) {
    auto glyphOf = [this](std::optional<std::string_view> slug) -> std::optional<BrandRowIcon> {
        if (!slug) return std::nullopt;
        if (auto glyph = brandGlyph(*slug)) return BrandRowIcon{BrandRowIcon::Kind::glyph, *glyph, {}};
        return std::nullopt;
    };
    // The largest artifact decides before the project types do: first by its kind, then by the
    // last part of its path. A group without artifacts goes straight to its inferred types, in
    // their stored order.
    if (const auto* largest = BrandIconMapping::largestArtifact(group)) {
        if (auto icon = glyphOf(BrandIconMapping::slug(largest->kind))) return *icon;
        if (auto icon = glyphOf(BrandIconMapping::slugForPathComponent(largest->path.filename().string())))
            return *icon;
    }
    for (ProjectType type : group.inferredTypes)
        if (auto icon = glyphOf(BrandIconMapping::slug(type))) return *icon;
    return {BrandRowIcon::Kind::symbol, {}, QStringLiteral("folder.fill")};
}

std::optional<QImage> BrandIconService::brandGlyph(std::string_view slug) {
    const QString key = QString::fromUtf8(slug.data(), qsizetype(slug.size()));
    // The image is copied out at once, since the cache owns the object behind the pointer and may
    // delete it on a later insert.
    if (const QImage* cached = imageCache_.object(key)) return *cached;
    auto art = probes_.glyphArt(slug);
    // A miss is not stored in this cache; for rows, the finished icon in the row cache keeps the
    // question from being asked again.
    if (!art || art->isNull()) return std::nullopt;
    // 28 points, drawn from twice as many pixels for sharp high-density screens.
    QImage glyph = art->scaled(2 * kIconPoints, 2 * kIconPoints, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The ratio is set before the copy goes into the cache. Setting it later would detach the
    // image and change its `cacheKey`, which `BrandRowIcon` compares, so equal glyphs would look
    // different.
    glyph.setDevicePixelRatio(2);
    // The cache takes ownership of the new image. Each insert has the default cost of 1, so
    // `kGlyphCacheLimit` counts images and not bytes.
    imageCache_.insert(key, new QImage(glyph));
    return glyph;
}

QImage BrandIconService::runningApplicationIcon() {
    const QIcon icon = QGuiApplication::windowIcon();
    const int side = 2 * kIconPoints;
    if (!icon.isNull()) return icon.pixmap(side, side).toImage();
    return applicationIcon(side);
}

namespace {

// A four-pointed sparkle centred at (x, y) with arms of `arm` and a waist
// that curves in to `waist`: the icon's star shapes, on its 256 grid.
QPainterPath applicationIconSparkle(double x, double y, double arm, double waist) {
    // The path runs clockwise from the top tip, and a smaller waist gives thinner arms. For centre
    // (116, 120), arm 76 and waist 26 it starts at (116, 44) and curves through the controls
    // (123.8, 91.4) and (142, 112.2) to the right tip at (192, 120).
    QPainterPath path({x, y - arm});
    path.cubicTo(x + waist * 0.3, y - waist * 1.1, x + waist, y - waist * 0.3, x + arm, y);
    path.cubicTo(x + waist, y + waist * 0.3, x + waist * 0.3, y + waist * 1.1, x, y + arm);
    path.cubicTo(x - waist * 0.3, y + waist * 1.1, x - waist, y + waist * 0.3, x - arm, y);
    path.cubicTo(x - waist, y - waist * 0.3, x - waist * 0.3, y - waist * 1.1, x, y - arm);
    path.closeSubpath();
    return path;
}

}  // namespace

QImage BrandIconService::applicationIcon(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is given on the 256 grid. At 56 pixels the factor is 0.21875, so the 240
    // wide tile covers 52.5 pixels.
    painter.scale(pixels / 256.0, pixels / 256.0);
    QLinearGradient tile(0, 0, 256, 256);
    tile.setColorAt(0, QColor(0x19, 0xC6, 0xA6));
    tile.setColorAt(1, QColor(0x2F, 0x66, 0xF0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);

    // The sweep goes under the sparkles. Its centre line is near y 199 below the large one, whose
    // lower tip at y 196 reaches into the 14 wide stroke and has to stay on top.
    QPainterPath sweep({40, 186});
    sweep.cubicTo(84, 206, 172, 206, 216, 170);
    QPen sweepPen(QColor(255, 255, 255, 140), 14, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(sweepPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(sweep);

    // Without this reset the sparkles would be outlined with the wide pen of the sweep.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(applicationIconSparkle(116, 120, 76, 26));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawPath(applicationIconSparkle(190, 68, 28, 10));
    return image;
}

QImage BrandIconService::installedAppIcon(const std::filesystem::path& bundle) {
    // One map holds the results of four lookups, and the prefix keeps them apart: "p|" for a path,
    // "b|" for a bundle identifier, "n|" for a name and "g|" for a greyed brand icon.
    const std::string key = "p|" + standardizedPath(bundle);
    // Entries under "p|" are written only here and always hold an image, so the result can be
    // dereferenced without a check.
    return *cachedAppIcon(key, [&] { return std::optional<QImage>(probes_.fileIcon(bundle)); });
}

std::optional<QImage> BrandIconService::installedAppIconForBundleID(const std::string& bundleID) {
    // An empty identifier is turned away before it reaches the probe or takes up a cache entry.
    if (bundleID.empty()) return std::nullopt;
    return cachedAppIcon("b|" + bundleID, [&]() -> std::optional<QImage> {
        const auto bundle = probes_.applicationForBundleID(bundleID);
        if (!bundle) return std::nullopt;
        return probes_.fileIcon(*bundle);
    });
}

std::optional<QImage> BrandIconService::installedAppIconNamed(const std::string& appName) {
    return cachedAppIcon("n|" + appName, [&]() -> std::optional<QImage> {
        for (const auto& folder : probes_.applicationFolders()) {
            // The name "Foo" is looked for as "Foo.app" directly inside each folder; subfolders
            // are not searched.
            const auto candidate = folder / (appName + ".app");
            if (probes_.exists(candidate)) return probes_.fileIcon(candidate);
        }
        return std::nullopt;
    });
}

std::optional<QImage> BrandIconService::installedBrandAppIcon(const std::string& definitionKey) {
    const auto appName = BrandIconMapping::applicationName(definitionKey);
    // Without an application name the search ends here, before any bundle identifier is tried.
    if (!appName) return std::nullopt;
    // Only the grey copy is stored under "g|". The lookups inside keep the coloured icon under
    // their own keys, so greying does not alter what they return.
    return cachedAppIcon("g|" + definitionKey, [&]() -> std::optional<QImage> {
        std::optional<QImage> found;
        // The first identifier with an installed application wins, and the name is tried only when
        // none has one.
        for (const auto& bundleID : ExplanationDatabase::allBundleIDs(definitionKey))
            if ((found = installedAppIconForBundleID(bundleID))) break;
        if (!found) found = installedAppIconNamed(std::string(*appName));
        if (!found) return std::nullopt;
        return greyscale(*found);
    });
}

// The row cache holds copies of images from the other two, so clearing those alone would leave old
// icons in the rows. Remembered failures go as well, which lets a newly installed application be
// found.
void BrandIconService::clearMemoryCache() {
    imageCache_.clear();
    rowIconCache_.clear();
    installedAppIconCache_.clear();
}

QImage BrandIconService::greyscale(const QImage& icon) {
    if (icon.isNull()) return icon;
    const int source = 2 * kIconPoints;
    // The longer side becomes 56 pixels, so a 100 by 50 icon turns into 56 by 28. The loop below
    // reads each pixel as a `QRgb`, which needs this 32-bit format with plain, not premultiplied,
    // colours.
    QImage grey = icon.scaled(source, source, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // `qGray` weighs the channels 11, 16 and 5 out of 32: the colour (200, 100, 50) gives
            // 4050 / 32, which is 126. Alpha is carried over, so soft edges stay soft.
            const int luma = qGray(line[x]);
            line[x] = qRgba(luma, luma, luma, qAlpha(line[x]));
        }
    }
    grey.setDevicePixelRatio(2);  // 56 pixels drawn in 28 points
    return grey;
}

}  // namespace vantorel::kit
