#include "Models/UninstallPlans.h"

#include "Utilities/StandardizedPath.h"

namespace vantorel {

std::string UninstallItem::id() const {
    return standardizedPath(path);
}

}  // namespace vantorel
