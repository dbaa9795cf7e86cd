#include <charconv>
#include <cmath>
#include <system_error>

#include <simdjson.h>

#include "Platform/FileURL.h"
#include "Utilities/ConcurrentMap.h"
#include "Utilities/ParallelStretches.h"
#include "Services/LastScan/LastScanSnapshot.h"
#include "Utilities/Uuid.h"

// The file is written by hand and read with simdjson's DOM: a file of a
// hundred thousand rows is tens of megabytes, and both sides stay far below
// the time a general JSON library spends building its own tree first.
namespace vantorel {
namespace {

// ---- Writing ------------------------------------------------------------------

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

class Writer {
public:
    explicit Writer(std::size_t expected) { out_.reserve(expected); }

    std::string take() { return std::move(out_); }
    bool ok() const { return ok_; }

    void raw(std::string_view text) { out_ += text; }
    void key(std::string_view name) {
        string(name);
        out_ += ':';
        first_ = true;  // the value follows without a comma
    }
    void open() {
        separate();
        out_ += '{';
        first_ = true;
    }
    void close() {
        out_ += '}';
        first_ = false;
    }
    void openArray() {
        separate();
        out_ += '[';
        first_ = true;
    }
    void closeArray() {
        out_ += ']';
        first_ = false;
    }

    // JSON escaping with "/" left plain. File names need not be UTF-8; a
    // byte that is not part of a valid sequence becomes U+FFFD, since one
    // such byte would make the whole file unreadable.
    void string(std::string_view text) {
        separate();
        out_ += '"';
        std::size_t i = 0;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const auto length = utf8SequenceLength(text.substr(i));
                if (length == 0) {
                    out_ += "\xEF\xBF\xBD";
                    ++i;
                } else {
                    out_.append(text, i, length);
                    i += length;
                }
                continue;
            }
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0x0F];
                } else {
                    out_ += static_cast<char>(c);
                }
            }
            ++i;
        }
        out_ += '"';
        first_ = false;
    }
    void integer(int64_t value) {
        separate();
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        out_.append(buffer, end);
        first_ = false;
    }
    void number(double value) {
        separate();
        if (!std::isfinite(value)) {
            ok_ = false;
            out_ += '0';
            first_ = false;
            return;
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        out_.append(buffer, end);
        first_ = false;
    }
    void boolean(bool value) {
        separate();
        out_ += value ? "true" : "false";
        first_ = false;
    }
    void url(const std::filesystem::path& path) { string(FileURL::text(path)); }

    // Member helpers.
    void member(std::string_view name, std::string_view value) {
        key(name);
        string(value);
    }
    void optionalMember(std::string_view name, const std::optional<std::string>& value) {
        if (value) member(name, std::string_view(*value));
    }
    void integerMember(std::string_view name, int64_t value) {
        key(name);
        integer(value);
    }
    void integerMember(std::string_view name, const std::optional<int64_t>& value) {
        if (value) integerMember(name, *value);
    }
    void dateMember(std::string_view name, double value) {
        key(name);
        number(value);
    }
    void dateMember(std::string_view name, const std::optional<double>& value) {
        if (value) dateMember(name, *value);
    }
    void boolMember(std::string_view name, bool value) {
        key(name);
        boolean(value);
    }
    void urlMember(std::string_view name, const std::filesystem::path& value) {
        key(name);
        url(value);
    }
    void stringsMember(std::string_view name, const std::vector<std::string>& values) {
        key(name);
        openArray();
        for (const auto& value : values) string(value);
        closeArray();
    }

private:
    void separate() {
        if (!first_) out_ += ',';
    }

    std::string out_;
    bool first_ = true;
    bool ok_ = true;
};

void write(Writer& w, const SavedSafety& safety) {
    w.open();
    w.member("level", rawValue(safety.level));
    w.member("headline", safety.headline);
    w.member("explanation", safety.explanation);
    w.member("recoverySteps", safety.recoverySteps);
    w.optionalMember("reinstallCommand", safety.reinstallCommand);
    w.close();
}

