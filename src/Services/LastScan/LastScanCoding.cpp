#include <algorithm>
#include <bit>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <deque>
#include <functional>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/FileURL.h"
#include "Utilities/ParallelStretches.h"
#include "Services/LastScan/LastScanSnapshot.h"
#include "Services/LastScan/LastScanStretches.h"
#include "Utilities/Uuid.h"

// The file is written by hand and read with simdjson's on-demand API straight
// into the records, with no tree in between: a file of a hundred thousand
// rows is tens of megabytes. A first pass finds each section's rows and hands
// them, a stretch at a time, to several threads that read them while it goes
// on, each row parsed and checked on its own.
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
    // Paths kept as text are written without parsing them.
    template <typename Path>
    void url(const Path& path) {
        string(FileURL::textOfPath(path.native()));
    }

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
    template <typename Path>
    void urlMember(std::string_view name, const Path& value) {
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
    w.member("headline", safety.headline.view());
    w.member("explanation", safety.explanation.view());
    w.member("recoverySteps", safety.recoverySteps.view());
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

namespace od = simdjson::ondemand;

template <typename T>
T must(simdjson::simdjson_result<T>&& result) {
    T value;
    if (std::move(result).get(value)) throw Unreadable{};
    return value;
}

// The member names of one kind of object. The optional ones may be absent or
// null; every other one must be there with a value.
template <std::size_t N>
struct Members {
    static_assert(N <= 32);
    std::array<std::string_view, N> names{};
    std::uint32_t required = 0;

    consteval Members(const std::string_view (&all)[N], std::initializer_list<std::string_view> optional = {}) {
        for (std::size_t i = 0; i < N; ++i) names[i] = all[i];
        required = N == 32 ? ~0u : (1u << N) - 1;
        for (auto name : optional) required &= ~(1u << (*this)(name));
    }
    // The position of a member; a name that is not one of them does not
    // compile.
    consteval std::size_t operator()(std::string_view name) const {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == name) return i;
        throw "not a member";
    }
    std::optional<std::size_t> find(std::string_view key) const {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == key) return i;
        return std::nullopt;
    }
};

// Hands every known member with a value to `read(position, value)`, in the
// file's order; unknown members are skipped and null reads as absent.
template <std::size_t N, typename Read>
void readMembers(od::object object, const Members<N>& members, Read read) {
    std::uint32_t seen = 0;
    for (auto field : object) {
        od::field member = must(std::move(field));
        const auto at = members.find(must(member.unescaped_key()));
        if (!at) continue;
        od::value& value = member.value();
        if (must(value.is_null())) continue;
        read(*at, value);
        seen |= 1u << *at;
    }
    if ((seen & members.required) != members.required) throw Unreadable{};
}

od::object asObject(od::value& value) {
    return must(value.get_object());
}
std::string text(od::value& value) {
    return std::string(must(value.get_string()));
}
// A number written with a fraction part of zero that a signed 64-bit
// integer holds.
int64_t wholeFromReal(double real) {
    if (real != std::floor(real) || real < -9.2233720368547758e18 || real >= 9.2233720368547758e18) throw Unreadable{};
    return static_cast<int64_t>(real);
}
// A whole number that fits a signed 64-bit integer, written with or without
// a fraction part of zero.
int64_t whole(od::value& value) {
    auto number = must(value.get_number());
    switch (number.get_number_type()) {
    case od::number_type::signed_integer:
        return number.get_int64();
    case od::number_type::floating_point_number:
        return wholeFromReal(number.get_double());
    default:
        throw Unreadable{};
    }
}
double date(od::value& value) {
    return must(value.get_double());
}
bool flag(od::value& value) {
    return must(value.get_bool());
}
std::filesystem::path url(std::string_view text) {
    auto path = FileURL::path(text);
    if (!path) throw Unreadable{};
    return std::move(*path);
}
std::filesystem::path url(od::value& value) {
    return url(must(value.get_string()));
}
// The same kept as text, parsed only when a caller needs its parts.
PathText urlText(od::value& value) {
    auto text = FileURL::pathText(must(value.get_string()));
    if (!text) throw Unreadable{};
    return std::move(*text);
}
std::vector<std::string> texts(od::value& value) {
    std::vector<std::string> result;
    for (auto entry : must(value.get_array())) result.emplace_back(must(entry.get_string()));
    return result;
}
template <typename Each>
void forEachObject(od::value& value, Each each) {
    for (auto entry : must(value.get_array())) each(must(entry.get_object()));
}

constexpr Members safetyMembers({"level", "headline", "explanation", "recoverySteps", "reinstallCommand"},
                                {"reinstallCommand"});

// The safety texts a reading thread has read so far. Nearly every row's
// texts come from one rule or definition shared with many others, so equal
// texts become one shared text instead of one allocation per row. Keys view
// the characters of the shared texts they map to.
using SafetyTexts = std::unordered_map<std::string_view, SharedText>;

SharedText sharedText(od::value& value, SafetyTexts& safetyTexts) {
    const std::string_view read = must(value.get_string());
    if (read.empty()) return {};
    if (const auto found = safetyTexts.find(read); found != safetyTexts.end()) return found->second;
    SharedText made(read);
    safetyTexts.emplace(made.view(), made);
    return made;
}

