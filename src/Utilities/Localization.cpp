#include "Utilities/Localization.h"

namespace vantorel {

std::string localized(std::string_view key, std::string_view /*table*/) {
    // The application ships in its development language only.
    return std::string(key);
}

}  // namespace vantorel
