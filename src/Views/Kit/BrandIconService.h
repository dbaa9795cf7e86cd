#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Models/CacheItem.h"
#include "Models/DeveloperFindings.h"

namespace vantorel::kit {

// What a result row shows in front of its title.
struct BrandRowIcon {
    enum class Kind { glyph, appIcon, symbol };
    Kind kind = Kind::symbol;
    QImage image;    // glyph: a white template to tint; appIcon: already greyed
    QString symbol;  // symbol: the symbol name

    // Images compare by identity, symbols by name.
    bool operator==(const BrandRowIcon& other) const {
        return kind == other.kind && image.cacheKey() == other.image.cacheKey() && symbol == other.symbol;
    }
};

// Decides and caches the row icon of a finding: a brand glyph shipped with
// the application, else the greyed icon of the matching installed
// application, else the symbol of the finding's kind. Every row key and
// every application lookup is resolved once, failures included, so drawing a
// row never touches the disk again. Main thread only.
class BrandIconService {
public:
    // The outside world, replaceable in tests.
    struct Probes {
        // The glyph art of a slug; none when the application has none.
        std::function<std::optional<QImage>(std::string_view slug)> glyphArt;
        // The bundle of the installed application with that identifier.
        std::function<std::optional<std::filesystem::path>(const std::string& bundleID)> applicationForBundleID;
        std::function<bool(const std::filesystem::path&)> exists;
        // The icon the file manager shows for a file or bundle.
        std::function<QImage(const std::filesystem::path&)> fileIcon;
        // Where installed applications live, in lookup order.
        std::function<std::vector<std::filesystem::path>()> applicationFolders;
    };
    static Probes liveProbes();

    static constexpr int kGlyphCacheLimit = 256;
    static constexpr int kIconPoints = 28;

    explicit BrandIconService(Probes probes = liveProbes());
    static BrandIconService& shared();

    BrandRowIcon rowIcon(const CacheItem& item);
    BrandRowIcon rowIcon(const DevTool& tool);
    BrandRowIcon rowIcon(const ProjectGroup& group);
    // The brand glyph of a program named by its bundle identifier or the id
    // of its desktop entry ("com.google.Chrome", "google-chrome"); none for a
    // program without one.
    std::optional<BrandRowIcon> programGlyph(const std::string& identifier);

    std::optional<QImage> brandGlyph(std::string_view slug);
    // The icon this application runs under; never null.
    static QImage runningApplicationIcon();
    // The application's own icon, drawn at `pixels` square from the same
    // shapes as the scalable icon the desktop entry installs, so the window
    // needs no image plug-in to show it.
    static QImage applicationIcon(int pixels);
    // The plain icon of an application bundle; never null.
    QImage installedAppIcon(const std::filesystem::path& bundle);
    void clearMemoryCache();

    // A 28-point grey copy rendered from a 56-point source; a null input
    // comes back unchanged.
    static QImage greyscale(const QImage& icon);

private:
    BrandRowIcon icon(const std::string& definitionKey);
    BrandRowIcon uncachedRowIcon(const ProjectGroup& group);
    std::optional<QImage> installedBrandAppIcon(const std::string& definitionKey);
    std::optional<QImage> installedAppIconForBundleID(const std::string& bundleID);
    std::optional<QImage> installedAppIconNamed(const std::string& appName);
    template <typename Resolve>
    BrandRowIcon cachedRowIcon(const std::string& key, Resolve&& resolve);
    template <typename Resolve>
    std::optional<QImage> cachedAppIcon(const std::string& key, Resolve&& resolve);

    Probes probes_;
    QCache<QString, QImage> imageCache_{kGlyphCacheLimit};
    std::unordered_map<std::string, BrandRowIcon> rowIconCache_;
    std::unordered_map<std::string, std::optional<QImage>> installedAppIconCache_;
};

// The brand glyphs: simple badges of this application's own design, drawn
// in code as white template images. A slug without a design has no art.
namespace BrandGlyphArt {
enum class GlyphShape { circle, roundedSquare, hexagon, octagon, diamond, shield, speechBubble };
struct GlyphDesign {
    std::string_view initials;
    GlyphShape shape;
};
std::optional<GlyphDesign> design(std::string_view slug);
std::span<const std::pair<std::string_view, GlyphDesign>> entries();
// The brand's own mark where the system's brand font has one, else its badge.
std::optional<QImage> render(std::string_view slug, int pixels);
// The badge alone: the shape with the initials cut out.
std::optional<QImage> renderBadge(std::string_view slug, int pixels);
}  // namespace BrandGlyphArt

}  // namespace vantorel::kit
