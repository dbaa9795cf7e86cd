/*
 * Classifies a name by the text after its last dot, looked up in one or both of two extension
 * lists; every bundle name is therefore a package name too.
 */
#include "Utilities/PackageNames.h"

#include "Platform/AsciiCase.h"

namespace vantorel::PackageNames {

namespace {

// Entries carry no dot, since extensionOf returns the text after it.
constexpr std::string_view bundleExtensions[] = {
    "app",         "appex",     "bundle",        "component", "dext",         "framework",       "kext",
    "mdimporter",  "mpkg",      "photoslibrary", "pkg",       "playground",   "plugin",          "prefpane",
    "qlgenerator", "rtfd",      "saver",         "scptd",     "sparsebundle", "systemextension", "wdgt",
    "xcarchive",   "xcodeproj", "xcworkspace",   "xpc",
};

constexpr std::string_view measuredWholeExtensions[] = {
    "pvm", "utm", "vmwarevm", "imovielibrary", "tvlibrary", "musiclibrary", "theater", "mlmodelc", "mlpackage",
};

std::string_view extensionOf(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name whose only dot is its first character has no extension, so ".app" by itself is not a
    // bundle.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

template <size_t N>
bool listed(std::string_view extension, const std::string_view (&list)[N]) {
    // Reached for "name" and for "name.", which both give an empty extension.
    if (extension.empty()) return false;
    for (const auto candidate : list)
        if (equalIgnoringCase(candidate, extension)) return true;
    return false;
}

}  // namespace

bool isBundleName(std::string_view name) {
    return listed(extensionOf(name), bundleExtensions);
}

bool isPackageName(std::string_view name) {
    const auto extension = extensionOf(name);
    return listed(extension, bundleExtensions) || listed(extension, measuredWholeExtensions);
}

}  // namespace vantorel::PackageNames
