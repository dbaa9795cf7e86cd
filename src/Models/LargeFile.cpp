/*
 * Classifies large files, builds their rows, matches them against searches and sums up what a scan
 * left in the cloud. Static tables turn extensions and enum values into categories, names and
 * explanations. LargeFile::make fills a row once and derives its id, kind, location label and
 * search text, so later searches only fold and compare text. Row matching and the LargeFileSearch
 * functions share one folding step, which makes case and Latin accents irrelevant. The summary
 * groups cloud-only files by provider, worked out from each file's path.
 */
#include "Models/LargeFile.h"
#include "Models/LargeFileSearch.h"

#include <nlohmann/json.hpp>

#include "Models/RawValues.h"

namespace vantorel {
namespace {

// These raw names are kept apart from the titles in categoryRows, so rewording or translating a
// title leaves them as they are. The 9 is the number of rows and has to grow with them.
constexpr RawValueTable<LargeFileCategory, 9> categoryTable{{{
    {LargeFileCategory::video, "video"},
    {LargeFileCategory::audio, "audio"},
    {LargeFileCategory::image, "image"},
    {LargeFileCategory::pdf, "pdf"},
    {LargeFileCategory::archive, "archive"},
    {LargeFileCategory::document, "document"},
    {LargeFileCategory::aiModel, "aiModel"},
    {LargeFileCategory::virtualMachine, "virtualMachine"},
    {LargeFileCategory::other, "other"},
}}};

// Reads a key that must be present: at() throws when it is missing. The type is checked first
// because get<int>() would quietly convert a value such as 1.5 to 1; here a fraction or a string
// throws instead.
int requiredInteger(const nlohmann::json& json, const char* key) {
    const auto& value = json.at(key);
    if (!value.is_number_integer())
        throw nlohmann::json::type_error::create(302, std::string(key) + " is not an integer", &json);
    return value.get<int>();
}

}  // namespace

std::string_view rawValue(LargeFileCategory category) {
    return categoryTable.text(category);
}
std::optional<LargeFileCategory> largeFileCategoryFromRawValue(std::string_view raw) {
    return categoryTable.parse(raw);
}

void to_json(nlohmann::json& json, const LargeFileFilterSnapshot& filter) {
    json = nlohmann::json{{"sizeMB", filter.sizeMB}, {"ageDays", filter.ageDays}};
}

// Both keys are required and no default is filled in, so an absent or non-integer value reaches
// the caller as an exception.
void from_json(const nlohmann::json& json, LargeFileFilterSnapshot& filter) {
    filter.sizeMB = requiredInteger(json, "sizeMB");
    filter.ageDays = requiredInteger(json, "ageDays");
}

}  // namespace vantorel

// ---- Vocabularies, the row, the summary ------------------------------------

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "Platform/PlatformRoots.h"
#include "Platform/AsciiCase.h"
#include "Utilities/Formatting.h"
#include "Utilities/Localization.h"
#include "Utilities/StandardizedPath.h"

