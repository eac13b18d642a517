/*
 * Restricts a line edit to numbers in the field's locale. attach gives the field a validator that,
 * on each check, corrects a mistyped decimal mark, tries to parse the text, then asks whether it
 * could be the beginning of a number, and only then turns to the delegate, which beeps when it
 * refuses. The end of editing is passed on to an optional action.
 */
#include "doublevaluetextfielddelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QValidator>

#include <cmath>

namespace {

// Stands between the field and its delegate: a complete number in the field's locale is acceptable, the
// beginning of one is still being typed, anything else goes to the delegate, which refuses it.
class NumberValidator : public QValidator
{
public:
    NumberValidator(DoubleValueTextFieldDelegate *delegate, QLineEdit *field)
        : QValidator(field)
        , m_delegate(delegate)
        , m_field(field)
    { }

    State validate(QString &input, int &) const override
    {
        const QLocale locale = m_field ? m_field->locale() : QLocale();
        // Changes the input in place, so the field shows the corrected mark and the checks below
        // see it too.
        DoubleValueTextFieldDelegate::correctDecimalMark(input, locale);
        const std::optional<double> number = DoubleValueTextFieldDelegate::numberFromText(input, locale);
        // Unfinished text, the empty field included, returns before the delegate is asked;
        // otherwise typing a leading "-" would beep.
        if (!number && DoubleValueTextFieldDelegate::isPartialNumber(input, locale)) {
            return Intermediate;
        }
        if (!m_delegate) {
            return number ? Acceptable : Invalid;
        }
        // An empty QVariant stands for text that is not a number; isValidObject refuses it by its
        // type.
        return m_delegate->isValidObject(number ? QVariant(*number) : QVariant()) ? Acceptable : Invalid;
    }

private:
    // The validator belongs to the field and may outlive the delegate, in which case validate
    // decides by itself, without a beep.
    QPointer<DoubleValueTextFieldDelegate> m_delegate;
    QPointer<QLineEdit> m_field;
};

} // namespace

DoubleValueTextFieldDelegate::DoubleValueTextFieldDelegate(QObject *parent)
    : QObject(parent)
    , m_beep([] { QApplication::beep(); })
{ }

void DoubleValueTextFieldDelegate::attach(QLineEdit *field)
{
    // setValidator takes no ownership; the field frees the validator as its parent. Attaching the
    // same field twice would run the end action twice.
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

// Swaps a lone wrong mark for the locale's own: "1,5" becomes "1.5" in a point locale. Text with
// two wrong marks, or with the right one already present, stays as typed.
void DoubleValueTextFieldDelegate::correctDecimalMark(QString &text, const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    QChar other;
    if (point == QLatin1String(",")) {
        other = QLatin1Char('.');
    } else if (point == QLatin1String(".")) {
        other = QLatin1Char(',');
    } else {
        return;
    }
    if (text.count(other) != 1 || text.contains(point)) {
        return;
    }
    // "1.000" in a comma locale, or "1,000" in a point locale, reads as a thousand to its writer: refused,
    // not turned into 1.
    static const QRegularExpression thousands(QStringLiteral(R"([.,]\d{3}$)"));
    if (thousands.match(text).hasMatch()) {
        return;
    }
    QString corrected = text;
    corrected.replace(other, point);
    // The swap is kept only if it leads to a number or the beginning of one, so other text is not
    // altered.
    if (numberFromText(corrected, locale) || isPartialNumber(corrected, locale)) {
        text = corrected;
    }
}

QLocale DoubleValueTextFieldDelegate::fieldLocale(QLocale locale)
{
    // Without the reject option, "1,000" in a point locale would parse as 1000.
    locale.setNumberOptions(
        locale.numberOptions() | QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

std::optional<double> DoubleValueTextFieldDelegate::numberFromText(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double value = fieldLocale(locale).toDouble(text, &ok);
    // Infinity and NaN count as no number.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Tells whether more typing could complete the text. Digits all become 0, so only the shape is
// matched: "-12,5e" in a comma locale maps to "-00.0e" and passes.
bool DoubleValueTextFieldDelegate::isPartialNumber(const QString &text, const QLocale &locale)
{
    // The text in the symbols of the C locale, character by character; a character the locale does not use
    // in a number (a group separator, the other decimal mark) ends it.
    QString symbols = text;
    const std::pair<QString, QString> localeSymbols[] = {
        { locale.negativeSign(), QStringLiteral("-") },
        { locale.positiveSign(), QStringLiteral("+") },
        { locale.exponential(), QStringLiteral("e") },
    };
    for (const auto &[own, c] : localeSymbols) {
        // An empty symbol must be skipped, as replacing it would insert text at every position.
        if (!own.isEmpty() && own != c) {
            symbols.replace(own, c, Qt::CaseInsensitive);
        }
    }
    const QString point = locale.decimalPoint();
    QString mapped;
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const QChar c = symbols.at(i);
        if (c.isDigit()) {
            mapped += QLatin1Char('0');
        } else if (QStringView(symbols).sliced(i).startsWith(point)) {
            mapped += QLatin1Char('.');
            // Steps over the rest of a decimal mark longer than one unit; the loop itself advances
            // by the last one.
            i += point.size() - 1;
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            mapped += c;
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            mapped += QLatin1Char('e');
        } else {
            return false;
        }
    }
    // Digits after the exponent do not match, because "1e5" already parses as a number. "1e999",
    // too large for a double, is therefore neither and is refused.
    static const QRegularExpression prefix(QStringLiteral(R"(^[+-]?(0+\.?0*|\.0*)?(e[+-]?)?$)"));
    static const QRegularExpression exponentAfterDigit(QStringLiteral(R"(0e)"));
    // The prefix pattern alone would let "e" or ".e" through, so an exponent must also directly
    // follow a digit.
    return prefix.match(mapped).hasMatch()
        && (!mapped.contains(QLatin1Char('e')) || exponentAfterDigit.match(mapped).hasMatch());
}
