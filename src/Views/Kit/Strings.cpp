/*
 * Carries texts between QML's strings and the standard strings of the localisation.
 */
#include "Views/Kit/Strings.h"

#include "Utilities/Localization.h"

namespace vantorel::kit {

QString Strings::localized(const QString& key) const {
    return QString::fromStdString(vantorel::localized(key.toStdString()));
}

QString Strings::localizedWith(const QString& key, const QString& name) const {
    // Fills each "%@", so a text holding two shows the name twice.
    return localized(key).replace(QStringLiteral("%@"), name);
}

}  // namespace vantorel::kit
