// Draws a trend line straight into an image, one pixel column at a time: for
// each column it fills the vertical run the line covers there. A line of
// min/max pairs per column, as the trend draws, costs one run per column
// instead of two path segments through a general stroker, which is what
// keeps a redraw of 24 full-width series within a frame. Dashes run along x:
// a column is drawn or left out by the pattern, so every quantity keeps its
// rhythm however steep its line.
//
// The grid's straight lines and the zoom box are drawn here too: QPainter
// hands a line of a few hundred pixels, or a translucent box, to a pool of
// threads, whose wake-ups cost more than the pixels.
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
// A vertical line at X from Y0 to Y1 (both included), or a horizontal one at
// Y from X0 to X1, one pixel wide, in an opaque Color; Dash as above, along
// the line. Clipped to the image.
void drawTrendColumn(QImage& image, int x, int y0, int y1, QRgb color,
                     const std::vector<int>& dash = {});
void drawTrendRow(QImage& image, int y, int x0, int x1, QRgb color);
// Color at Alpha (0-255) laid over Rect.
void blendTrendRect(QImage& image, const QRect& rect, QRgb color, int alpha);
// Over laid on Under at Alpha, as one opaque colour.
QRgb blendedTrendColor(QRgb over, QRgb under, int alpha);