void write(Writer& w, const SavedCacheItem& item) {
    w.open();
    w.optionalMember("definitionKey", item.definitionKey);
    w.key("locations");
    w.openArray();
    for (const auto& location : item.locations) {
        w.open();
        w.urlMember("path", location.path);
        w.member("standardizedPath", location.standardizedPath);
        w.integerMember("sizeBytes", location.sizeBytes);
        w.dateMember("lastModified", location.lastModified);
        w.member("folderName", location.folderName);
        w.close();
    }
    w.closeArray();
    w.member("appName", item.appName);
    w.key("safety");
    write(w, item.safety);
    w.member("reinstallSafety", item.reinstallSafety);
    w.member("gitStatus", item.gitStatus);
    w.close();
}

void write(Writer& w, const SavedDevTool& tool) {
    w.open();
    w.member("definitionKey", tool.definitionKey);
    w.member("toolName", tool.toolName);
    w.key("paths");
    w.openArray();
    for (const auto& path : tool.paths) w.url(path);
    w.closeArray();
    w.stringsMember("standardizedPaths", tool.standardizedPaths);
    w.integerMember("sizeBytes", tool.sizeBytes);
    w.key("pathSizeBytesByPath");
    w.open();
    for (const auto& [path, bytes] : tool.pathSizeBytesByPath) w.integerMember(path, bytes);
    w.close();
    w.dateMember("lastModified", tool.lastModified);
    w.boolMember("isDetected", tool.isDetected);
    w.key("safety");
    write(w, tool.safety);
    w.member("reinstallSafety", tool.reinstallSafety);
    w.close();
}

void write(Writer& w, const SavedSimulatorDevice& device) {
    w.open();
    w.member("id", device.id);
    w.member("deviceName", device.deviceName);
    w.member("runtimeVersion", device.runtimeVersion);
    w.boolMember("isAvailable", device.isAvailable);
    w.dateMember("lastBootedAt", device.lastBootedAt);
    w.integerMember("sizeOnDisk", device.sizeOnDisk);
    w.urlMember("folderURL", device.folderURL);
    w.key("safety");
    write(w, device.safety);
    w.close();
}

void write(Writer& w, const SavedSimulatorRuntime& runtime) {
    w.open();
    w.member("id", runtime.id);
    w.member("runtimeIdentifier", runtime.runtimeIdentifier);
    w.member("platformName", runtime.platformName);
    w.member("version", runtime.version);
    w.member("build", runtime.build);
    w.member("kind", runtime.kind);
    w.member("state", runtime.state);
    w.integerMember("sizeBytes", runtime.sizeBytes);
    w.dateMember("lastUsedAt", runtime.lastUsedAt);
    w.integerMember("deviceCount", runtime.deviceCount);
    w.urlMember("locationURL", runtime.locationURL);
    w.key("safety");
    write(w, runtime.safety);
    w.close();
}

void write(Writer& w, const SavedProjectGroup& group) {
    w.open();
    w.member("displayName", group.displayName);
    w.urlMember("rootPath", group.rootPath);
    w.stringsMember("inferredTypes", group.inferredTypes);
    w.key("artifacts");
    w.openArray();
    for (const auto& artifact : group.artifacts) {
        w.open();
        w.member("kind", artifact.kind);
        w.urlMember("path", artifact.path);
        w.urlMember("projectRoot", artifact.projectRoot);
        w.integerMember("sizeBytes", artifact.sizeBytes);
        w.dateMember("lastModified", artifact.lastModified);
        w.key("safety");
        write(w, artifact.safety);
        w.member("reinstallSafety", artifact.reinstallSafety);
        w.member("gitStatus", artifact.gitStatus);
        w.optionalMember("checkFirstReason", artifact.checkFirstReason);
        w.close();
    }
    w.closeArray();
    w.close();
}

void write(Writer& w, const SavedInstalledApp& app) {
    w.open();
    w.member("name", app.name);
    w.urlMember("bundleURL", app.bundleURL);
    w.optionalMember("bundleID", app.bundleID);
    w.integerMember("bundleSizeBytes", app.bundleSizeBytes);
    w.dateMember("lastOpened", app.lastOpened);
    w.optionalMember("caskToken", app.caskToken);
    if (app.caskPrefix) w.urlMember("caskPrefix", *app.caskPrefix);
    w.integerMember("removableBytes", app.removableBytes);
    w.close();
}