namespace vantorel {
namespace fs = std::filesystem;

namespace {

// One category's fixed data. The display name is the English key that displayName passes to
// localized, and the extensions are lower case because lookups compare them with lower-cased text.
struct CategoryRow {
    LargeFileCategory category;
    std::string_view displayName;
    std::string_view symbol;
    std::vector<std::string_view> extensions;
};

// Built on the first call and kept for the life of the program, so references into it stay valid.
// Rows must stand in the order of the LargeFileCategory values, since rowOf uses the value as an
// index. The virtual machine row lists no extensions because those live in virtualMachineRows; a
// second list here could drift apart from that one.
const std::vector<CategoryRow>& categoryRows() {
    static const std::vector<CategoryRow> rows{
        {LargeFileCategory::video,
         "Videos",
         "film",
         {"mov", "mp4", "m4v", "avi", "mkv", "wmv", "flv", "webm", "mpg", "mpeg", "hevc", "prores"}},
        {LargeFileCategory::audio,
         "Audio",
         "music.note",
         {"mp3", "wav", "aac", "flac", "m4a", "aiff", "aif", "ogg", "wma"}},
        {LargeFileCategory::image,
         "Images",
         "photo",
         {"jpg", "jpeg", "png", "gif", "tiff", "tif", "bmp", "heic", "heif", "raw", "psd", "webp", "svg"}},
        {LargeFileCategory::pdf, "PDFs", "doc.richtext", {"pdf"}},
        {LargeFileCategory::archive,
         "Archives",
         "archivebox",
         {"zip", "rar", "7z", "tar", "gz", "bz2", "dmg", "pkg", "iso", "xip", "ipsw"}},
        {LargeFileCategory::document,
         "Documents",
         "doc.text",
         {"doc", "docx", "pages", "xls", "xlsx", "numbers", "ppt", "pptx", "key", "txt", "rtf", "csv", "epub"}},
        {LargeFileCategory::aiModel,
         "AI Models",
         "cpu",
         {"gguf", "safetensors", "onnx", "pt", "pth", "ckpt", "tdict", "mlmodelc", "mlpackage"}},
        {LargeFileCategory::virtualMachine, "Virtual Machines", "desktopcomputer", {}},
        {LargeFileCategory::other, "Other", "doc", {}},
    };
    return rows;
}

// Indexes without a bounds check, so a new category needs its row at the matching position in
// categoryRows.
const CategoryRow& rowOf(LargeFileCategory category) {
    return categoryRows()[static_cast<size_t>(category)];
}

// One row per VirtualMachineApp, in enum order, as the accessors below index by the enum's value.
struct VirtualMachineRow {
    std::string_view raw, extension, name, bundleID;
};
constexpr VirtualMachineRow virtualMachineRows[] = {
    {"parallels", "pvm", "Parallels Desktop", "com.parallels.desktop.console"},
    {"utm", "utm", "UTM", "com.utmapp.UTM"},
    {"vmwareFusion", "vmwarevm", "VMware Fusion", "com.vmware.fusion"},
};

// One row per Store, in enum order. Only raw tells the stores apart: three rows share the display
// name "Hugging Face", and looseWeights has an empty one.
struct StoreRow {
    std::string_view raw, displayName, explanation;
};
constexpr StoreRow storeRows[] = {
    {"ollama", "Ollama",
     "Model downloaded with Ollama. Its manifest goes with its weights, so Ollama stops listing it. Pull it again "
     "to get it back."},
    {"lmStudio", "LM Studio",
     "Model downloaded with LM Studio. The whole model folder goes, and LM Studio stops listing it. Download it "
     "again in LM Studio."},
    {"huggingFaceHub", "Hugging Face",
     "Model downloaded through the Hugging Face Hub. Every cached version goes with it, and the next use downloads "
     "it again. A project folder that older Hugging Face tools filled with links to this cache stops working until "
     "then."},
    {"swiftTransformers", "Hugging Face",
     "Model an app downloaded through the Hugging Face Hub. The next use downloads it again."},
    {"huggingFaceAppCache", "Hugging Face",
     "Model an app downloaded into its Hugging Face cache. Brisklet can't change the app's own list of installed "
     "models, so the app may still show it as installed until it checks."},
    {"pyTorchHub", "PyTorch Hub", "Model downloaded by PyTorch Hub. The next use downloads it again."},
    {"whisper", "Whisper", "Model downloaded by OpenAI Whisper. The next use downloads it again."},
    {"gpt4All", "GPT4All", "Model downloaded with GPT4All. Download it again in GPT4All."},
    {"jan", "Jan",
     "Model downloaded with Jan. Jan may still list it until it checks its models folder. Download it again in Jan."},
    {"diffusionBee", "DiffusionBee", "Model downloaded with DiffusionBee. Download it again in DiffusionBee."},
    {"drawThings", "Draw Things",
     "Model in Draw Things' models folder. It may be one you imported or trained, which can't be downloaded again. "
     "Draw Things may still list it until it checks its models folder."},
    {"looseWeights", "",
     "Model weights outside any model store Brisklet knows. The folder they sit in names the app that downloaded "
     "them, and that app may still list the model as installed."},
};

// Decodes one UTF-8 character at `index` (advancing it); a malformed byte
// stands for itself.
char32_t decode(std::string_view text, size_t& index) {
    // The caller must keep index inside the text. The leading bits give the length: 0xC3 starts a
    // two-byte character. A stray continuation byte, or a character cut off by the end of the
    // text, gets the fallback below, which moves on by one byte so that a loop over the text
    // always ends.
    const auto byte = static_cast<unsigned char>(text[index]);
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || index + length > text.size()) {
        ++index;
        return byte;
    }
    // The mask strips the length bits from the first byte, and each further byte adds six bits.
    // For 0xC3 0xA9 the mask is 0x1F, leaving 3; shifted by six that is 0xC0, and adding 0x29
    // gives U+00E9.
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[index + i]) & 0x3F);
    index += length;
    return code;
}

