#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

class QLineEdit;

/// The delegate of one text field that holds a number: entries that cannot become a number are refused with
/// the system beep, and the end of each editing is reported through `editingDidEndAction`.
/// Main thread only.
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

    /// The number a field's text stands for: a decimal in the C locale or in the user's locale; nothing for
    /// any other text, also not for "nan" or "inf".
    static std::optional<double> numberFromText(const QString &text);
    /// Whether `text` is the beginning of a number being typed ("", "-", "12.", "1e").
    static bool isPartialNumber(const QString &text);

    /// The beep, QApplication::beep by default; tests count it.
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

private:
    std::optional<EditingDidEndAction> m_editingDidEndAction;
    std::function<void()> m_beep;
};