void write(Writer& w, const SavedLeftover& leftover) {
    w.open();
    w.urlMember("path", leftover.path);
    w.integerMember("sizeBytes", leftover.sizeBytes);
    w.member("category", leftover.category);
    w.key("safety");
    write(w, leftover.safety);
    w.member("matchReason", leftover.matchReason);
    w.optionalMember("keptForApp", leftover.keptForApp);
    w.dateMember("lastModified", leftover.lastModified);
    w.stringsMember("ownerBundleIDs", leftover.ownerBundleIDs);
    w.close();
}

template <typename Row>
void writeSection(Writer& w, std::string_view name, const std::optional<SavedSection<Row>>& section) {
    if (!section) return;
    w.key(name);
    w.open();
    w.dateMember("savedAt", section->savedAt);
    w.key("rows");
    w.openArray();
    for (const auto& row : section->rows) write(w, row);
    w.closeArray();
    w.close();
}

template <typename Row>
std::size_t rowCount(const std::optional<SavedSection<Row>>& section) {
    return section ? section->rows.size() : 0;
}

// ---- Reading ------------------------------------------------------------------

// Thrown inside the reader only: any unreadable value fails the whole file.
struct Unreadable {};

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

template <typename T>
T must(simdjson::simdjson_result<T> result) {
    T value;
    if (std::move(result).get(value)) throw Unreadable{};
    return value;
}

// A member that must be there, not null.
element required(const object& o, std::string_view name) {
    element value;
    if (o.at_key(name).get(value) || value.is_null()) throw Unreadable{};
    return value;
}

// A member that may be missing or null.
std::optional<element> optional(const object& o, std::string_view name) {
    element value;
    if (o.at_key(name).get(value) || value.is_null()) return std::nullopt;
    return value;
}

object asObject(const element& value) {
    return must(value.get_object());
}
array asArray(const element& value) {
    return must(value.get_array());
}
std::string asString(const element& value) {
    return std::string(must(value.get_string()));
}
// A whole number that fits a signed 64-bit integer, written with or without
// a fraction part of zero.
int64_t asInt64(const element& value) {
    int64_t whole = 0;
    if (!value.get_int64().get(whole)) return whole;
    if (!value.is_double()) throw Unreadable{};
    const double number = must(value.get_double());
    if (number != std::floor(number) || number < -9.2233720368547758e18 || number >= 9.2233720368547758e18)
        throw Unreadable{};
    return static_cast<int64_t>(number);
}
double asDate(const element& value) {
    return must(value.get_double());
}
bool asBool(const element& value) {
    return must(value.get_bool());
}
std::filesystem::path asURL(const element& value) {
    auto path = FileURL::path(must(value.get_string()));
    if (!path) throw Unreadable{};
    return std::move(*path);
}

std::string text(const object& o, std::string_view name) {
    return asString(required(o, name));
}
std::optional<std::string> optionalText(const object& o, std::string_view name) {
    auto value = optional(o, name);
    return value ? std::optional(asString(*value)) : std::nullopt;
}
std::vector<std::string> texts(const object& o, std::string_view name) {
    std::vector<std::string> result;
    for (element entry : asArray(required(o, name))) result.push_back(asString(entry));
    return result;
}

SavedSafety readSafety(const element& value) {
    const auto o = asObject(value);
    SavedSafety safety;
    const auto level = safetyLevelFromRawValue(must(required(o, "level").get_string()));
    if (!level) throw Unreadable{};
    safety.level = *level;
    safety.headline = text(o, "headline");
    safety.explanation = text(o, "explanation");
    safety.recoverySteps = text(o, "recoverySteps");
    safety.reinstallCommand = optionalText(o, "reinstallCommand");
    return safety;
}

SavedCacheItem readCacheItem(const object& o) {
    SavedCacheItem item;
    item.definitionKey = optionalText(o, "definitionKey");
    for (element entry : asArray(required(o, "locations"))) {
        const auto l = asObject(entry);
        SavedCacheItem::Location location;
        location.path = asURL(required(l, "path"));
        location.standardizedPath = text(l, "standardizedPath");
        location.sizeBytes = asInt64(required(l, "sizeBytes"));
        location.lastModified = asDate(required(l, "lastModified"));
        location.folderName = text(l, "folderName");
        item.locations.push_back(std::move(location));
    }
    item.appName = text(o, "appName");
    item.safety = readSafety(required(o, "safety"));
    item.reinstallSafety = text(o, "reinstallSafety");
    item.gitStatus = text(o, "gitStatus");
    return item;
}

