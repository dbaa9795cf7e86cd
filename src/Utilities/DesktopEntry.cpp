#include "Utilities/DesktopEntry.h"

namespace vantorel {

std::optional<std::string> desktopExecArgument(std::string_view argument) {
    // Inside quotes the Exec rules escape ", `, $ and \ with a backslash; the
    // value rules of the file then double every backslash once more. A
    // percent sign would start a field code, so it is doubled.
    std::string quoted = "\"";
    for (char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        case '\n':
        case '\r':
            return std::nullopt;  // a line break would end the entry's line
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::optional<std::string> desktopExecProgram(std::string_view program) {
    auto quoted = desktopExecArgument(program);
    if (!quoted || program.find('%') == std::string_view::npos) return quoted;
    // The shell receives the program as $0 and the entry's other arguments
    // (and whatever the field codes expand to) as "$@", each unchanged.
    return "/bin/sh -c " + *desktopExecArgument(R"(exec "$0" "$@")") + " " + *quoted;
}

}  // namespace vantorel
