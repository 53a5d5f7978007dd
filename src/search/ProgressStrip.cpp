/*
 * Works out and draws the moving strip from a single number, the head's position counted from the
 * strip's left edge. The caller keeps that number: Advance gives the next one, and Paint derives
 * the frame and the bar from it without storing anything.
 */
#include "ProgressStrip.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

namespace {
// A one-pixel outline of the rectangle (x1, y1)-(x2, y2), right and bottom edges excluded,
// filled with fill.
void Frame(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& line,
           const QColor& fill)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    painter.fillRect(x1, y1, x2 - x1, y2 - y1, line);
    if (x2 - x1 > 2 && y2 - y1 > 2)
        painter.fillRect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2, fill);
}
} // namespace

namespace ProgressStrip {
int Right(int treeWidth)
{
    return std::min(treeWidth - 20, MaxRight);
}

int Advance(int position, int left, int right)
{
    // With left 50 and right 250 the limit is 234: 228 becomes 232, while 232 would become 236 and
    // starts again at 4. The extra Length lets the tail leave the frame before the restart.
    position += Step;
    return position > (right - left) + Length ? Step : position;
}

// With left 50 and right 250, position 8 gives 52 to 56, a bar still growing; 40 gives the full 54
// to 88; 232 gives 246 to 248, cut off at the right.
void Bar(int position, int left, int right, int* x1, int* x2)
{
    *x1 = position < Length ? left + 2 : left + position - (Length + 2);
    *x2 = left + position > right ? right - 2 : left + position - 2;
}

void Paint(QPainter& painter, int position, int left, int top, int bottom, int treeWidth,
           const QColor& window)
{
    const int right = Right(treeWidth);
    painter.fillRect(left, top, treeWidth - left, bottom - top, window);
    // The grey frame lies one pixel down and right of the black one, whose filling then covers all
    // of it but a shade along the right and bottom.
    Frame(painter, left + 1, top + 1, right, bottom, QColor(192, 192, 192), window);
    Frame(painter, left, top, right - 1, bottom - 1, Qt::black, window);
    int x1 = 0;
    int x2 = 0;
    Bar(position, left, right, &x1, &x2);
    if (x2 > x1)
        painter.fillRect(x1, top + 2, x2 - x1, bottom - 3 - (top + 2), QColor(0, 0, 255));
    // Gaps of 2 pixels after every 10 cut a full bar of 34 into three blocks: 10 + 2 + 10 + 2 +
    // 10.
    for (int x = x1 + 10; x < x2; x += 12)
        painter.fillRect(x, top + 2, 2, bottom - 3 - (top + 2), window);
}
} // namespace ProgressStrip
