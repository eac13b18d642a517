#include "doublevaluetextfielddelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QValidator>

#include <cmath>

namespace {

// Stands between the field and its delegate: a complete number is acceptable, the beginning of one is still
// being typed, anything else goes to the delegate, which refuses it.
class NumberValidator : public QValidator
{
public:
    NumberValidator(DoubleValueTextFieldDelegate *delegate, QObject *parent)
        : QValidator(parent)
        , m_delegate(delegate)
    { }

    State validate(QString &input, int &) const override
    {
        const std::optional<double> number = DoubleValueTextFieldDelegate::numberFromText(input);
        if (!number && DoubleValueTextFieldDelegate::isPartialNumber(input)) {
            return Intermediate;
        }
        if (!m_delegate) {
            return number ? Acceptable : Invalid;
        }
        return m_delegate->isValidObject(number ? QVariant(*number) : QVariant()) ? Acceptable : Invalid;
    }

private:
    QPointer<DoubleValueTextFieldDelegate> m_delegate;
};

} // namespace

DoubleValueTextFieldDelegate::DoubleValueTextFieldDelegate(QObject *parent)
    : QObject(parent)
    , m_beep([] { QApplication::beep(); })
{ }

void DoubleValueTextFieldDelegate::attach(QLineEdit *field)
{
    field->setValidator(new NumberValidator(this, field));
    connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
}

void DoubleValueTextFieldDelegate::controlTextDidEndEditing(QObject *sender)
{
    auto *field = qobject_cast<QLineEdit *>(sender);
    if (m_editingDidEndAction && *m_editingDidEndAction && field != nullptr) {
        (*m_editingDidEndAction)(*field);
    }
}

bool DoubleValueTextFieldDelegate::isValidObject(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        if (m_beep) {
            m_beep();
        }
        return false;
    }
}

std::optional<double> DoubleValueTextFieldDelegate::numberFromText(const QString &text)
{
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok) {
        value = QLocale().toDouble(text, &ok);
    }
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool DoubleValueTextFieldDelegate::isPartialNumber(const QString &text)
{
    const QLocale locale;
    static const QRegularExpression cPrefix(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d*)?([eE][+-]?)?$)"));
    if (cPrefix.match(text).hasMatch()) {
        return !text.contains(QLatin1Char('e'), Qt::CaseInsensitive)
            || text.contains(QRegularExpression(QStringLiteral(R"(\d[eE])")));
    }
    // The user's decimal separator (a comma in many locales) may stand in for the point.
    QString normalized = text;
    normalized.replace(locale.decimalPoint(), QStringLiteral("."));
    return normalized != text && cPrefix.match(normalized).hasMatch();
}
