#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "Platform/Clock.h"

namespace vantorel {

// The application's user defaults: dotted lower-camel keys
// ("scheduledClean.frequency") with JSON values. Registered defaults answer
// for keys that were never set; observers hear of every change. Dates are
// stored as ISO 8601 text. Thread-safe.
class UserDefaults {
public:
    using Value = nlohmann::json;
    using Observer = std::function<void(const std::string& key)>;

    virtual ~UserDefaults() = default;

    // The launch argument's value, else the stored value, else the
    // registered default, else none.
    std::optional<Value> object(const std::string& key) const;
    void set(const std::string& key, Value value);
    void remove(const std::string& key);
    void registerDefaults(const std::map<std::string, Value>& defaults);

    // Values given on the command line for this run only: they answer
    // before stored values, are never written, and are not stored keys.
    void setArgumentDomain(std::map<std::string, Value> arguments);
    // The `-key value` pairs of a command line (program name first). Keys
    // start with a letter; "YES"/"true" and "NO"/"false" read as Booleans,
    // whole numbers as integers, anything else as text.
    static std::map<std::string, Value> parseArgumentDomain(const std::vector<std::string>& arguments);

    // The keys the application itself stored, without registered defaults
    // or launch arguments: what shows that it was used before.
    std::vector<std::string> storedKeys() const;

    // Typed reads: the value when it has that type, else none.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<long long> integerValue(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> stringValue(const std::string& key) const;
    std::optional<Date> dateValue(const std::string& key) const;
    void setDate(const std::string& key, Date date);

    // Platform-style reads: false, 0 or 0.0 when absent or of another type.
    bool boolean(const std::string& key) const { return boolValue(key).value_or(false); }
    long long integer(const std::string& key) const { return integerValue(key).value_or(0); }

    // Observers are called after each change, outside the lock, on the thread
    // that made it. The returned id removes the observer.
    int addObserver(Observer observer);
    void removeObserver(int id);

protected:
    // Storage of the concrete defaults; called under the lock.
    virtual std::optional<Value> storedValue(const std::string& key) const = 0;
    virtual void storeValue(const std::string& key, std::optional<Value> value) = 0;
    virtual std::vector<std::string> storedKeyList() const = 0;

private:
    void notify(const std::string& key);

    mutable std::recursive_mutex lock_;
    std::map<std::string, Value> registered_;
    std::map<std::string, Value> arguments_;
    std::map<int, Observer> observers_;
    int nextObserverId_ = 1;
};

// Defaults kept in memory only (tests, and a process that must not persist).
class InMemoryUserDefaults : public UserDefaults {
protected:
    std::optional<Value> storedValue(const std::string& key) const override;
    void storeValue(const std::string& key, std::optional<Value> value) override;
    std::vector<std::string> storedKeyList() const override;

private:
    std::map<std::string, Value> values_;
};

// Defaults kept in one JSON file, rewritten atomically after every change.
// An unreadable file starts empty and is kept aside before the first write.
class FileUserDefaults : public UserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

protected:
    std::optional<Value> storedValue(const std::string& key) const override;
    void storeValue(const std::string& key, std::optional<Value> value) override;
    std::vector<std::string> storedKeyList() const override;

private:
    void save();

    std::filesystem::path file_;
    std::map<std::string, Value> values_;
    bool unreadableOnLoad_ = false;
};

}  // namespace vantorel