SavedSafety readSafety(od::value& value, SafetyTexts& safetyTexts) {
    constexpr auto& m = safetyMembers;
    SavedSafety safety;
    readMembers(asObject(value), m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("level"): {
            const auto level = safetyLevelFromRawValue(must(v.get_string()));
            if (!level) throw Unreadable{};
            safety.level = *level;
            break;
        }
        case m("headline"):
            safety.headline = sharedText(v, safetyTexts);
            break;
        case m("explanation"):
            safety.explanation = sharedText(v, safetyTexts);
            break;
        case m("recoverySteps"):
            safety.recoverySteps = sharedText(v, safetyTexts);
            break;
        case m("reinstallCommand"):
            safety.reinstallCommand = text(v);
            break;
        }
    });
    return safety;
}

constexpr Members locationMembers({"path", "standardizedPath", "sizeBytes", "lastModified", "folderName"});
constexpr Members cacheItemMembers({"definitionKey", "locations", "appName", "safety", "reinstallSafety", "gitStatus"},
                                   {"definitionKey"});

SavedCacheItem readCacheItem(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = cacheItemMembers;
    SavedCacheItem item;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("definitionKey"):
            item.definitionKey = text(v);
            break;
        case m("locations"):
            item.locations.clear();
            forEachObject(v, [&](od::object l) {
                constexpr auto& lm = locationMembers;
                auto& location = item.locations.emplace_back();
                readMembers(l, lm, [&](std::size_t field, od::value& lv) {
                    switch (field) {
                    case lm("path"):
                        location.path = urlText(lv);
                        break;
                    case lm("standardizedPath"):
                        location.standardizedPath = text(lv);
                        break;
                    case lm("sizeBytes"):
                        location.sizeBytes = whole(lv);
                        break;
                    case lm("lastModified"):
                        location.lastModified = date(lv);
                        break;
                    case lm("folderName"):
                        location.folderName = text(lv);
                        break;
                    }
                });
            });
            break;
        case m("appName"):
            item.appName = text(v);
            break;
        case m("safety"):
            item.safety = readSafety(v, safetyTexts);
            break;
        case m("reinstallSafety"):
            item.reinstallSafety = text(v);
            break;
        case m("gitStatus"):
            item.gitStatus = text(v);
            break;
        }
    });
    return item;
}

constexpr Members devToolMembers({"definitionKey", "toolName", "paths", "standardizedPaths", "sizeBytes",
                                  "pathSizeBytesByPath", "lastModified", "isDetected", "safety", "reinstallSafety"});

SavedDevTool readDevTool(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = devToolMembers;
    SavedDevTool tool;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("definitionKey"):
            tool.definitionKey = text(v);
            break;
        case m("toolName"):
            tool.toolName = text(v);
            break;
        case m("paths"):
            tool.paths.clear();
            for (auto entry : must(v.get_array())) tool.paths.push_back(url(must(entry.get_string())));
            break;
        case m("standardizedPaths"):
            tool.standardizedPaths = texts(v);
            break;
        case m("sizeBytes"):
            tool.sizeBytes = whole(v);
            break;
        case m("pathSizeBytesByPath"):
            tool.pathSizeBytesByPath.clear();
            for (auto field : asObject(v)) {
                od::field entry = must(std::move(field));
                const std::string path(must(entry.unescaped_key()));
                tool.pathSizeBytesByPath[path] = whole(entry.value());
            }
            break;
        case m("lastModified"):
            tool.lastModified = date(v);
            break;
        case m("isDetected"):
            tool.isDetected = flag(v);
            break;
        case m("safety"):
            tool.safety = readSafety(v, safetyTexts);
            break;
        case m("reinstallSafety"):
            tool.reinstallSafety = text(v);
            break;
        }
    });
    return tool;
}

constexpr Members deviceMembers({"id", "deviceName", "runtimeVersion", "isAvailable", "lastBootedAt", "sizeOnDisk",
                                 "folderURL", "safety"},
                                {"lastBootedAt", "sizeOnDisk"});

SavedSimulatorDevice readDevice(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = deviceMembers;
    SavedSimulatorDevice device;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("id"):
            device.id = text(v);
            if (!isUuidString(device.id)) throw Unreadable{};
            for (char& c : device.id)
                if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
            break;
        case m("deviceName"):
            device.deviceName = text(v);
            break;
        case m("runtimeVersion"):
            device.runtimeVersion = text(v);
            break;
        case m("isAvailable"):
            device.isAvailable = flag(v);
            break;
        case m("lastBootedAt"):
            device.lastBootedAt = date(v);
            break;
        case m("sizeOnDisk"):
            device.sizeOnDisk = whole(v);
            break;
        case m("folderURL"):
            device.folderURL = url(v);
            break;
        case m("safety"):
            device.safety = readSafety(v, safetyTexts);
            break;
        }
    });
    return device;
}

constexpr Members runtimeMembers({"id", "runtimeIdentifier", "platformName", "version", "build", "kind", "state",
                                  "sizeBytes", "lastUsedAt", "deviceCount", "locationURL", "safety"},
                                 {"lastUsedAt", "deviceCount"});

