// Headers that nearly every view source includes, parsed once per build.
#pragma once

#include "Appstate.h"

#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
