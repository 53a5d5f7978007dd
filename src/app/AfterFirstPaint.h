#pragma once

#include <functional>

class QWidget;

// Runs work once a window has been painted for the first time, from the event loop just after
// that paint: what the window does not need in order to be drawn never keeps it from showing.
// A window that is not painted soon (started minimised, or on a desktop out of sight) holds the
// work back for a second at most. The work is dropped if the window goes before it runs.
void AfterFirstPaint(QWidget* window, std::function<void()> work);