// The base letter of an accented Latin letter, lower case; other
// characters lower-cased where ASCII, else unchanged ('*' marks a letter
// without a plain base).
char32_t folded(char32_t code) {
    // The position in this text is the code point minus 0xC0, so a character added or dropped
    // would shift every letter after it. U+00C9 (É) is at position 9, which holds 'e'.
    static constexpr std::string_view latin =  // U+00C0 ... U+017F
        "aaaaaa*ceeeeiiii*nooooo**uuuuy**aaaaaa*ceeeeiiii*nooooo**uuuuy*y"
        "aaaaaaccccccccdd**eeeeeeeeeegggggggghh**iiiiiiiii***jjkk*llllll****nnnnnn***oooooo**rrrrrrsssssssstttt**"
        "uuuuuuuuuuuuwwyyyzzzzzz*";
    if (code < 0x80) return static_cast<char32_t>(asciiLower(static_cast<char>(code)));
    if (code >= 0xC0 && code - 0xC0 < latin.size() && latin[code - 0xC0] != '*')
        return static_cast<char32_t>(latin[code - 0xC0]);
    return code;
}

// Folds a whole text for comparison. Composed "é" (U+00E9) becomes "e" through the table, and
// decomposed "e" plus U+0301 becomes "e" because the accent is dropped, so both spellings of a
// name match. The result can be shorter than the input and is for comparing, not for display.
std::u32string foldedText(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size();) {
        const char32_t code = decode(text, index);
        if (code >= 0x300 && code <= 0x36F) continue;  // combining accents of decomposed names
        out.push_back(folded(code));
    }
    return out;
}

// Separators between search words. Line feed is among them, which matters to LargeFile::make: it
// joins the searchable parts with line feeds, and no search word can contain one.
bool isBlank(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F ||
           code == 0x3000;
}

}  // namespace

std::string displayName(LargeFileCategory category) {
    return localized(rowOf(category).displayName);
}

std::string_view symbolName(LargeFileCategory category) {
    return rowOf(category).symbol;
}

// Takes the extension without its dot, in either case. The table is tried first, then the virtual
// machine bundles, and whatever is left is `other`. A category is not a kind: "ipsw" is an archive
// here, while forExtension makes it a restore image.
LargeFileCategory largeFileCategory(std::string_view extension) {
    const std::string lower = lowercased(extension);
    for (const auto& row : categoryRows())
        for (const auto candidate : row.extensions)
            if (candidate == lower) return row.category;
    return virtualMachineApp(lower) ? LargeFileCategory::virtualMachine : LargeFileCategory::other;
}

// Compares exactly, so the caller has to pass lower case, as forExtension does.
bool isUnfinishedDownloadExtension(std::string_view extension) {
    return extension == "crdownload" || extension == "part" || extension == "download" || extension == "prlupd-part";
}

std::string_view rawValue(VirtualMachineApp app) {
    return virtualMachineRows[static_cast<size_t>(app)].raw;
}
std::string_view bundleExtension(VirtualMachineApp app) {
    return virtualMachineRows[static_cast<size_t>(app)].extension;
}
std::string_view displayName(VirtualMachineApp app) {
    return virtualMachineRows[static_cast<size_t>(app)].name;
}
std::string_view bundleID(VirtualMachineApp app) {
    return virtualMachineRows[static_cast<size_t>(app)].bundleID;
}

