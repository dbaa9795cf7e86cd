// Headers that nearly every QObject source includes, parsed once per build.
#pragma once

#include "Engine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>
