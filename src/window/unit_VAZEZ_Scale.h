// The window at the desktop's scale and on a screen smaller than its layout.
// The layout is the Designer file's pixels; every measure of the window is
// drawn at one factor: places and sizes, fonts, pictures, the touch sizes of
// lists and scroll bars, message boxes. The factor is the desktop's scale where
// the layout fits at it, else the largest at which it fits. Qt itself draws only
// whole multiples of its pixels: at a scale such as 125 % or 175 % a control
// placed at a fraction of a screen pixel would lose the line at its edge and
// its text would be hinted to another size, so the fraction is the window's to
// draw, and each measure is rounded to whole screen pixels. The factor is taken
// once, when the window is built; a later change of the screen is not followed.
#pragma once

#include <QSize>

class QScreen;
class QWidget;

// Before the application object exists: Qt is to round its scale of the screen
// down to a whole number, and a scale asked for by QT_SCALE_FACTOR is taken
// from Qt (and from the environment) to be drawn by the window.
void TakeDesktopScale();

// The part of the desktop's scale left to the window: what Qt's whole-number
// scale leaves of the screen's (its logical dots per inch over 96), times the
// one QT_SCALE_FACTOR asked for; 1 where there is none.
double DesktopScale(const QScreen* screen);

// The factor for a layout of that size on a screen area of this size (in Qt's
// pixels) at that desktop scale: the scale where the layout fits at it, else
// the largest at which it fits.
double LayoutScaleFor(QSize layout, QSize screen, double desktop = 1);

// The factor the window is drawn at; 1 until ScaleLayout sets another.
double LayoutScale();

// A design measure at the window's factor, rounded; a positive one stays at least 1.
int LayoutPixels(int designPixels);

// Sets the factor for a layout of that size on this screen area at that
// desktop scale and, unless it is 1, scales every control of the window just built from its layout: places,
// sizes, size limits, layout margins, the font sizes the layout gives
// (fontPixels) and the pictures. The controls that lay out their own insides
// (drop-down lists, list boxes) are scaled as a whole.
void ScaleLayout(QWidget* window, QSize layout, QSize screen, double desktop);