SavedDevTool readDevTool(const object& o) {
    SavedDevTool tool;
    tool.definitionKey = text(o, "definitionKey");
    tool.toolName = text(o, "toolName");
    for (element entry : asArray(required(o, "paths"))) tool.paths.push_back(asURL(entry));
    tool.standardizedPaths = texts(o, "standardizedPaths");
    tool.sizeBytes = asInt64(required(o, "sizeBytes"));
    for (auto field : asObject(required(o, "pathSizeBytesByPath")))
        tool.pathSizeBytesByPath[std::string(field.key)] = asInt64(field.value);
    tool.lastModified = asDate(required(o, "lastModified"));
    tool.isDetected = asBool(required(o, "isDetected"));
    tool.safety = readSafety(required(o, "safety"));
    tool.reinstallSafety = text(o, "reinstallSafety");
    return tool;
}

SavedSimulatorDevice readDevice(const object& o) {
    SavedSimulatorDevice device;
    device.id = text(o, "id");
    if (!isUuidString(device.id)) throw Unreadable{};
    for (char& c : device.id)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    device.deviceName = text(o, "deviceName");
    device.runtimeVersion = text(o, "runtimeVersion");
    device.isAvailable = asBool(required(o, "isAvailable"));
    if (auto value = optional(o, "lastBootedAt")) device.lastBootedAt = asDate(*value);
    if (auto value = optional(o, "sizeOnDisk")) device.sizeOnDisk = asInt64(*value);
    device.folderURL = asURL(required(o, "folderURL"));
    device.safety = readSafety(required(o, "safety"));
    return device;
}

SavedSimulatorRuntime readRuntime(const object& o) {
    SavedSimulatorRuntime runtime;
    runtime.id = text(o, "id");
    runtime.runtimeIdentifier = text(o, "runtimeIdentifier");
    runtime.platformName = text(o, "platformName");
    runtime.version = text(o, "version");
    runtime.build = text(o, "build");
    runtime.kind = text(o, "kind");
    runtime.state = text(o, "state");
    runtime.sizeBytes = asInt64(required(o, "sizeBytes"));
    if (auto value = optional(o, "lastUsedAt")) runtime.lastUsedAt = asDate(*value);
    if (auto value = optional(o, "deviceCount")) runtime.deviceCount = asInt64(*value);
    runtime.locationURL = asURL(required(o, "locationURL"));
    runtime.safety = readSafety(required(o, "safety"));
    return runtime;
}

SavedProjectGroup readProject(const object& o) {
    SavedProjectGroup group;
    group.displayName = text(o, "displayName");
    group.rootPath = asURL(required(o, "rootPath"));
    group.inferredTypes = texts(o, "inferredTypes");
    for (element entry : asArray(required(o, "artifacts"))) {
        const auto a = asObject(entry);
        SavedProjectGroup::Artifact artifact;
        artifact.kind = text(a, "kind");
        artifact.path = asURL(required(a, "path"));
        artifact.projectRoot = asURL(required(a, "projectRoot"));
        artifact.sizeBytes = asInt64(required(a, "sizeBytes"));
        artifact.lastModified = asDate(required(a, "lastModified"));
        artifact.safety = readSafety(required(a, "safety"));
        artifact.reinstallSafety = text(a, "reinstallSafety");
        artifact.gitStatus = text(a, "gitStatus");
        artifact.checkFirstReason = optionalText(a, "checkFirstReason");
        group.artifacts.push_back(std::move(artifact));
    }
    return group;
}

SavedInstalledApp readApp(const object& o) {
    SavedInstalledApp app;
    app.name = text(o, "name");
    app.bundleURL = asURL(required(o, "bundleURL"));
    app.bundleID = optionalText(o, "bundleID");
    app.bundleSizeBytes = asInt64(required(o, "bundleSizeBytes"));
    if (auto value = optional(o, "lastOpened")) app.lastOpened = asDate(*value);
    app.caskToken = optionalText(o, "caskToken");
    if (auto value = optional(o, "caskPrefix")) app.caskPrefix = asURL(*value);
    if (auto value = optional(o, "removableBytes")) app.removableBytes = asInt64(*value);
    return app;
}