SavedSimulatorRuntime readRuntime(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = runtimeMembers;
    SavedSimulatorRuntime runtime;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("id"):
            runtime.id = text(v);
            break;
        case m("runtimeIdentifier"):
            runtime.runtimeIdentifier = text(v);
            break;
        case m("platformName"):
            runtime.platformName = text(v);
            break;
        case m("version"):
            runtime.version = text(v);
            break;
        case m("build"):
            runtime.build = text(v);
            break;
        case m("kind"):
            runtime.kind = text(v);
            break;
        case m("state"):
            runtime.state = text(v);
            break;
        case m("sizeBytes"):
            runtime.sizeBytes = whole(v);
            break;
        case m("lastUsedAt"):
            runtime.lastUsedAt = date(v);
            break;
        case m("deviceCount"):
            runtime.deviceCount = whole(v);
            break;
        case m("locationURL"):
            runtime.locationURL = url(v);
            break;
        case m("safety"):
            runtime.safety = readSafety(v, safetyTexts);
            break;
        }
    });
    return runtime;
}

constexpr Members artifactMembers({"kind", "path", "projectRoot", "sizeBytes", "lastModified", "safety",
                                   "reinstallSafety", "gitStatus", "checkFirstReason"},
                                  {"checkFirstReason"});
constexpr Members projectMembers({"displayName", "rootPath", "inferredTypes", "artifacts"});

SavedProjectGroup::Artifact readArtifact(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = artifactMembers;
    SavedProjectGroup::Artifact artifact;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("kind"):
            artifact.kind = text(v);
            break;
        case m("path"):
            artifact.path = urlText(v);
            break;
        case m("projectRoot"):
            artifact.projectRoot = urlText(v);
            break;
        case m("sizeBytes"):
            artifact.sizeBytes = whole(v);
            break;
        case m("lastModified"):
            artifact.lastModified = date(v);
            break;
        case m("safety"):
            artifact.safety = readSafety(v, safetyTexts);
            break;
        case m("reinstallSafety"):
            artifact.reinstallSafety = text(v);
            break;
        case m("gitStatus"):
            artifact.gitStatus = text(v);
            break;
        case m("checkFirstReason"):
            artifact.checkFirstReason = text(v);
            break;
        }
    });
    return artifact;
}

SavedProjectGroup readProject(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = projectMembers;
    SavedProjectGroup group;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("displayName"):
            group.displayName = text(v);
            break;
        case m("rootPath"):
            group.rootPath = urlText(v);
            break;
        case m("inferredTypes"):
            group.inferredTypes = texts(v);
            break;
        case m("artifacts"):
            group.artifacts.clear();
            forEachObject(v, [&](od::object a) { group.artifacts.push_back(readArtifact(a, safetyTexts)); });
            break;
        }
    });
    return group;
}

constexpr Members appMembers({"name", "bundleURL", "bundleID", "bundleSizeBytes", "lastOpened", "caskToken",
                              "caskPrefix", "removableBytes"},
                             {"bundleID", "lastOpened", "caskToken", "caskPrefix", "removableBytes"});

// Apps carry no safety texts; the table is taken so every row reader reads alike.
SavedInstalledApp readApp(od::object o, SafetyTexts&) {
    constexpr auto& m = appMembers;
    SavedInstalledApp app;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("name"):
            app.name = text(v);
            break;
        case m("bundleURL"):
            app.bundleURL = url(v);
            break;
        case m("bundleID"):
            app.bundleID = text(v);
            break;
        case m("bundleSizeBytes"):
            app.bundleSizeBytes = whole(v);
            break;
        case m("lastOpened"):
            app.lastOpened = date(v);
            break;
        case m("caskToken"):
            app.caskToken = text(v);
            break;
        case m("caskPrefix"):
            app.caskPrefix = url(v);
            break;
        case m("removableBytes"):
            app.removableBytes = whole(v);
            break;
        }
    });
    return app;
}

constexpr Members leftoverMembers({"path", "sizeBytes", "category", "safety", "matchReason", "keptForApp",
                                   "lastModified", "ownerBundleIDs"},
                                  {"keptForApp"});

SavedLeftover readLeftover(od::object o, SafetyTexts& safetyTexts) {
    constexpr auto& m = leftoverMembers;
    SavedLeftover leftover;
    readMembers(o, m, [&](std::size_t member, od::value& v) {
        switch (member) {
        case m("path"):
            leftover.path = url(v);
            break;
        case m("sizeBytes"):
            leftover.sizeBytes = whole(v);
            break;
        case m("category"):
            leftover.category = text(v);
            break;
        case m("safety"):
            leftover.safety = readSafety(v, safetyTexts);
            break;
        case m("matchReason"):
            leftover.matchReason = text(v);
            break;
        case m("keptForApp"):
            leftover.keptForApp = text(v);
            break;
        case m("lastModified"):
            leftover.lastModified = date(v);
            break;
        case m("ownerBundleIDs"):
            leftover.ownerBundleIDs = texts(v);
            break;
        }
    });
    return leftover;
}

