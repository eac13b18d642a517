#pragma once

#include <QLabel>

/// A one-line label that may be narrower than its text, such as the server's name in a narrow window: the
/// text is then drawn cut short with "…" and shown whole in its tooltip. text() is always the whole text.
/// Main thread only.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    /// About ten characters wide: the label gives up the rest of its width before the window does.
    QSize minimumSizeHint() const override;
    /// Whether the text is drawn cut short at the label's present width.
    bool isElided() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