// Ignores case by itself, so callers need not lower the extension first. It is the one lookup
// behind both the category and the kind of a virtual machine, which keeps the two in agreement.
std::optional<VirtualMachineApp> virtualMachineApp(std::string_view extension) {
    for (const auto app : allVirtualMachineApps)
        if (equalIgnoringCase(bundleExtension(app), extension)) return app;
    return std::nullopt;
}

namespace AIModelScanPolicy {
std::string_view rawValue(Store store) {
    return storeRows[static_cast<size_t>(store)].raw;
}
// Matches the raw name exactly, case included; an unknown name gives nullopt rather than a default
// store.
std::optional<Store> storeFromRawValue(std::string_view raw) {
    for (const auto store : allStores)
        if (rawValue(store) == raw) return store;
    return std::nullopt;
}
std::string_view displayName(Store store) {
    return storeRows[static_cast<size_t>(store)].displayName;
}
std::string explanation(Store store) {
    return localized(storeRows[static_cast<size_t>(store)].explanation);
}
}  // namespace AIModelScanPolicy

namespace LargeFileKinds {

// Recognizes only kinds that an extension alone can prove. An AI model is never returned, because
// its kind also names a store, which has to come from the caller through Fields::kind.
std::optional<LargeFileKind> forExtension(std::string_view extension) {
    const std::string lower = lowercased(extension);
    if (lower == "ipsw") return RestoreImage{};
    // The app counts as not installed here, as an extension can't tell. Until a caller supplies a
    // kind that says otherwise, explanation leaves out the advice to remove the machine in its
    // app.
    if (const auto app = virtualMachineApp(lower)) return VirtualMachine{*app, false};
    if (isUnfinishedDownloadExtension(lower)) return UnfinishedDownload{};
    return std::nullopt;
}

// The badge is also part of a row's search text, so a search for "restore image" finds such rows
// in the language shown. A kind not tested for here falls through to the last text, so a new kind
// needs its own test above it.
std::string badgeText(const LargeFileKind& kind) {
    if (const auto* machine = std::get_if<VirtualMachine>(&kind))
        return formatLocalized("Virtual machine · %@", {std::string(displayName(machine->app))});
    if (std::holds_alternative<AIModel>(kind)) return localized("AI model");
    if (std::holds_alternative<RestoreImage>(kind)) return localized("Restore image");
    return localized("Unfinished download");
}

std::string explanation(const LargeFileKind& kind) {
    if (const auto* machine = std::get_if<VirtualMachine>(&kind)) {
        if (!machine->appInstalled) return localized("Virtual machine. Everything inside it goes with it.");
        return formatLocalized(
            "Virtual machine. Everything inside it goes with it. Remove it in %@ so the app's list "
            "of virtual machines stays right.",
            {std::string(displayName(machine->app))});
    }
    if (const auto* model = std::get_if<AIModel>(&kind)) return AIModelScanPolicy::explanation(model->store);
    if (std::holds_alternative<RestoreImage>(kind))
        return localized(
            "macOS restore image. Only needed to set up a Mac, device or virtual machine. Safe to remove "
            "once setup is done.");
    return localized(
        "Unfinished download. It can't be opened as it is. Remove it unless the download is still "
        "running.");
}

}  // namespace LargeFileKinds

// Uses the current platform's home folder; the overload below takes it as an argument, so the
// location label can be built for another home.
LargeFile LargeFile::make(Fields fields) {
    return make(std::move(fields), PlatformRoots::current().home);
}

