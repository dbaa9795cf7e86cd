#pragma once

#include <QString>
#include <string>

namespace vantorel {

// The engine's UTF-8 text as Qt's: the one place where the two meet.
inline QString qtText(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace vantorel
