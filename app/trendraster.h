// Draws a trend line straight into an image, one pixel column at a time: for
// each column it fills the vertical run the line covers there. A line of
// min/max pairs per column, as the trend draws, costs one run per column
// instead of two path segments through a general stroker, which is what
// keeps a redraw of 24 full-width series within a frame. Dashes run along x:
// a column is drawn or left out by the pattern, so every quantity keeps its
// rhythm however steep its line.
//
// Plain logic on a QImage; no widgets.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include <vector>

// Draws Points (pixel coordinates, x never falling) into Image within Clip,
// in Color, two pixels thick; Dash lists on and off lengths in pixels (empty:
// solid). Image must be Format_ARGB32_Premultiplied or Format_RGB32.
void rasterizeTrendLine(QImage& image, const QRect& clip, const std::vector<QPointF>& points,
                        QRgb color, const std::vector<int>& dash);
