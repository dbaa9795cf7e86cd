#pragma once

#include <cstdint>
#include <optional>

#include "Platform/PropertyList.h"

// Decodes keyed archives (the platform's archived object graphs) as plain
// property-list values, following the object table's references and never
// instantiating an archived class: a file written by anyone can be read
// without running anything it names.
namespace vantorel::KeyedArchiveReader {

// The decoded root object of an archive given as a parsed property list;
// none when the value is not a keyed archive. Broken, repeated (cyclic) and
// too deep references decode as null values inside the tree, so a hostile
// archive can neither loop nor recurse without end.
std::optional<PlistValue> root(const PlistValue& archive);

// The table index a reference holds; none for any other value.
std::optional<std::int64_t> uid(const PlistValue& value);

}  // namespace vantorel::KeyedArchiveReader
