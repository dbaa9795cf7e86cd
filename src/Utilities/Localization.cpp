#include "Utilities/Localization.h"

#include "Utilities/PlatformTexts.h"

namespace vantorel {

std::string localized(std::string_view key, std::string_view /*table*/) {
    // The application ships in its development language only; a text that
    // names the other platform's programs shows this platform's instead.
    if (const auto shown = PlatformTexts::counterpart(key)) return std::string(*shown);
    return std::string(key);
}

}  // namespace vantorel