// Fills the plain fields first and the derived ones after, and that order matters: the search text
// reads the display name, source label and kind from the row, and the folder is cut from the id.
// The values moved out of `fields` must be read from `row` from then on.
LargeFile LargeFile::make(Fields fields, const fs::path& home) {
    LargeFile row;
    row.path = std::move(fields.path);
    row.sizeBytes = fields.sizeBytes;
    row.lastUsed = fields.lastUsed;
    row.category = fields.category;
    row.isSelected = fields.isSelected;
    row.displayNameOverride = std::move(fields.displayNameOverride);
    row.sourceLabel = std::move(fields.sourceLabel);
    row.syncsWithICloud = fields.syncsWithICloud;
    row.canMoveToTrash = fields.canMoveToTrash;
    row.canRemoveDownload = fields.canRemoveDownload;
    // A row without a component list consists of its own path. A given list is used as it is and
    // the path is not added to it. Paths are standardized on both branches so that isFullyRemoved
    // compares one form.
    if (fields.componentPaths) {
        for (const auto& component : *fields.componentPaths)
            row.componentPaths.emplace_back(standardizedPath(component));
    } else {
        row.componentPaths.emplace_back(standardizedPath(row.path));
    }
    // A kind from the caller wins over the one guessed from the extension, since the caller may
    // know more, such as a model's store or whether a virtual machine's app is installed.
    row.kind = fields.kind ? std::move(fields.kind)
                           : LargeFileKinds::forExtension(lowercasedExtension(row.path.filename().string()));
    row.id = standardizedPath(row.path);

    const std::string folder = parentPath(row.id);
    // The parts are joined with line feeds so that a search word can't match across the end of one
    // and the start of the next. The text is built here once, so a later change to the name, label
    // or kind would not reach it.
    row.searchHaystack = row.displayName() + "\n" + folder;
    if (row.sourceLabel) row.searchHaystack += "\n" + *row.sourceLabel;
    if (row.kind) row.searchHaystack += "\n" + LargeFileKinds::badgeText(*row.kind);

    // The source label has first claim on the location, then the iCloud Drive form, then the
    // folder with the home part shortened. The real folder stays searchable whichever is shown.
    if (row.sourceLabel) {
        row.locationLabel = *row.sourceLabel;
    } else if (auto cloud = iCloudDriveLocation(folder, home)) {
        row.locationLabel = std::move(*cloud);
    } else {
        row.locationLabel = abbreviatingHome(folder, standardizedPath(home));
    }
    return row;
}

std::string LargeFile::displayName() const {
    return displayNameOverride ? *displayNameOverride : path.filename().string();
}

std::string LargeFile::formattedSize() const {
    return formatBytes(sizeBytes);
}

// Each word of the query must occur somewhere in the search text, in any order and also inside
// longer words. "Café mov" looks for "cafe" and "mov" separately. An empty or blank query has no
// words and matches every row.
bool LargeFile::matches(std::string_view searchQuery) const {
    const std::u32string query = foldedText(searchQuery);
    std::u32string haystack;  // folded once, and only for a query with pieces
    size_t start = 0;
    while (start < query.size()) {
        while (start < query.size() && isBlank(query[start])) ++start;
        size_t end = start;
        while (end < query.size() && !isBlank(query[end])) ++end;
        if (end > start) {
            if (haystack.empty()) haystack = foldedText(searchHaystack);
            if (haystack.find(query.substr(start, end - start)) == std::u32string::npos) return false;
        }
        start = end;
    }
    return true;
}

