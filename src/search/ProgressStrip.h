#pragma once

class QPainter;
class QColor;

// The moving strip a worker draws over its node's label: a framed strip from the label's left
// edge L to R (the tree's width less 20, at most 250), with a bar of blue blocks at most 34
// pixels long whose head moves 4 pixels at each drawing and starts again at the left once it has
// left the frame. Coordinates are the tree's; right and bottom edges are exclusive.
namespace ProgressStrip {
constexpr int Every = 51;  // entries per drawing
constexpr int Step = 4;    // pixels the head moves per drawing
constexpr int Length = 34; // longest bar
constexpr int MaxRight = 250;

// R for a tree this wide.
int Right(int treeWidth);
// The head's position after one more drawing.
int Advance(int position, int left, int right);
// The bar's horizontal extent [x1, x2) for a head position.
void Bar(int position, int left, int right, int* x1, int* x2);
// Draws the strip in place of a label spanning top..bottom, erasing to the tree's width.
void Paint(QPainter& painter, int position, int left, int top, int bottom, int treeWidth,
           const QColor& window);
} // namespace ProgressStrip