// ---- The file -----------------------------------------------------------------

// A file's bytes mapped read-only, followed by zeroed padding the parser may
// read past the end. The pages come straight from the file cache: a file of
// tens of megabytes is not copied into fresh memory first. The file is only
// ever replaced by a rename, never rewritten in place, so the mapped bytes
// stay as they were while they are read.
class MappedFile {
public:
    static std::unique_ptr<MappedFile> open(const std::filesystem::path& file, bool* existed) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (existed) *existed = fd >= 0 || errno != ENOENT;
        if (fd < 0) return nullptr;
        struct stat status {};
        std::unique_ptr<MappedFile> mapped;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) mapped = map(fd, std::size_t(status.st_size));
        ::close(fd);
        return mapped;
    }
    ~MappedFile() { ::munmap(base_, reserved_); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    simdjson::padded_string_view view() const {
        return simdjson::padded_string_view(static_cast<const char*>(base_), size_, reserved_);
    }

private:
    MappedFile(void* base, std::size_t size, std::size_t reserved) : base_(base), size_(size), reserved_(reserved) {}

    static std::unique_ptr<MappedFile> map(int fd, std::size_t size) {
        const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t reserved = (size + simdjson::SIMDJSON_PADDING + page - 1) / page * page;
        // Zeroed pages for the whole span first; the file then covers its
        // part, and what follows its end reads as zeros.
        void* base = ::mmap(nullptr, reserved, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        if (size > 0 && ::mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
            ::munmap(base, reserved);
            return nullptr;
        }
        return std::unique_ptr<MappedFile>(new MappedFile(base, size, reserved));
    }

    void* base_;
    std::size_t size_;
    std::size_t reserved_;
};

// ---- The outline --------------------------------------------------------------

// A value the outline found, parsed on its own.
simdjson::dom::element parsedValue(simdjson::dom::parser& parser, std::string_view text) {
    simdjson::dom::element element;
    if (parser.parse(text.data(), text.size()).get(element)) throw Unreadable{};
    return element;
}

// Where an object or array that starts at `at` ends: one past its closing
// bracket, or null when the bytes end first. Brackets inside strings do not
// count; a backslash steps over the byte after it. Whether the brackets pair
// up by kind, and everything else, is left to the parser that reads the
// value. The rows are most of a large file, so whole blocks of bytes are
// looked at together: outside the rare blocks with a backslash, a block's
// quotes give the stretches inside strings at once.
const char* pastNestedValue(const char* at, const char* end) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // One byte at a time, carrying the state across.
    const auto step = [&](char c) {
        if (escaped) {
            escaped = false;
        } else if (inString) {
            if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            return --depth == 0;
        }
        return false;
    };
#if defined(__SSE2__)
    constexpr std::size_t block = 64;
    const auto maskOf = [](const __m128i(&bytes)[4], char c) {
        const __m128i wanted = _mm_set1_epi8(c);
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i)
            mask |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes[i], wanted)))) << (16 * i);
        return mask;
    };
    while (std::size_t(end - at) >= block) {
        __m128i bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
        const auto backslashes = maskOf(bytes, '\\');
        if (backslashes != 0 || escaped) {
            for (std::size_t i = 0; i < block; ++i)
                if (step(at[i])) return at + i + 1;
            at += block;
            continue;
        }
        const auto quotes = maskOf(bytes, '"');
        // Each bit set from an opening quote up to its closing one.
        auto inside = quotes;
        for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
        if (inString) inside = ~inside;
        const auto opens = (maskOf(bytes, '{') | maskOf(bytes, '[')) & ~inside;
        auto brackets = opens | ((maskOf(bytes, '}') | maskOf(bytes, ']')) & ~inside);
        while (brackets != 0) {
            const int i = std::countr_zero(brackets);
            brackets &= brackets - 1;
            if (opens & (std::uint64_t(1) << i)) {
                ++depth;
            } else if (--depth == 0) {
                return at + i + 1;
            }
        }
        if (std::popcount(quotes) % 2 != 0) inString = !inString;
        at += block;
    }
#endif
    for (; at < end; ++at)
        if (step(*at)) return at + 1;
    return nullptr;
}

// The first pass over the bytes: a small reader of the outer levels that
// finds the header, each section's save date and the text of each row
// without reading the rows, and reports each to `sink` as it goes:
// `header(name, text)` for "version" and "appBuild", `savedAt(section,
// text)`, `row(section, text)` and `sectionEnd(section)`. Every piece it
// finds is checked by a full parser later: the rows by the pass that reads
// them, the other values by the sink.
//
// A known member may appear only once in the file's object and in a
// section's: rows go out to be read while the rest of the file is still
// unread, so a later member of the same name could not replace them.
template <typename Sink>
class Outline {
public:
    Outline(std::string_view json, Sink& sink) : at_(json.data()), end_(json.data() + json.size()), sink_(sink) {}

