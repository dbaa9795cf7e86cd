#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantorel {

// One strings table of the bundle, read from a string catalog resource: a
// JSON object {"sourceLanguage": "en", "strings": {key: {"localizations":
// {language: {"stringUnit": {"value": text}}}}}}. The English text is the key
// and the default, so a key without a translation shows as itself.
class StringsTable {
public:
    StringsTable() = default;

    // The table of one language from catalog text; `language` empty means
    // the catalog's source language. An unreadable catalog gives an empty
    // table, in which every key stands for itself.
    static StringsTable fromCatalog(std::string_view catalog, std::string_view language = {});

    // The explanation texts' table ("Explanations"), read once from the
    // embedded catalog in the language the application ships in.
    static const StringsTable& explanations();

    std::string text(const std::string& key) const;
    // Every key the catalog lists, translated or not.
    const std::set<std::string>& keys() const { return keys_; }

private:
    std::set<std::string> keys_;
    std::unordered_map<std::string, std::string> values_;
};

}  // namespace vantorel
