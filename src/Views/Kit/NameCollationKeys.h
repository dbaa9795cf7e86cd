#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantorel::kit {

// Collation keys of names shown in lists, each made once per distinct text
// and kept, so a re-sort compares keys only: making a key costs far more than
// comparing two. The collator ignores letter case when it compares two
// texts, but its keys do not: `folded` folds the text first, wherever case
// must not decide. `numeric` orders digits by their value ("2" before "10").
//
// The lists change on the main thread; each thread (a test's) keeps its own
// keys, one set per rule, through `forThisThread`.
class NameCollationKeys {
public:
    struct Rule {
        bool folded = false;
        bool numeric = false;
    };

    template <bool folded, bool numeric>
    static NameCollationKeys& forThisThread() {
        thread_local NameCollationKeys keys(Rule{folded, numeric});
        return keys;
    }

    explicit NameCollationKeys(Rule rule) : rule_(rule) {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        collator_.setNumericMode(rule.numeric);
    }

    // Names come and go with scans; a bound keeps a long session's keys
    // few. Call it before a sort takes keys, never while one holds them.
    void trim(std::size_t bound = 400'000) {
        if (keys_.size() >= bound) keys_.clear();
    }

    // The key of `name`; it stays valid until the next `trim`.
    const QCollatorSortKey& of(std::string_view name) {
        if (const auto it = keys_.find(name); it != keys_.end()) return it->second;
        auto text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (rule_.folded) text = text.toCaseFolded();
        return keys_.emplace(std::string(name), collator_.sortKey(text)).first->second;
    }

    std::size_t size() const { return keys_.size(); }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    Rule rule_;
    QCollator collator_;
    std::unordered_map<std::string, QCollatorSortKey, TextHash, std::equal_to<>> keys_;
};

}  // namespace vantorel::kit