    void read() {
        std::uint32_t seen = 0;
        object([&](std::string_view key) {
            if (key == "version" || key == "appBuild") {
                once(seen, key == "version" ? 0 : 1);
                sink_.header(key, value());
            } else if (const auto section = lastScanSectionFromRawValue(key)) {
                once(seen, 2 + static_cast<int>(*section));
                if (isNull()) return;
                sectionText(*section);
            } else {
                checked(value());
            }
        });
        space();
        if (at_ != end_) throw Unreadable{};
        if ((seen & 3u) != 3u) throw Unreadable{};
    }

private:
    static void once(std::uint32_t& seen, int member) {
        const auto bit = 1u << member;
        if (seen & bit) throw Unreadable{};
        seen |= bit;
    }

    void sectionText(LastScanSection section) {
        std::uint32_t seen = 0;
        object([&](std::string_view key) {
            if (key == "savedAt") {
                once(seen, 0);
                if (isNull()) throw Unreadable{};
                sink_.savedAt(section, value());
            } else if (key == "rows") {
                once(seen, 1);
                if (isNull()) throw Unreadable{};
                list([&] {
                    space();
                    if (at_ == end_ || *at_ != '{') throw Unreadable{};
                    sink_.row(section, value());
                });
            } else {
                checked(value());
            }
        });
        if (seen != 3u) throw Unreadable{};
        sink_.sectionEnd(section);
    }

    // `{ "key": value, ... }`, handing each key to `member`, which reads the
    // value.
    template <typename Member>
    void object(Member member) {
        expect('{');
        space();
        if (at_ < end_ && *at_ == '}') {
            ++at_;
            return;
        }
        while (true) {
            space();
            const auto name = key();
            expect(':');
            member(name);
            space();
            if (at_ == end_) throw Unreadable{};
            const char c = *at_++;
            if (c == '}') return;
            if (c != ',') throw Unreadable{};
        }
    }

    // `[ item, ... ]`, calling `item` to read each.
    template <typename Item>
    void list(Item item) {
        expect('[');
        space();
        if (at_ < end_ && *at_ == ']') {
            ++at_;
            return;
        }
        while (true) {
            item();
            space();
            if (at_ == end_) throw Unreadable{};
            const char c = *at_++;
            if (c == ']') return;
            if (c != ',') throw Unreadable{};
        }
    }

    std::string key() {
        const auto text = string();
        const auto inner = text.substr(1, text.size() - 2);
        if (inner.find('\\') == std::string_view::npos) {
            if (!simdjson::validate_utf8(inner.data(), inner.size())) throw Unreadable{};
            for (const char c : inner)
                if (static_cast<unsigned char>(c) < 0x20) throw Unreadable{};
            return std::string(inner);
        }
        return std::string(must(parsedValue(small_, text).get_string()));
    }

    bool isNull() {
        space();
        if (end_ - at_ < 4 || std::string_view(at_, 4) != "null") return false;
        const auto text = value();
        if (text != "null") throw Unreadable{};
        return true;
    }

    // The text of the next value, however deep, from its first byte to its
    // last.
    std::string_view value() {
        space();
        const char* begin = at_;
        if (at_ == end_) throw Unreadable{};
        if (*at_ == '"') return string();
        if (*at_ == '{' || *at_ == '[') {
            at_ = pastNestedValue(at_, end_);
            if (!at_) throw Unreadable{};
            return {begin, std::size_t(at_ - begin)};
        }
        while (at_ < end_ && *at_ != ',' && *at_ != '}' && *at_ != ']' && !isSpace(*at_)) ++at_;
        if (at_ == begin) throw Unreadable{};
        return {begin, std::size_t(at_ - begin)};
    }

    // A string's text with its quotes; escapes are only stepped over.
    std::string_view string() {
        const char* begin = at_;
        if (at_ == end_ || *at_ != '"') throw Unreadable{};
        ++at_;
        while (true) {
            const void* quote = std::memchr(at_, '"', std::size_t(end_ - at_));
            if (!quote) throw Unreadable{};
            const char* q = static_cast<const char*>(quote);
            std::size_t backslashes = 0;
            while (q - backslashes > at_ && q[-1 - std::ptrdiff_t(backslashes)] == '\\') ++backslashes;
            at_ = q + 1;
            if (backslashes % 2 == 0) return {begin, std::size_t(at_ - begin)};
        }
    }

    // A value no field reads must still be well-formed.
    void checked(std::string_view text) { parsedValue(small_, text); }

    void expect(char c) {
        space();
        if (at_ == end_ || *at_ != c) throw Unreadable{};
        ++at_;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    void space() {
        while (at_ < end_ && isSpace(*at_)) ++at_;
    }

    const char* at_;
    const char* end_;
    Sink& sink_;
    simdjson::dom::parser small_;
};

// ---- Reading in stretches -------------------------------------------------------

// Room on the calling thread's heap for what a stretch's rows are about to
// allocate. A stretch's rows are thousands of small allocations a few
// megabytes in all; left to itself, glibc grows a thread's heap a page at a
// time, each step a call to the kernel and each page faulted in on its
// first write, and those steps were half of a restore. Here the heap grows
// once by the whole amount and its pages are faulted in with one call; the
// block then goes straight back to the heap's free top, where the rows'
// allocations find it.
//
// glibc serves a request of this size from the heap only once it has freed
// a mapped block at least as large (it then raises the size at which it
// maps blocks of their own, and keeps twice that free before it trims), so
// a larger block is taken and given back once first. Other allocators just
// take and free a block.
class HeapRoom {
public:
    // The most one stretch reserves.
    static constexpr std::size_t largest = std::size_t(8) << 20;

