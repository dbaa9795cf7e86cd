#pragma once

#include <QRegularExpression>

namespace vantorel::fixtures {

// The words of the other platform, none of which a text of this one may
// show or speak. The finder of duplicate files is no file manager.
inline const QRegularExpression& otherPlatformWords() {
    static const QRegularExpression words(
        QStringLiteral("\\b(Mac|macOS|(?<!File )Finder|iCloud|Dock|Launchpad|Keychain|Time Machine|Full Disk "
                       "Access|Startup Disk)\\b"));
    return words;
}

}  // namespace vantorel::fixtures
