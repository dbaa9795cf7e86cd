/*
 * Settings are looked up in three layers: launch arguments first, then the subclass's storage,
 * then registered defaults. Writes go to the storage alone, so a launch argument for the same key
 * goes on hiding a new stored value. The public methods take the lock and call the virtual storage
 * hooks under it; observers are called once that lock scope has ended. Both storages hold their
 * values in a map, and the file storage also saves the whole map after a change.
 */
#include "Platform/UserDefaults.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <sys/stat.h>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/IsoDate.h"
#include "Platform/Log.h"

namespace vantorel {

std::optional<UserDefaults::Value> UserDefaults::object(const std::string& key) const {
    std::lock_guard lock(lock_);
    if (auto argument = arguments_.find(key); argument != arguments_.end()) return argument->second;
    // A stored JSON null still counts as stored and hides the registered default.
    if (auto stored = storedValue(key)) return stored;
    if (auto found = registered_.find(key); found != registered_.end()) return found->second;
    return std::nullopt;
}

// The store is finished before observers are told, so an observer that reads the key sees the
// state after it. They are told even when the new value equals the old one.
void UserDefaults::set(const std::string& key, Value value) {
    {
        std::lock_guard lock(lock_);
        storeValue(key, std::move(value));
    }
    notify(key);
}

// Passing no value means erase. The key may still answer afterwards, from a launch argument or a
// registered default.
void UserDefaults::remove(const std::string& key) {
    {
        std::lock_guard lock(lock_);
        storeValue(key, std::nullopt);
    }
    notify(key);
}

// Merges into what is registered already: a key given again takes the new value, the others stay.
// Observers are not told.
void UserDefaults::registerDefaults(const std::map<std::string, Value>& defaults) {
    std::lock_guard lock(lock_);
    for (const auto& [key, value] : defaults) registered_[key] = value;
}

// Replaces the whole set of arguments rather than merging, and tells no observer.
void UserDefaults::setArgumentDomain(std::map<std::string, Value> arguments) {
    std::lock_guard lock(lock_);
    arguments_ = std::move(arguments);
}

namespace {

UserDefaults::Value argumentValue(const std::string& text) {
    if (text == "YES" || text == "true") return true;
    if (text == "NO" || text == "false") return false;
    long long number = 0;
    const char* end = text.data() + text.size();
    if (!text.empty()) {
        auto [stop, error] = std::from_chars(text.data(), end, number);
        // The number must use up the whole text and fit a long long: "12" gives 12, while "12a",
        // "1.5" and "+5" stay text.
        if (error == std::errc() && stop == end) return number;
    }
    return text;
}

}  // namespace

std::map<std::string, UserDefaults::Value> UserDefaults::parseArgumentDomain(
    const std::vector<std::string>& arguments) {
    std::map<std::string, Value> domain;
    // Starts after the program name and stops before the last argument, which has no value after
    // it.
    for (std::size_t index = 1; index + 1 < arguments.size(); ++index) {
        const std::string& flag = arguments[index];
        if (flag.size() < 2 || flag[0] != '-' || !std::isalpha(static_cast<unsigned char>(flag[1]))) continue;
        // The next argument is the value whatever it looks like, so "-depth -3" gives depth the
        // integer -3. A key given twice keeps its last value.
        domain[flag.substr(1)] = argumentValue(arguments[index + 1]);
        // Steps over the value, so that it is not read as a flag in its turn.
        ++index;
    }
    return domain;
}

std::vector<std::string> UserDefaults::storedKeys() const {
    std::lock_guard lock(lock_);
    return storedKeyList();
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_boolean()) return value->get<bool>();
    return std::nullopt;
}

std::optional<long long> UserDefaults::integerValue(const std::string& key) const {
    auto value = object(key);
    // A stored 3.0 is a floating-point number in JSON and gives none here; doubleValue takes
    // integers as well.
    if (value && value->is_number_integer()) return value->get<long long>();
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_number()) return value->get<double>();
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
    auto value = object(key);
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