    static void reserve(std::size_t bytes) {
        bytes = std::min(bytes, largest);
        if (bytes < minimum) return;
        static std::once_flag taught;
        std::call_once(taught, [] { std::free(std::malloc(2 * largest)); });
        void* block = std::malloc(bytes);
        if (!block) return;
        static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
        const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
        if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
        std::free(block);
    }

private:
    // Below this the heap's own growth costs little.
    static constexpr std::size_t minimum = std::size_t(256) << 10;
};

// What a stretch's rows take on the heap while they are read and restored,
// from the length of their text: the records read and the rows made from
// them are each about as large as the text, with the paths' parts.
std::size_t heapNeeded(const std::vector<std::string_view>& rows) {
    if (rows.empty()) return 0;
    const auto text = std::size_t(rows.back().data() + rows.back().size() - rows.front().data());
    return 3 * text;
}

// Runs `work` on a thread of its own that gives way to threads that wake up:
// the window's thread, which wakes for every event, is not kept waiting
// behind a reader's turn on a busy machine. The reader keeps its full share
// of the processor.
std::jthread readingThread(std::function<void()> work) {
    return std::jthread([work = std::move(work)] {
        const sched_param none{};
        ::sched_setscheduler(0, SCHED_BATCH, &none);
        work();
    });
}

// Reads one byte of every page of a long file's bytes on a few threads of
// its own, ahead of the outline. On some virtual machines the first read of
// each page of a mapping costs microseconds even when the mapping was
// populated, and then nothing more on any thread: left to the outline, those
// first reads were most of its time, on the one thread every reader waits
// for. The pages are taken in file order, so the outline mostly finds them
// read already; one it reaches first it reads itself. The threads end when
// every page is taken or when the warming goes.
class PageWarming {
public:
    PageWarming(const char* begin, std::size_t size) : begin_(begin), size_(size) {
        if (size < minimum) return;
        const auto cores = std::max(1u, std::thread::hardware_concurrency());
        const auto count = std::min(maximumThreads, cores - 1);
        for (unsigned i = 0; i < count; ++i) threads_.push_back(readingThread([this] { run(); }));
    }
    ~PageWarming() {
        stopped_ = true;
        threads_.clear();
    }
    PageWarming(const PageWarming&) = delete;
    PageWarming& operator=(const PageWarming&) = delete;

private:
    // Below this the outline reads the pages itself at little cost.
    static constexpr std::size_t minimum = std::size_t(1) << 20;
    // The bytes a thread takes at a time.
    static constexpr std::size_t piece = std::size_t(256) << 10;
    // Enough to keep ahead of the outline.
    static constexpr unsigned maximumThreads = 3;

    void run() {
        static const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
        while (!stopped_) {
            const auto begin = next_.fetch_add(piece);
            if (begin >= size_) return;
            const auto end = std::min(size_, begin + piece);
            for (auto at = begin; at < end; at += page) (void)*reinterpret_cast<const volatile char*>(begin_ + at);
        }
    }

    const char* begin_;
    std::size_t size_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<bool> stopped_ = false;
    std::vector<std::jthread> threads_;
};

// One piece of work of the second pass: a stretch of one section's rows,
// still unread. `order` sorts the stretches into file order.
struct Stretch {
    LastScanSection section;
    std::size_t order = 0;
    std::vector<std::string_view> rows;
};

// Reads a stretch's rows into a snapshot of its own, each row parsed and
// checked on its own; `end` is the end of the buffer's padding, which every
// parse may read up to.
template <typename Row, typename Read>
void readRows(std::optional<SavedSection<Row>>& into, const std::vector<std::string_view>& rows, double savedAt,
              const char* end, od::parser& parser, SafetyTexts& safetyTexts, Read read) {
    SavedSection<Row> section;
    section.savedAt = savedAt;
    section.rows.reserve(rows.size());
    for (const auto row : rows) {
        auto document = must(parser.iterate(row.data(), row.size(), std::size_t(end - row.data())));
        section.rows.push_back(read(must(document.get_object()), safetyTexts));
    }
    into = std::move(section);
}

// An `order` holds its section in the high bits and the stretch's place in
// the section in the low ones.
constexpr std::size_t stretchBits = 32;

// The second pass, run while the first is still going: the outline hands
// over each row it finds, and every stretch of rows goes to a reading
// thread as soon as it is complete and the file's version and build and its
// section's save date are known. The writer puts those first, so reading
// starts after the first stretch; a file ordered otherwise is read all the
// same, its stretches held back until then.
class StretchReading {
public:
    StretchReading(LastScanSnapshot& header, const char* end, const StretchConsumer& consume)
        : header_(header), end_(end), consume_(consume) {
        const auto cores = std::max(1u, std::thread::hardware_concurrency());
        helperLimit_ = cores - 1;
    }
    // Every reading thread is joined before the buffer and the consumer go.
    ~StretchReading() {
        stop(false);
        helpers_.clear();
    }
    StretchReading(const StretchReading&) = delete;
    StretchReading& operator=(const StretchReading&) = delete;

