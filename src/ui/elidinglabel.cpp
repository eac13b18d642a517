/*
 * Lets a layout squeeze a label below the width of its text; painting and the tooltip each ask
 * isElided() when they run, so both follow the present text and width without any stored state.
 */
#include "elidinglabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{ }

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int least = fontMetrics().averageCharWidth() * 10 + margins.left() + margins.right() + 2 * margin();
    // QLabel's own hint caps the floor: with 7-pixel average characters and no margins the floor
    // is 70, yet a text needing only 40 still reports 40.
    return { std::min(whole.width(), least), whole.height() };
}

bool ElidingLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

bool ElidingLabel::event(QEvent *event)
{
    // A tooltip set explicitly takes precedence and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The whole text where it is cut short; no tooltip where it is all there.
        if (isElided()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent *event)
{
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area,
        QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
        shown, foregroundRole());
}