std::optional<Date> UserDefaults::dateValue(const std::string& key) const {
    auto text = stringValue(key);
    return text ? parseIsoDate(*text) : std::nullopt;
}

void UserDefaults::setDate(const std::string& key, Date date) {
    set(key, isoDateString(date));
}

int UserDefaults::addObserver(Observer observer) {
    std::lock_guard lock(lock_);
    // Ids rise from 1 and are not handed out again after a removal. The map is ordered by id, so
    // observers are called in the order they were added.
    int id = nextObserverId_++;
    observers_[id] = std::move(observer);
    return id;
}

void UserDefaults::removeObserver(int id) {
    std::lock_guard lock(lock_);
    observers_.erase(id);
}

// Calls copies made under the lock, so an observer may add or remove observers without upsetting
// the loop. One removed after the copy was made is still called this time.
void UserDefaults::notify(const std::string& key) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(lock_);
        for (const auto& [id, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer(key);
}

std::optional<UserDefaults::Value> InMemoryUserDefaults::storedValue(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void InMemoryUserDefaults::storeValue(const std::string& key, std::optional<Value> value) {
    if (value)
        values_[key] = std::move(*value);
    else
        values_.erase(key);
}

std::vector<std::string> InMemoryUserDefaults::storedKeyList() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : values_) keys.push_back(key);
    return keys;
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    auto contents = AtomicFile::read(file_);
    if (!contents) {
        // A file that is there but cannot be read is the user's settings all
        // the same: the first change must not write over it.
        struct stat info {};
        // Only "no such file" and "not a directory" mean that there is no file. lstat does not
        // follow links, so a link with a missing target counts as a file that is there.
        if (::lstat(file_.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR)) unreadableOnLoad_ = true;
        return;
    }
    // With exceptions off, broken JSON comes back as a discarded value, which is no object; it
    // takes the same branch as valid JSON of another type, such as an array.
    auto parsed = nlohmann::json::parse(*contents, nullptr, false);
    if (!parsed.is_object()) {
        unreadableOnLoad_ = true;
        return;
    }
    for (auto& [key, value] : parsed.items()) values_[key] = value;
}

std::optional<UserDefaults::Value> FileUserDefaults::storedValue(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void FileUserDefaults::storeValue(const std::string& key, std::optional<Value> value) {
    if (value) {
        // A value the file cannot hold (text that is not UTF-8) is refused
        // alone; kept, it would make every later save fail.
        try {
            (void)nlohmann::json{{key, *value}}.dump();
        } catch (const nlohmann::json::exception& error) {
            logf("defaults", "could not save \"{}\": {}", key, error.what());
            // Leaves before the map is touched, so the key keeps its earlier value and nothing is
            // saved.
            return;
        }
        values_[key] = std::move(*value);
    } else {
        values_.erase(key);
    }
    save();
}

std::vector<std::string> FileUserDefaults::storedKeyList() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : values_) keys.push_back(key);
    return keys;
}

void FileUserDefaults::save() {
    if (unreadableOnLoad_) {
        std::error_code error;
        const bool present = std::filesystem::exists(std::filesystem::symlink_status(file_, error)) || error;
        // While the old file cannot be moved aside nothing is written and the flag stays set, so
        // the next change tries again. Until then the changes live in memory.
        if (present && !AtomicFile::keepAside(file_)) {
            logf("defaults", "could not save: {} cannot be read or moved aside", file_.string());
            return;
        }
        unreadableOnLoad_ = false;
    }
    // Made an object explicitly: a default JSON value is null, and an empty map saved as null
    // would be taken for an unreadable file at the next load.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : values_) object[key] = value;
    if (!AtomicFile::writeInBackground(file_, object.dump(2))) logf("defaults", "could not save {}", file_.string());
}

}  // namespace vantorel