    // What the outline reports.
    void header(std::string_view key, std::string_view text) {
        const auto element = parsedValue(small_, text);
        if (key == "version") {
            int64_t whole = 0;
            if (element.get_int64().get(whole)) {
                if (!element.is_double()) throw Unreadable{};
                whole = wholeFromReal(must(element.get_double()));
            }
            header_.version = whole;
            hasVersion_ = true;
        } else {
            header_.appBuild = std::string(must(element.get_string()));
            hasAppBuild_ = true;
        }
        sendHeld();
    }
    void savedAt(LastScanSection section, std::string_view text) {
        savedAt_[index(section)] = must(parsedValue(small_, text).get_double());
        sendHeld();
    }
    void row(LastScanSection section, std::string_view text) {
        ++rowCounts_[index(section)];
        if (pending_.empty()) pending_.reserve(ParallelStretches::stretchLength);
        pending_.push_back(text);
        if (pending_.size() == ParallelStretches::stretchLength) complete(section);
    }
    void sectionEnd(LastScanSection section) {
        // A present section without rows still comes as one stretch.
        if (!pending_.empty() || stretchCount_[index(section)] == 0) complete(section);
    }

    // Reads what is left with the helpers, once the outline is through.
    // False when any row, or the outline, was unreadable.
    bool finish(bool outlineReadable, const PlanConsumer& plan) {
        if (!outlineReadable) {
            stop(true);
            return false;
        }
        if (plan) {
            StretchPlan found;
            for (auto section : allLastScanSections) {
                const auto at = index(section);
                if (stretchCount_[at] == 0) continue;
                found.rowCounts[at] = rowCounts_[at];
                for (std::size_t i = 0; i < stretchCount_[at]; ++i) found.orders.push_back(order(section, i));
            }
            plan(found);
        }
        // Every section's date and the header are known now.
        sendHeld();
        for (std::size_t i = helpers_.size(); i < helperLimit_ && i + 1 < queued(); ++i)
            helpers_.push_back(readingThread([this] { work(); }));
        stop(false);
        work();
        helpers_.clear();
        return !failed_;
    }

private:
    static std::size_t index(LastScanSection section) { return static_cast<std::size_t>(section); }
    // Sections in member order, each section's stretches in list order.
    static std::size_t order(LastScanSection section, std::size_t stretch) {
        return (index(section) << stretchBits) | stretch;
    }

    void complete(LastScanSection section) {
        auto& count = stretchCount_[index(section)];
        Stretch stretch{section, order(section, count++), std::move(pending_)};
        pending_.clear();
        if (canSend(section))
            send(std::move(stretch));
        else
            held_.push_back(std::move(stretch));
    }

    bool canSend(LastScanSection section) const {
        return hasVersion_ && hasAppBuild_ && savedAt_[index(section)].has_value();
    }

    void sendHeld() {
        if (held_.empty()) return;
        std::vector<Stretch> still;
        for (auto& stretch : held_) {
            if (canSend(stretch.section))
                send(std::move(stretch));
            else
                still.push_back(std::move(stretch));
        }
        held_ = std::move(still);
    }

    void send(Stretch stretch) {
        {
            const std::lock_guard guard(lock_);
            // Each section's first stretch goes ahead of the others: it is
            // that section's first screenful, shown before the rest is read.
            if (opensSection(stretch.order))
                queue_.push_front(std::move(stretch));
            else
                queue_.push_back(std::move(stretch));
        }
        ready_.notify_one();
        // One more reader for each stretch while the outline still runs,
        // up to one a core beside the outline's own thread.
        if (helpers_.size() < helperLimit_) helpers_.push_back(readingThread([this] { work(); }));
    }

    std::size_t queued() {
        const std::lock_guard guard(lock_);
        return queue_.size();
    }

    // No more stretches come; with `drop`, the ones not yet read are left.
    void stop(bool drop) {
        {
            const std::lock_guard guard(lock_);
            closed_ = true;
            if (drop) {
                failed_ = true;
                queue_.clear();
            }
        }
        ready_.notify_all();
    }

    void work() {
        od::parser parser;
        // Equal texts share one text across every stretch this thread reads.
        SafetyTexts safetyTexts;
        while (true) {
            Stretch stretch;
            {
                std::unique_lock hold(lock_);
                ready_.wait(hold, [&] { return !queue_.empty() || closed_; });
                if (queue_.empty()) return;
                stretch = std::move(queue_.front());
                queue_.pop_front();
            }
            if (failed_) continue;
            if (!read(stretch, parser, safetyTexts)) failed_ = true;
        }
    }

