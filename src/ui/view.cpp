/*
 * Keeps an optional fill colour, which the setters change and paintEvent reads at the next
 * repaint.
 */
#include "view.h"

#include <QPainter>

View::View(QWidget *parent)
    : QWidget(parent)
{ }

void View::setBackgroundColor(const QColor &color)
{
    if (color.isValid()) {
        m_backgroundColor = color;
    } else {
        m_backgroundColor.reset();
    }
    update();
}

void View::clearBackgroundColor()
{
    // A default-constructed QColor is invalid, so this takes the reset branch and still schedules
    // a repaint.
    setBackgroundColor(QColor());
}

void View::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_backgroundColor) {
        QPainter painter(this);
        painter.fillRect(rect(), *m_backgroundColor);
    }
}
