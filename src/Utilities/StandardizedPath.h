#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantorel {

// The standardized form of a path: "." and ".." components removed
// lexically, no trailing slash (except for "/"), symbolic links left as they
// are. Folders are keyed and compared by this form throughout.
std::string standardizedPath(const std::filesystem::path& path);

// Whether an absolute path text already is in that form, so it can serve as
// its own key without building another string.
bool isStandardizedAbsolutePath(std::string_view text);

// The standardized form of a path kept as text: the text itself when it is
// one already, without parsing it into a path first.
std::string standardizedPathText(const std::string& text);

// The same path with every symbolic link resolved, then standardized; the
// standardized path itself when it cannot be resolved (a missing tail is kept
// as written).
std::string resolvedPath(const std::filesystem::path& path);

// The last path component of a standardized path ("" for "/").
std::string lastComponent(const std::string& path);
// The extension of a name (or the last component of a path), lower case,
// without its dot; empty when there is none or the only dot leads the name.
std::string lowercasedExtension(std::string_view name);
// The parent folder of a standardized path ("/" for a top-level item).
std::string parentPath(const std::string& path);

}  // namespace vantorel