    bool read(const Stretch& stretch, od::parser& parser, SafetyTexts& safetyTexts) {
        HeapRoom::reserve(heapNeeded(stretch.rows));
        LastScanSnapshot part;
        part.version = header_.version;
        part.appBuild = header_.appBuild;
        const double date = *savedAt_[index(stretch.section)];
        using S = LastScanSection;
        try {
            switch (stretch.section) {
            case S::appCaches:
                readRows(part.appCaches, stretch.rows, date, end_, parser, safetyTexts, readCacheItem);
                break;
            case S::devTools:
                readRows(part.devTools, stretch.rows, date, end_, parser, safetyTexts, readDevTool);
                break;
            case S::simulators:
                readRows(part.simulators, stretch.rows, date, end_, parser, safetyTexts, readDevice);
                break;
            case S::runtimes:
                readRows(part.runtimes, stretch.rows, date, end_, parser, safetyTexts, readRuntime);
                break;
            case S::projects:
                readRows(part.projects, stretch.rows, date, end_, parser, safetyTexts, readProject);
                break;
            case S::apps:
                readRows(part.apps, stretch.rows, date, end_, parser, safetyTexts, readApp);
                break;
            case S::leftovers:
                readRows(part.leftovers, stretch.rows, date, end_, parser, safetyTexts, readLeftover);
                break;
            }
        } catch (const Unreadable&) {
            return false;
        }
        consume_(stretch.order, std::move(part));
        return true;
    }

    LastScanSnapshot& header_;
    const char* end_;
    const StretchConsumer& consume_;
    simdjson::dom::parser small_;

    // The outline's side: only its thread touches these. The header and the
    // dates are written before the first stretch that needs them is queued,
    // and read by the helpers after they take it from the queue.
    bool hasVersion_ = false;
    bool hasAppBuild_ = false;
    std::array<std::optional<double>, allLastScanSections.size()> savedAt_{};
    std::array<std::size_t, allLastScanSections.size()> stretchCount_{};
    std::array<std::size_t, allLastScanSections.size()> rowCounts_{};
    std::vector<std::string_view> pending_;
    std::vector<Stretch> held_;
    std::size_t helperLimit_ = 0;
    std::vector<std::jthread> helpers_;

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Stretch> queue_;
    bool closed_ = false;
    std::atomic<bool> failed_ = false;
};

}  // namespace

std::size_t savedRowCount(const LastScanSnapshot& snapshot) {
    return rowCount(snapshot.appCaches) + rowCount(snapshot.devTools) + rowCount(snapshot.simulators) +
           rowCount(snapshot.runtimes) + rowCount(snapshot.projects) + rowCount(snapshot.apps) +
           rowCount(snapshot.leftovers);
}

bool opensSection(std::size_t order) {
    return (order & ((std::size_t(1) << stretchBits) - 1)) == 0;
}

namespace {

bool decodeStretches(simdjson::padded_string_view json, LastScanSnapshot& header, const StretchConsumer& consume,
                     const PlanConsumer& plan = {}) {
    header = LastScanSnapshot{};
    StretchReading reading(header, json.data() + json.capacity(), consume);
    bool readable = true;
    {
        const PageWarming warming(json.data(), json.size());
        try {
            Outline outline(json, reading);
            outline.read();
        } catch (const Unreadable&) {
            readable = false;
        }
    }
    return reading.finish(readable, plan);
}

// The whole file as one snapshot, its stretches put back in order.
std::optional<LastScanSnapshot> decode(simdjson::padded_string_view json) {
    LastScanSnapshot snapshot;
    std::mutex lock;
    std::map<std::size_t, LastScanSnapshot> parts;
    if (!decodeStretches(json, snapshot, [&](std::size_t order, LastScanSnapshot part) {
            std::lock_guard guard(lock);
            parts.emplace(order, std::move(part));
        }))
        return std::nullopt;
    const auto append = [](auto& into, auto& from) {
        if (!from) return;
        if (!into) {
            into = std::move(from);
            return;
        }
        std::move(from->rows.begin(), from->rows.end(), std::back_inserter(into->rows));
    };
    for (auto& [order, part] : parts) {
        append(snapshot.appCaches, part.appCaches);
        append(snapshot.devTools, part.devTools);
        append(snapshot.simulators, part.simulators);
        append(snapshot.runtimes, part.runtimes);
        append(snapshot.projects, part.projects);
        append(snapshot.apps, part.apps);
        append(snapshot.leftovers, part.leftovers);
    }
    return snapshot;
}

}  // namespace

std::optional<std::string> encodeLastScan(const LastScanSnapshot& snapshot) {
    // About half a kilobyte a row with real safety texts.
    Writer w(256 + savedRowCount(snapshot) * 640);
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
    const simdjson::padded_string padded(json);
    return decode(padded);
}

std::optional<LastScanSnapshot> decodeLastScanFile(const std::filesystem::path& file, bool* existed) {
    const auto json = MappedFile::open(file, existed);
    if (!json) return std::nullopt;
    return decode(json->view());
}

std::optional<LastScanSnapshot> decodeLastScanFileInStretches(const std::filesystem::path& file,
                                                              const StretchConsumer& consume, const PlanConsumer& plan,
                                                              bool* existed) {
    const auto json = MappedFile::open(file, existed);
    if (!json) return std::nullopt;
    LastScanSnapshot header;
    if (!decodeStretches(json->view(), header, consume, plan)) return std::nullopt;
    return header;
}

}  // namespace vantorel
