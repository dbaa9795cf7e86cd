/*
 * Supplies the wording and colour names for groups, buckets, folder actions and map items. Two
 * constant tables hold English texts that double as localization keys, and small lookups find the
 * row for an enum value. The functions in `EverythingElseStyle` then localise that row's text,
 * filling in the running system's name where a group needs it. Nothing is cached, so each call
 * looks its text up again.
 */
#include "Views/EverythingElse/EverythingElseStyle.h"

#include "Platform/SystemInfo.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"

namespace vantorel::everythingElse {

namespace {

// Localises a fixed key as it stands. It fills no placeholders, so texts containing one must go
// through `formatLocalized` instead.
QString everythingElseStyleText(std::string_view key) {
    return QString::fromStdString(localized(key));
}

struct EverythingElseGroupTexts {
    EverythingElseGroup group;
    const char* name;
    const char* detail;
    // Empty: the group's detail says why already.
    const char* why;
};

// Shared by the media and the mail rows, so a change here alters the reason shown for both.
constexpr const char* everythingElseLibraryReason =
    "An app manages this library and expects every file in it. Removing parts of it from outside the app can "
    "corrupt the library, so Brisklet only ever shows it.";

// Rows are found by their `group` field, not by position, so their order is free except for the
// first, which is also the fallback. A new group needs its own row, or it will show the first
// row's texts. The texts are lookup keys as well, so rewording one here also changes the key asked
// of `localized`.
constexpr EverythingElseGroupTexts everythingElseGroupTable[] = {
    {EverythingElseGroup::otherApps, "Other Apps",
     "Apps and games that Steam, Epic, itch or JetBrains Toolbox installed.",
     "This is an installed app or game. The store that installed it knows how to remove it, so Brisklet leaves that "
     "to it."},
    {EverythingElseGroup::mediaLibraries, "Media Libraries",
     "The libraries Photos, Music, TV, iMovie and GarageBand keep.", everythingElseLibraryReason},
    {EverythingElseGroup::mailAndMessages, "Mail & Messages",
     "Mail's messages and attachments, and the photos and videos people send you in Messages.",
     everythingElseLibraryReason},
    {EverythingElseGroup::protectedCaches, "Protected Caches",
     "Cache folders that aren't on Brisklet's list of caches known to rebuild themselves, so Brisklet leaves them "
     "alone.",
     "Brisklet cleans a cache only when it is on the list of caches known to rebuild themselves. This folder isn't on "
     "that list, so it could hold things the app can't get back."},
    {EverythingElseGroup::developer, "Developer",
     "Code projects, Xcode's other data, and the toolchains, packages and AI agent data that developer tools keep in "
     "hidden folders in your home folder.",
     "Projects and tool folders mix caches with source code, installed packages, keys and settings. Developer Tools "
     "lists the parts that are safe to clean; the rest stays."},
    {EverythingElseGroup::appData, "App Data",
     "Application Support, Containers and the rest of your Library that no installed app claims.",
     "App data holds settings, documents, databases and offline downloads. Only the cache folders inside it are "
     "known to be safe, and App Caches already lists those."},
    {EverythingElseGroup::documents, "Documents",
     "Your files in Documents, Desktop, Downloads, Movies, Music, Pictures and your other home folders, apart from "
     "what Large Files lists.",
     "These are your own files. Brisklet never cleans them on its own; Large Files lists the biggest so you can "
     "decide one by one."},
    {EverythingElseGroup::otherUsers, "Other Users", "Other accounts on this Mac, and the Shared folder.",
     "This belongs to another user on this Mac. Only that user, or an administrator in System Settings, can remove "
     "it."},
    {EverythingElseGroup::trash, "Trash", "Files you moved to the Trash. They take up space until you empty it.", ""},
    // Named for whatever system this is: see `systemName`.
    {EverythingElseGroup::macOS, "",
     "The operating system and the programs installed with it. Its package manager adds, updates and removes them.",
     ""},
    {EverythingElseGroup::systemData, "System Data",
     "Snapshots, virtual memory, logs and other space %@ manages itself, plus anything Brisklet couldn't read.", ""},
};

// The system's own name, as its os-release file gives it.
std::optional<std::string> systemName() {
    return SystemInfo::current().systemName;
}

// A linear search, which is enough for so short a table. The return after the loop keeps the
// reference valid for a group with no row, by giving the first row.
const EverythingElseGroupTexts& everythingElseGroupTexts(EverythingElseGroup group) {
    for (const auto& texts : everythingElseGroupTable)
        if (texts.group == group) return texts;
    return everythingElseGroupTable[0];
}

// `name` and `explanation` are localised before they are shown; `color` is an identifier and is
// passed on unchanged.
struct EverythingElseBucketTexts {
    EverythingElseBucket bucket;
    const char* name;
    const char* explanation;
    const char* color;
};

constexpr EverythingElseBucketTexts everythingElseBucketTable[] = {
    {EverythingElseBucket::managedInApps, "Managed in Apps", "Free this space from inside the app that keeps it.",
     "managedInApps"},
    {EverythingElseBucket::yourFiles, "Your Files",
     "Yours to keep or remove. Brisklet shows where they are and doesn't decide.", "yourFiles"},
    {EverythingElseBucket::leftAlone, "Left Alone",
     "Brisklet doesn't consider these safe to delete, so it never touches them.", "leftAlone"},
    {EverythingElseBucket::managedByMacOS, "Managed by macOS",
     "macOS creates and frees this space itself. There is nothing to do here.", "managedByMacOS"},
};

// Works as the group lookup does: a bucket with no row gets the first row's texts and colour.
const EverythingElseBucketTexts& everythingElseBucketTexts(EverythingElseBucket bucket) {
    for (const auto& texts : everythingElseBucketTable)
        if (texts.bucket == bucket) return texts;
    return everythingElseBucketTable[0];
}

}  // namespace

namespace EverythingElseStyle {

// The table's name for this group is empty, so it is answered before the lookup: the system's own
// name, or the localised "System" when none is known.
QString name(EverythingElseGroup group) {
    if (group == EverythingElseGroup::macOS) return QString::fromStdString(systemName().value_or(localized("System")));
    return everythingElseStyleText(everythingElseGroupTexts(group).name);
}

// The system data text is the one row with a `%@` placeholder, so it alone is formatted. A
// placeholder added to another row would be shown as typed unless this condition covers it too.
QString detail(EverythingElseGroup group) {
    const auto* text = everythingElseGroupTexts(group).detail;
    if (group == EverythingElseGroup::systemData)
        return QString::fromStdString(formatLocalized(text, {systemName().value_or(localized("the system"))}));
    return everythingElseStyleText(text);
}

// An empty `why` falls back to the detail text. Going through `detail`, not the table, matters for
// system data, whose placeholder is filled in there.
QString whyNotCleanable(EverythingElseGroup group) {
    const auto& texts = everythingElseGroupTexts(group);
    return *texts.why ? everythingElseStyleText(texts.why) : detail(group);
}

QString name(EverythingElseBucket bucket) {
    return everythingElseStyleText(everythingElseBucketTexts(bucket).name);
}

QString explanation(EverythingElseBucket bucket) {
    return everythingElseStyleText(everythingElseBucketTexts(bucket).explanation);
}

// A lookup name for the colour, not text for the reader, so it must not be localised.
QString colorName(EverythingElseBucket bucket) {
    return QString::fromLatin1(everythingElseBucketTexts(bucket).color);
}

// The buckets other than the system's share one label colour name, unlike their fills, which are
// named one by one.
QString labelColorName(EverythingElseBucket bucket) {
    return bucket == EverythingElseBucket::managedByMacOS ? QStringLiteral("managedByMacOSLabel")
                                                          : QStringLiteral("bucketLabel");
}

// Zero means no folders were gathered, so the title speaks of files instead. One has its own key
// for the singular, and from two on the number is formatted in: 5 gives "5 smaller folders" in
// English. The cast matches the `%lld` in the key.
QString smallerTitle(int count) {
    if (count == 0) return everythingElseStyleText("Loose files");
    if (count == 1) return everythingElseStyleText("1 smaller folder");
    return QString::fromStdString(formatLocalized("%lld smaller folders", {static_cast<long long>(count)}));
}

// The alternatives are tried in turn, and whatever is left at the end gets the Uninstaller title.
// An alternative added to the variant would take that title too until it has a test of its own
// here.
QString actionTitle(const EverythingElseFolderHint::Action& action) {
    using Hint = EverythingElseFolderHint;
    // The advice's own titles are localised already.
    if (const auto* app = std::get_if<Hint::OpenApp>(&action)) return QString::fromStdString(app->title);
    if (const auto* url = std::get_if<Hint::OpenURL>(&action)) return QString::fromStdString(url->title);
    if (std::holds_alternative<Hint::ShowInLargeFiles>(action)) return everythingElseStyleText("Show in Large Files");
    if (std::holds_alternative<Hint::ShowInDevTools>(action)) return everythingElseStyleText("Show in Developer Tools");
    return everythingElseStyleText("Show in Uninstaller");
}

// A folder shows its display name and a gathered remainder its count. Any other kind stands for
// its whole group and takes the group's name, so the system's group is titled with the system's
// own name.
QString title(const EverythingElseItem& item) {
    if (const auto* folder = std::get_if<EverythingElseItem::Folder>(&item.kind))
        return QString::fromStdString(folder->folder.displayName());
    if (const auto* smaller = std::get_if<EverythingElseItem::Smaller>(&item.kind)) return smallerTitle(smaller->count);
    return name(item.group);
}

}  // namespace EverythingElseStyle

}  // namespace vantorel::everythingElse
