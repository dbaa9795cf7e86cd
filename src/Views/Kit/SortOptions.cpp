/*
 * Hands the sort orders to QML as raw strings and turns such strings back into enum values to find
 * their names.
 */
#include "Views/Kit/SortOptions.h"

#include "Services/Cleaning/SortOption.h"

namespace vantorel::kit {

namespace {

// Both name lookups go through here, so they share one fallback for an unknown value.
SortOption sortOption(const QString& rawValue) {
    return vantorel::SortOptions::fromRawValue(rawValue.toStdString()).value_or(SortOption::sizeDesc);
}

}  // namespace

QStringList SortOptions::all() const {
    QStringList values;
    for (const auto option : vantorel::SortOptions::allCases) {
        const auto raw = vantorel::SortOptions::rawValue(option);
        // The length is passed along, so the raw text needs no terminating null.
        values << QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    }
    return values;
}

QString SortOptions::displayName(const QString& rawValue) const {
    return QString::fromStdString(vantorel::SortOptions::displayName(sortOption(rawValue)));
}

QString SortOptions::shortDisplayName(const QString& rawValue) const {
    return QString::fromStdString(vantorel::SortOptions::shortDisplayName(sortOption(rawValue)));
}

}  // namespace vantorel::kit
