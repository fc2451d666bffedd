// The toolkit pieces of the window that Qt lacks (panel, label, drop-down list,
// touch style); see unit_VAZEZ_Shims.h.
#include "unit_VAZEZ_Shims.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <algorithm>

#include "unit_VAZEZ_Scale.h"

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(QWidget* parent) : QLabel(parent) {}

void TPanel::mousePressEvent(QMouseEvent* event) {
    // A label lets presses through to its parent; a panel keeps them, so that a
    // click on a cell is never also a click on the panel behind it. A press
    // that reaches it through a control it holds (a disabled one passes its
    // presses on, a progress bar takes none) is no click on its free area.
    Pressed = event->button() == Qt::LeftButton && !childAt(event->position().toPoint());
    event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = Pressed;
    Pressed = false;
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------- TLabel

void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

// ---------------------------------------------------------------- TComboBox

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {}

namespace {

// Items at least a finger high.
class TTouchItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), LayoutPixels(TouchItemHeight)));
        return size;
    }
};

}  // namespace

void TComboBox::PrepareList() {
    if (ListPrepared)
        return;
    ListPrepared = true;
    setMaxVisibleItems(TouchListItems);
    setItemDelegate(new TTouchItemDelegate(this));
    QAbstractItemView* list = view();
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A finger flicks and drags the list; a tap still chooses at once.
    QScroller::grabGesture(list->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(list->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    properties.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.3);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

// A list at least as wide as its box and, where an item needs more, as wide as
// that item's whole text beside the scroll bar, up to the screen's width. It
// grows to the right; where the screen ends first, Qt moves it left.
void TComboBox::FitListToItems() {
    QAbstractItemView* list = view();
    int width = list->sizeHintForColumn(modelColumn()) + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list->verticalScrollBar());
    if (const QScreen* shown = screen())
        width = std::min(width, shown->availableGeometry().width());
    list->setMinimumWidth(std::max(width, 0));
}

void TComboBox::showPopup() {
    PrepareList();
    FitListToItems();
    QComboBox::showPopup();
    if (QWidget* list = view()->window(); list != window()) {
        ListOpen = true;
        // The list also closes without hidePopup (a click outside it): watch it hide.
        list->removeEventFilter(this);
        list->installEventFilter(this);
    }
}

void TComboBox::hidePopup() {
    QComboBox::hidePopup();
    ListClosed();
}

void TComboBox::ListClosed() {
    // hidePopup also runs when the box itself is hidden; only a list that was open closes up.
    if (!ListOpen)
        return;
    ListOpen = false;
    emit closeUp();
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched == view()->window())
        ListClosed();
    return QComboBox::eventFilter(watched, event);
}

void TComboBox::keyReleaseEvent(QKeyEvent* event) {
    QComboBox::keyReleaseEvent(event);
    emit keyUp(event->key(), event->modifiers());
}

// ---------------------------------------------------------------- TTouchStyle

TTouchStyle::TTouchStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TTouchStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    // A plain list under the box, so that it shows TouchListItems items and scrolls.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int TTouchStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent: return LayoutPixels(TouchScrollBarExtent);  // also the arrows' length along the bar
    case PM_ScrollBarSliderMin: return LayoutPixels(TouchScrollBarExtent);
    case PM_MessageBoxIconSize: return LayoutPixels(QProxyStyle::pixelMetric(metric, option, widget));
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect TTouchStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                  const QWidget* widget) const {
    const QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !combo || !combo->editable)
        return rect;
    // The name box: a drop-down button a finger wide at the right, the text field beside it.
    const QRect frame = option->rect;
    const int button = std::min(LayoutPixels(TouchDropDownButton), frame.width() / 2);
    if (subControl == SC_ComboBoxArrow)
        return visualRect(option->direction, frame, QRect(frame.right() - button + 1, frame.top(), button, frame.height()));
    if (subControl == SC_ComboBoxEditField) {
        const QRect field = QProxyStyle::subControlRect(control, option, SC_ComboBoxEditField, widget);
        QRect narrowed = visualRect(option->direction, frame, field);
        narrowed.setRight(std::min(narrowed.right(), frame.right() - button));
        return visualRect(option->direction, frame, narrowed);
    }
    return rect;
}

void TTouchStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButtonLabel || !button || button->text.isEmpty() || !button->icon.isNull() || !widget)
        return QProxyStyle::drawControl(element, option, painter, widget);
    const int room = widget->width() - 2 * std::max(TouchCaptionMargin, LayoutPixels(TouchCaptionMargin));
    QFont font = widget->font();
    const QString caption = QString(button->text).remove(QLatin1Char('&'));
    while (font.pixelSize() > 1 && QFontMetrics(font).horizontalAdvance(caption) > room)
        font.setPixelSize(font.pixelSize() - 1);
    painter->save();
    painter->setFont(font);
    QStyleOptionButton fitted(*button);
    fitted.fontMetrics = QFontMetrics(font);
    QProxyStyle::drawControl(element, &fitted, painter, widget);
    painter->restore();
}
