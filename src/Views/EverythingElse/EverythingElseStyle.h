#pragma once

#include <QString>

#include "Models/EverythingElse.h"
#include "Services/EverythingElse/EverythingElseFolderHint.h"
#include "Services/EverythingElse/EverythingElseSection.h"

namespace vantorel::everythingElse {

// The words and colours under which the disk map's groups, buckets,
// roll-ups and advice actions appear. Colours are palette names, so each
// view resolves them in its own appearance.
namespace EverythingElseStyle {

QString name(EverythingElseGroup group);
QString detail(EverythingElseGroup group);
QString whyNotCleanable(EverythingElseGroup group);

QString name(EverythingElseBucket bucket);
QString explanation(EverythingElseBucket bucket);
QString colorName(EverythingElseBucket bucket);
// The colour of text drawn on a tile of the bucket.
QString labelColorName(EverythingElseBucket bucket);

QString smallerTitle(int count);
QString actionTitle(const EverythingElseFolderHint::Action& action);

// The text that names a tile or row.
QString title(const EverythingElseItem& item);

}  // namespace EverythingElseStyle

}  // namespace vantorel::everythingElse
