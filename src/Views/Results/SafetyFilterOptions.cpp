/*
 * Answers the views' questions about safety filters, which they name by raw strings. Each lookup
 * first turns the string into a filter and then asks the shared filter functions, so no state is
 * kept here.
 */
#include "SafetyFilterOptions.h"

#include "Services/Cleaning/SafetyFilter.h"

namespace vantorel::results {

namespace {

SafetyFilter filterOf(const QString& rawValue) {
    return SafetyFilters::fromRawValue(rawValue.toStdString()).value_or(SafetyFilter::all);
}

QString text(std::string_view value) {
    // The size is passed along because a string view need not end in a null character.
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

}  // namespace

QStringList SafetyFilterOptions::all() const {
    QStringList values;
    for (const auto filter : SafetyFilters::allCases) values << text(SafetyFilters::rawValue(filter));
    return values;
}

QString SafetyFilterOptions::displayName(const QString& rawValue) const {
    return QString::fromStdString(SafetyFilters::displayName(filterOf(rawValue)));
}

QString SafetyFilterOptions::tooltipHint(const QString& rawValue) const {
    return QString::fromStdString(SafetyFilters::tooltipHint(filterOf(rawValue)));
}

QString SafetyFilterOptions::chipSymbolName(const QString& rawValue, bool isSelected) const {
    return text(SafetyFilters::chipSymbolName(filterOf(rawValue), isSelected));
}

int SafetyFilterOptions::chipTier(const QString& rawValue) const {
    // The namespace is spelled out because the plain name would find this member, which takes a
    // string, and hide the free function.
    return static_cast<int>(vantorel::chipTier(filterOf(rawValue)));
}

QString SafetyFilterOptions::shortcutDigit(const QString& rawValue) const {
    return QString(QChar::fromLatin1(SafetyFilters::shortcutDigit(filterOf(rawValue))));
}

}  // namespace vantorel::results
