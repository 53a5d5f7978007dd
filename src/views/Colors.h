/*
 * Converts between stored colour numbers and QColor by shifting bytes, red lowest; alpha is not
 * carried over.
 */
#pragma once

#include "ClientSample.h"

#include <QColor>

// Stored colours are 0x00BBGGRR.
inline QColor ToQColor(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

inline TColor FromQColor(const QColor& color)
{
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}