namespace {

// Reverses decode for one code point by its size: U+03B1 takes two bytes, 0xC0 | 0x0E and 0x80 |
// 0x31, that is CE B1. A malformed byte that decode passed through comes out as a proper two-byte
// character.
void largeFileAppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((code >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string largeFileUtf8Text(std::u32string_view codes) {
    std::string out;
    out.reserve(codes.size());
    for (const char32_t code : codes) largeFileAppendUtf8(out, code);
    return out;
}

}  // namespace

// Whole code points are encoded the same wherever they stand, so one
// folded text holds another as bytes exactly when it does as characters.
std::string LargeFileSearch::foldedForSearch(std::string_view text) {
    return largeFileUtf8Text(foldedText(text));
}

// Splits just as LargeFile::matches does but returns the words as folded UTF-8, ready to be looked
// up in text from foldedForSearch. Keep the two loops alike, or the same query would find
// different rows by each way. A blank query gives an empty list.
std::vector<std::string> LargeFileSearch::searchPieces(std::string_view searchQuery) {
    const std::u32string query = foldedText(searchQuery);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < query.size()) {
        while (start < query.size() && isBlank(query[start])) ++start;
        size_t end = start;
        while (end < query.size() && !isBlank(query[end])) ++end;
        if (end > start) pieces.push_back(largeFileUtf8Text(std::u32string_view(query).substr(start, end - start)));
        start = end;
    }
    return pieces;
}

// Paths are compared by their stored text because fs::path's own equality goes by components, so
// "a//b" and "a/b" would count as equal. A field added to LargeFile has to be added here too, or a
// change in it goes unnoticed.
bool LargeFile::isSameText(const LargeFile& other) const {
    const auto sameText = [](const fs::path& a, const fs::path& b) { return a.native() == b.native(); };
    return sizeBytes == other.sizeBytes && lastUsed == other.lastUsed && category == other.category &&
           isSelected == other.isSelected && syncsWithICloud == other.syncsWithICloud &&
           canMoveToTrash == other.canMoveToTrash && canRemoveDownload == other.canRemoveDownload &&
           kind == other.kind && id == other.id && sameText(path, other.path) &&
           displayNameOverride == other.displayNameOverride && sourceLabel == other.sourceLabel &&
           locationLabel == other.locationLabel && searchHaystack == other.searchHaystack &&
           std::ranges::equal(componentPaths, other.componentPaths, sameText);
}

// Looks components up by exact text, so deletedPaths must hold standardized paths, the form make
// stores. One component left over makes the answer false; a row with no components counts as
// removed.
bool LargeFile::isFullyRemoved(const std::set<std::string>& deletedPaths) const {
    return std::all_of(componentPaths.begin(), componentPaths.end(),
                       [&](const fs::path& component) { return deletedPaths.contains(component.string()); });
}

// Gives nullopt for a folder outside iCloud Drive, which sends make on to the ordinary label. A
// folder "Work" directly inside it becomes "iCloud Drive/Work".
std::optional<std::string> LargeFile::iCloudDriveLocation(const fs::path& folder, const fs::path& home) {
    const std::string root = standardizedPath(home / "Library/Mobile Documents/com~apple~CloudDocs");
    const std::string path = standardizedPath(folder);
    if (path == root) return localized("iCloud Drive");
    // The closing slash keeps a sibling folder whose name merely begins like the root's from being
    // taken for its content.
    const std::string prefix = root.ends_with('/') ? root : root + "/";
    if (!path.starts_with(prefix)) return std::nullopt;
    return localized("iCloud Drive") + "/" + path.substr(prefix.size());
}

// The checks run from special to general. With one file in total the text is about "this file"; 3
// of 3 gives the "All" text, 1 of 3 the singular one, and 2 of 3 reaches the last. Nothing synced
// means no warning.
std::optional<std::string> LargeFile::iCloudDeletionWarning(int syncedCount, int totalCount) {
    if (syncedCount < 1) return std::nullopt;
    if (totalCount == 1) return localized("This file syncs with iCloud, so it also leaves your other devices.");
    if (syncedCount >= totalCount)
        return formatLocalized("All %lld files sync with iCloud, so they also leave your other devices.",
                               {static_cast<long long>(totalCount)});
    if (syncedCount == 1) return localized("1 of these files syncs with iCloud, so it also leaves your other devices.");
    return formatLocalized("%lld of these files sync with iCloud, so they also leave your other devices.",
                           {static_cast<long long>(syncedCount)});
}

// ---- The scan summary ---------------------------------------------------------

std::string LargeFileScanSummary::CloudProvider::displayName() const {
    switch (kind) {
    case Kind::iCloudDrive:
        return "iCloud Drive";
    case Kind::oneDrive:
        return "OneDrive";
    case Kind::dropbox:
        return "Dropbox";
    case Kind::googleDrive:
        return "Google Drive";
    case Kind::box:
        return "Box";
    case Kind::other:
        return otherName;
    case Kind::unknown:
        break;
    }
    // Reached for the unknown provider. Brand names above stay untranslated; only this general
    // word is localized.
    return localized("Cloud");
}

// The declaration order of Kind is the order of the groups in the summary, so reordering the enum
// reorders them.
int LargeFileScanSummary::CloudProvider::sortRank() const {
    return static_cast<int>(kind);
}

// The path decides first: inside Library/CloudStorage the provider comes from the first folder's
// name, and isUbiquitous is not looked at. Elsewhere that flag alone separates iCloud Drive from
// unknown.
LargeFileScanSummary::CloudProvider LargeFileScanSummary::CloudProvider::provider(const fs::path& file,
                                                                                  bool isUbiquitous,
                                                                                  const fs::path& home) {
    const std::string prefix = resolvedPath(home / "Library/CloudStorage") + "/";
    const std::string standardized = standardizedPath(file);
    // Only the parent goes through resolvedPath, as the prefix did, so that both are compared in
    // the same form; the file's own name is kept as it stands.
    const std::string path = resolvedPath(parentPath(standardized)) + "/" + lastComponent(standardized);
    if (path.starts_with(prefix)) {
        const std::string rest = path.substr(prefix.size());
        std::string folder;
        for (const auto& piece : fs::path(rest))
            if (!piece.empty() && piece != "/") {
                folder = piece.string();
                break;
            }
        // The part before the first "-"; a name that is all hyphens before
        // its text keeps what follows.
        const auto dash = folder.find('-');
        // "OneDrive-Work" gives "OneDrive". For "-Work" the part before the hyphen is empty, so
        // "Work" is taken, and a bare "-" stays "-". An empty name therefore means that no folder
        // was found.
        std::string name = folder;
        if (dash != std::string::npos) {
            name = folder.substr(0, dash);
            if (name.empty()) name = folder.substr(dash + 1);
            if (name.empty()) name = folder;
        }
        if (name == "OneDrive") return {Kind::oneDrive, {}};
        if (name == "Dropbox") return {Kind::dropbox, {}};
        if (name == "GoogleDrive") return {Kind::googleDrive, {}};
        if (name == "Box") return {Kind::box, {}};
        if (name.empty()) return {Kind::unknown, {}};
        return {Kind::other, name};
    }
    return {isUbiquitous ? Kind::iCloudDrive : Kind::unknown, {}};
}

// Adds one file to its provider's group, or starts a group with it. Several `other` providers
// share one rank, and the stable sort keeps them in the order they were first met instead of
// letting them swap places.
void LargeFileScanSummary::addCloudOnly(const CloudProvider& provider, int64_t bytes) {
    auto group = std::find_if(cloudOnly.begin(), cloudOnly.end(),
                              [&](const CloudGroup& candidate) { return candidate.provider == provider; });
    if (group != cloudOnly.end()) {
        group->count += 1;
        group->bytes += bytes;
    } else {
        cloudOnly.push_back({provider, 1, bytes});
    }
    std::stable_sort(cloudOnly.begin(), cloudOnly.end(), [](const CloudGroup& a, const CloudGroup& b) {
        return a.provider.sortRank() < b.provider.sortRank();
    });
}

int LargeFileScanSummary::cloudOnlyCount() const {
    int count = 0;
    for (const auto& group : cloudOnly) count += group.count;
    return count;
}

// The iCloud Drive folder has a technical name on disk, so it gets its readable one; other roots
// go by their last component.
std::string LargeFileScanSummary::rootName(const fs::path& root) {
    const std::string name = lastComponent(standardizedPath(root));
    return name == "com~apple~CloudDocs" ? localized("iCloud Drive") : name;
}

// Expects a lower-case extension without the dot, as the comparison is exact.
bool LargeFileScanSummary::isSkippedLibraryExtension(std::string_view extension) {
    return extension == "photoslibrary" || extension == "imovielibrary" || extension == "tvlibrary" ||
           extension == "musiclibrary" || extension == "theater";
}

}  // namespace vantorel
