/*
 * Does the disk work behind the keyed stores, turning a file into raw JSON members and encoded
 * text back into a file. The store template decodes the members itself and calls keepAside before
 * a write when the file held something it could not give back. No state lives here; the caller
 * holds the lock and remembers the damage.
 */
#include "Services/Storage/JSONPathStore.h"

#include <system_error>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Platform/Log.h"
#include "Utilities/AppSupportFolder.h"

namespace vantorel::JSONPathFile {

std::filesystem::path fileURL(const std::string& fileName) {
    return AppSupportFolder::url() / fileName;
}

void ensureDirectory() {
    std::error_code ignored;
    std::filesystem::create_directories(AppSupportFolder::url(), ignored);
}

RawContents readFromDisk(const std::filesystem::path& file) {
    RawContents contents;
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing counts as present
    // and goes on to the read instead of passing for an empty store.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return contents;
    auto data = AtomicFile::read(file);
    auto object = data ? nlohmann::json::parse(*data, nullptr, /*allow_exceptions=*/false)
                       : nlohmann::json(nlohmann::json::value_t::discarded);
    // A failed read and a failed parse both arrive here as a discarded value; valid JSON of
    // another kind, such as [1], is damaged too.
    if (!object.is_object()) {
        contents.damaged = true;
        return contents;
    }
    for (auto& [key, value] : object.items()) contents.members.emplace_back(key, std::move(value));
    return contents;
}

std::string encode(const nlohmann::json& object) {
    return object.dump(2) + "\n";
}

bool keepAside(const std::filesystem::path& file) {
    if (auto aside = AtomicFile::keepAside(file)) {
        logf("store", "kept the unreadable {} aside as {}", file.filename().string(), aside->filename().string());
        return true;
    }
    // Even without a rename the answer is true when nothing stands at the path, since a write then
    // replaces nothing.
    std::error_code error;
    return !std::filesystem::exists(std::filesystem::symlink_status(file, error));
}

bool writeAtomically(const std::filesystem::path& file, std::string_view data) {
    return AtomicFile::write(file, data);
}

bool writeInBackground(const std::filesystem::path& file, std::string data, std::function<void()> failed) {
    return AtomicFile::writeInBackground(file, std::move(data), [failed = std::move(failed)](bool written) {
        if (!written && failed) failed();
    });
}

nlohmann::json encodeDate(Date date) {
    return isoDateString(date);
}

Date decodeDate(const nlohmann::json& value) {
    if (value.is_string()) {
        if (auto date = parseIsoDate(value.get_ref<const std::string&>())) return *date;
    }
    throw nlohmann::json::type_error::create(302, "expected an ISO 8601 date", &value);
}

}  // namespace vantorel::JSONPathFile
