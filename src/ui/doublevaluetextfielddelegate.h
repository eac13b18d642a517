#pragma once

#include <QLocale>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QLineEdit;

/// The delegate of one text field that holds a number written in the field's locale (QWidget::locale(): its
/// decimal separator, no group separators): entries that cannot become a number are refused with the system
/// beep, and the end of each editing is reported through `editingDidEndAction`. Main thread only.
class DoubleValueTextFieldDelegate : public QObject
{
    Q_OBJECT

public:
    using EditingDidEndAction = std::function<void(QLineEdit &field)>;

    explicit DoubleValueTextFieldDelegate(QObject *parent = nullptr);

    const std::optional<EditingDidEndAction> &editingDidEndAction() const { return m_editingDidEndAction; }
    void setEditingDidEndAction(EditingDidEndAction action) { m_editingDidEndAction = std::move(action); }

    /// Becomes the delegate of `field`: every change of its text is checked, and a finished editing (Return,
    /// or the field losing focus with a number in it) is reported.
    void attach(QLineEdit *field);

    /// Runs the action with `sender` when there is an action and `sender` is a text field.
    void controlTextDidEndEditing(QObject *sender);
    /// Accepts a number; anything else (an absent value included) is refused with the beep.
    bool isValidObject(const QVariant &value);

    /// The number a field's text stands for in `locale`: its decimal separator, optionally an exponent;
    /// nothing for any other text, so nothing for a text with a group separator ("7,5" in en_US, "1.000" in
    /// de_DE: the operator meant another number than it would read as), and nothing for "nan" or "inf".
    static std::optional<double> numberFromText(const QString &text, const QLocale &locale = QLocale());
    /// Whether `text` is the beginning of a number being typed in `locale` ("", "-", "12." or "12,", "1e").
    static bool isPartialNumber(const QString &text, const QLocale &locale = QLocale());
    /// The other decimal mark ("7.5" in a comma locale, "7,5" in a point locale) made the locale's own, when
    /// it is the only mark and the text then is (the beginning of) a number: a margin never has a group
    /// separator, so the operator meant a decimal. Not when three digits end the text after it ("1.000"),
    /// which its writer may read as a thousand.
    static void correctDecimalMark(QString &text, const QLocale &locale);
    /// `locale` as numbers are read and written in the fields: without group separators.
    static QLocale fieldLocale(QLocale locale);

    /// The beep, QApplication::beep by default; tests count it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

private:
    std::optional<EditingDidEndAction> m_editingDidEndAction;
    std::function<void()> m_beep;
};
