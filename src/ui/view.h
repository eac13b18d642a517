#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

/// A plain view that fills its whole area with a background colour, or paints nothing without one.
/// Main thread only.
class View : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColorOrInvalid WRITE setBackgroundColor)

public:
    explicit View(QWidget *parent = nullptr);

    const std::optional<QColor> &backgroundColor() const { return m_backgroundColor; }
    /// Stores the colour (an invalid colour means none) and redraws the whole view.
    void setBackgroundColor(const QColor &color);
    void clearBackgroundColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor backgroundColorOrInvalid() const { return m_backgroundColor.value_or(QColor()); }

    std::optional<QColor> m_backgroundColor;
};
