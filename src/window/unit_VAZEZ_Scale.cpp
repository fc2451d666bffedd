// The window drawn at one factor on a screen smaller than its layout; see unit_VAZEZ_Scale.h.
#include "unit_VAZEZ_Scale.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double Factor = 1;
// The scale QT_SCALE_FACTOR asked for, taken from Qt.
double AskedScale = 1;

int Scaled(int pixels) {
    return LayoutPixels(pixels);
}

QRect Scaled(const QRect& rect) {
    // Size from size, not from the far edge: cells and the editors over them
    // stay the same size in every row and column.
    return QRect(Scaled(rect.x()), Scaled(rect.y()), Scaled(rect.width()), Scaled(rect.height()));
}

// A size limit; 0 and "no limit" stay as they are.
int ScaledLimit(int pixels) {
    return pixels >= QWIDGETSIZE_MAX ? pixels : Scaled(pixels);
}

void ScalePicture(QLabel* label) {
    const QPixmap picture = label->pixmap();
    if (picture.isNull())
        return;
    // Drawn from the picture's own pixels at the screen's resolution, so it stays sharp at 150 %.
    const qreal ratio = label->devicePixelRatioF();
    const QSize shown(Scaled(picture.width()), Scaled(picture.height()));
    QPixmap scaled = picture.scaled(shown * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    label->setPixmap(scaled);
}

void ScaleControl(QWidget* control) {
    control->setGeometry(Scaled(control->geometry()));
    const QSize minimum = control->minimumSize(), maximum = control->maximumSize();
    control->setMinimumSize(Scaled(minimum.width()), Scaled(minimum.height()));
    control->setMaximumSize(ScaledLimit(maximum.width()), ScaledLimit(maximum.height()));
    const QVariant pixels = control->property("fontPixels");
    if (pixels.isValid())
        control->setProperty("fontPixels", Scaled(pixels.toInt()));
    if (auto* label = qobject_cast<QLabel*>(control))
        ScalePicture(label);
}

void ScaleLayoutMargins(QWidget* holder) {
    QLayout* layout = holder->layout();
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(Scaled(m.left()), Scaled(m.top()), Scaled(m.right()), Scaled(m.bottom()));
    if (layout->spacing() > 0)
        layout->setSpacing(Scaled(layout->spacing()));
}

// The controls the layout holds, and what they hold, in the layout's order.
void ScaleHeld(QWidget* holder) {
    ScaleLayoutMargins(holder);
    // A drop-down list or list box places its own insides from its size.
    if (qobject_cast<QComboBox*>(holder) || qobject_cast<QAbstractScrollArea*>(holder))
        return;
    for (QObject* child : holder->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow())
            continue;
        ScaleControl(control);
        ScaleHeld(control);
    }
}

}  // namespace

void TakeDesktopScale() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    bool valid = false;
    const double asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&valid);
    if (valid && asked > 0) {
        AskedScale = asked;
        qunsetenv("QT_SCALE_FACTOR");
    }
}

double DesktopScale(const QScreen* screen) {
    // Qt's screens count 96 logical dots per inch at 100 % (Windows, X11, Wayland).
    const double rest = screen ? screen->logicalDotsPerInch() / 96 : 1;
    return AskedScale * std::max(1.0, rest);
}

double LayoutScaleFor(QSize layout, QSize screen, double desktop) {
    if (layout.isEmpty() || screen.isEmpty())
        return desktop;
    return std::min({desktop, double(screen.width()) / layout.width(), double(screen.height()) / layout.height()});
}

double LayoutScale() {
    return Factor;
}

int LayoutPixels(int designPixels) {
    if (Factor == 1)
        return designPixels;
    const int pixels = int(std::lround(designPixels * Factor));
    return designPixels > 0 ? std::max(pixels, 1) : pixels;
}

void ScaleLayout(QWidget* window, QSize layout, QSize screen, double desktop) {
    Factor = LayoutScaleFor(layout, screen, desktop);
    if (Factor == 1)
        return;
    const QVariant pixels = window->property("fontPixels");
    if (pixels.isValid())
        window->setProperty("fontPixels", Scaled(pixels.toInt()));
    ScaleHeld(window);
}