SavedLeftover readLeftover(const object& o) {
    SavedLeftover leftover;
    leftover.path = asURL(required(o, "path"));
    leftover.sizeBytes = asInt64(required(o, "sizeBytes"));
    leftover.category = text(o, "category");
    leftover.safety = readSafety(required(o, "safety"));
    leftover.matchReason = text(o, "matchReason");
    leftover.keptForApp = optionalText(o, "keptForApp");
    leftover.lastModified = asDate(required(o, "lastModified"));
    leftover.ownerBundleIDs = texts(o, "ownerBundleIDs");
    return leftover;
}

template <typename Row, typename Read>
void readSection(const object& top, std::string_view name, std::optional<SavedSection<Row>>& section, Read read) {
    const auto value = optional(top, name);
    if (!value) return;
    const auto o = asObject(*value);
    SavedSection<Row> result;
    result.savedAt = asDate(required(o, "savedAt"));
    const auto rows = asArray(required(o, "rows"));
    std::vector<element> elements;
    elements.reserve(rows.size());
    for (element row : rows) elements.push_back(row);
    // A long section is read in stretches on several threads: the parsed
    // document is only read, and each stretch builds its own rows.
    const auto stretches = ParallelStretches::of(elements.size());
    auto parts = ConcurrentMap::values(stretches, ParallelStretches::width(stretches),
                                       [&](const ParallelStretches::Range& range) -> std::optional<std::vector<Row>> {
                                           std::vector<Row> part;
                                           part.reserve(range.end - range.begin);
                                           try {
                                               for (auto i = range.begin; i < range.end; ++i)
                                                   part.push_back(read(asObject(elements[i])));
                                           } catch (const Unreadable&) {
                                               return std::nullopt;
                                           }
                                           return part;
                                       });
    result.rows.reserve(elements.size());
    for (auto& part : parts) {
        if (!part) throw Unreadable{};
        std::move(part->begin(), part->end(), std::back_inserter(result.rows));
    }
    section = std::move(result);
}

std::optional<LastScanSnapshot> decode(simdjson::dom::parser& parser, const simdjson::padded_string& json) {
    element root;
    if (parser.parse(json).get(root)) return std::nullopt;
    try {
        const auto top = asObject(root);
        LastScanSnapshot snapshot;
        snapshot.version = asInt64(required(top, "version"));
        snapshot.appBuild = text(top, "appBuild");
        readSection(top, "appCaches", snapshot.appCaches, readCacheItem);
        readSection(top, "devTools", snapshot.devTools, readDevTool);
        readSection(top, "simulators", snapshot.simulators, readDevice);
        readSection(top, "runtimes", snapshot.runtimes, readRuntime);
        readSection(top, "projects", snapshot.projects, readProject);
        readSection(top, "apps", snapshot.apps, readApp);
        readSection(top, "leftovers", snapshot.leftovers, readLeftover);
        return snapshot;
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> encodeLastScan(const LastScanSnapshot& snapshot) {
    // About half a kilobyte a row with real safety texts.
    const std::size_t rows = rowCount(snapshot.appCaches) + rowCount(snapshot.devTools) +
                             rowCount(snapshot.simulators) + rowCount(snapshot.runtimes) + rowCount(snapshot.projects) +
                             rowCount(snapshot.apps) + rowCount(snapshot.leftovers);
    Writer w(256 + rows * 640);
    w.open();
    w.integerMember("version", snapshot.version);
    w.member("appBuild", snapshot.appBuild);
    writeSection(w, "appCaches", snapshot.appCaches);
    writeSection(w, "devTools", snapshot.devTools);
    writeSection(w, "simulators", snapshot.simulators);
    writeSection(w, "runtimes", snapshot.runtimes);
    writeSection(w, "projects", snapshot.projects);
    writeSection(w, "apps", snapshot.apps);
    writeSection(w, "leftovers", snapshot.leftovers);
    w.close();
    if (!w.ok()) return std::nullopt;
    return w.take();
}

std::optional<LastScanSnapshot> decodeLastScan(std::string_view json) {
    simdjson::dom::parser parser;
    return decode(parser, simdjson::padded_string(json));
}

std::optional<LastScanSnapshot> decodeLastScanFile(const std::filesystem::path& file, bool* existed) {
    std::error_code error;
    const bool present = std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found;
    if (existed) *existed = present;
    simdjson::padded_string json;
    if (simdjson::padded_string::load(file.native()).get(json)) return std::nullopt;
    simdjson::dom::parser parser;
    return decode(parser, json);
}

}  // namespace vantorel
