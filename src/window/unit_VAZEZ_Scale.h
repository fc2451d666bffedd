// The window on a screen smaller than its layout. The layout is the Designer
// file's pixels; where the screen (in Qt's logical pixels, after the desktop's
// own scale) is smaller, every measure of the window is drawn at one factor:
// places and sizes, fonts, pictures, the touch sizes of lists and scroll bars,
// message boxes. Never larger than designed. The factor is taken once, when the
// window is built; a later change of the screen is not followed.
#pragma once

#include <QSize>

class QWidget;

// The factor for a layout of that size on a screen area of this size: 1 where
// it fits, else the largest at which it fits.
double LayoutScaleFor(QSize layout, QSize screen);

// The factor the window is drawn at; 1 until ScaleLayout sets another.
double LayoutScale();

// A design measure at the window's factor, rounded; a positive one stays at least 1.
int LayoutPixels(int designPixels);

// Sets the factor for a layout of that size on this screen area and, unless it
// is 1, scales every control of the window just built from its layout: places,
// sizes, size limits, layout margins, the font sizes the layout gives
// (fontPixels) and the pictures. The controls that lay out their own insides
// (drop-down lists, list boxes) are scaled as a whole.
void ScaleLayout(QWidget* window, QSize layout, QSize screen);
