#include "printsettingsviewcontroller.h"

#include "printinfo.h"
#include "ui_printsettingsviewcontroller.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <cmath>

PrintSettingsViewController::PrintSettingsViewController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PrintSettingsViewController>())
{
    m_ui->setupUi(this);
    for (QObject *outlet : std::initializer_list<QObject *> { m_ui->checkboxStackView,
             m_ui->transposeOrientationButton, m_ui->singleStripContainer, m_ui->singleStripButton,
             m_ui->topMarginField, m_ui->bottomMarginField, m_ui->leftMarginField, m_ui->rightMarginField }) {
        if (outlet == nullptr) {
            qFatal("PrintSettingsViewController: an outlet of the form is not connected");
        }
    }
    viewDidLoad();
}

PrintSettingsViewController::~PrintSettingsViewController() = default;

void PrintSettingsViewController::viewDidLoad()
{
    using Getter = double (PrintSettingsViewController::*)() const;
    using Setter = void (PrintSettingsViewController::*)(double);
    struct Side
    {
        QLineEdit *field;
        Getter getter;
        Setter setter;
    };
    const Side sides[] = {
        { m_ui->topMarginField, &PrintSettingsViewController::topMargin,
            &PrintSettingsViewController::setTopMargin },
        { m_ui->bottomMarginField, &PrintSettingsViewController::bottomMargin,
            &PrintSettingsViewController::setBottomMargin },
        { m_ui->leftMarginField, &PrintSettingsViewController::leftMargin,
            &PrintSettingsViewController::setLeftMargin },
        { m_ui->rightMarginField, &PrintSettingsViewController::rightMargin,
            &PrintSettingsViewController::setRightMargin },
    };
    for (const auto &[field, getter, setter] : sides) {
        auto delegate = std::make_unique<DoubleValueTextFieldDelegate>();
        delegate->setEditingDidEndAction([panel = QPointer(this), getter, setter](QLineEdit &edited) {
            if (!panel) {
                return;
            }
            // Leaving a field as it was shown keeps the stored points exactly: the text shown is rounded.
            if (edited.text() == panel->marginText((panel->*getter)())) {
                return;
            }
            if (const std::optional<double> points = panel->pointsFromMarginText(edited.text())) {
                (panel->*setter)(*points);
            }
        });
        delegate->attach(field);
        field->installEventFilter(this);
        m_marginDelegates.push_back(std::move(delegate));
    }
    connect(m_ui->transposeOrientationButton, &QCheckBox::clicked, this,
        [this] { toggleTransposeOrientation(m_ui->transposeOrientationButton); });
    connect(m_ui->singleStripButton, &QCheckBox::clicked, this,
        [this] { toggleSingleStripMode(m_ui->singleStripButton); });
    // The fields are bound to the margins: they follow every write and every change of the print info.
    connect(
        this, &PrintSettingsViewController::marginsChanged, this, &PrintSettingsViewController::showMargins);
    if (!m_singleStripModeEnabled) {
        removeSingleStripOption();
    }
    showMarginUnit();
    showMargins();
    showSummary();
}

void PrintSettingsViewController::setRepresentedObject(PrintInfo *printInfo)
{
    m_representedObject = printInfo;
    showSummary();
    Q_EMIT representedObjectChanged();
    Q_EMIT marginsChanged();
}

void PrintSettingsViewController::setSingleStripModeEnabled(bool enabled)
{
    m_singleStripModeEnabled = enabled;
    if (!enabled) {
        removeSingleStripOption();
    }
}

void PrintSettingsViewController::removeSingleStripOption()
{
    m_ui->checkboxStackView->layout()->removeWidget(m_ui->singleStripContainer);
    m_ui->singleStripContainer->hide();
}

bool PrintSettingsViewController::transposeOrientation() const
{
    return m_representedObject != nullptr && m_representedObject->transposeOrientation();
}

void PrintSettingsViewController::setTransposeOrientation(bool on)
{
    if (m_representedObject != nullptr) {
        m_representedObject->setTransposeOrientation(on);
        showSummary();
    }
}

bool PrintSettingsViewController::singleStripMode() const
{
    return m_representedObject != nullptr && m_representedObject->singleStripMode();
}

void PrintSettingsViewController::setSingleStripMode(bool on)
{
    if (m_representedObject != nullptr) {
        m_representedObject->setSingleStripMode(on);
        showSummary();
    }
}

double PrintSettingsViewController::topMargin() const
{
    return m_representedObject != nullptr ? m_representedObject->topMargin() : 0;
}

double PrintSettingsViewController::bottomMargin() const
{
    return m_representedObject != nullptr ? m_representedObject->bottomMargin() : 0;
}

double PrintSettingsViewController::leftMargin() const
{
    return m_representedObject != nullptr ? m_representedObject->leftMargin() : 0;
}

double PrintSettingsViewController::rightMargin() const
{
    return m_representedObject != nullptr ? m_representedObject->rightMargin() : 0;
}

void PrintSettingsViewController::setTopMargin(double points)
{
    if (m_representedObject != nullptr) {
        m_representedObject->setTopMargin(points);
        Q_EMIT marginsChanged();
    }
}

void PrintSettingsViewController::setBottomMargin(double points)
{
    if (m_representedObject != nullptr) {
        m_representedObject->setBottomMargin(points);
        Q_EMIT marginsChanged();
    }
}

void PrintSettingsViewController::setLeftMargin(double points)
{
    if (m_representedObject != nullptr) {
        m_representedObject->setLeftMargin(points);
        Q_EMIT marginsChanged();
    }
}

void PrintSettingsViewController::setRightMargin(double points)
{
    if (m_representedObject != nullptr) {
        m_representedObject->setRightMargin(points);
        Q_EMIT marginsChanged();
    }
}

QList<PrintSettingsViewController::SummaryItem> PrintSettingsViewController::localizedSummaryItems() const
{
    //: Boolean print panel setting value
    const QString on = tr("On");
    //: Boolean print panel setting value
    const QString off = tr("Off");
    return {
        //: Print settings item name
        { tr("Transpose Orientation"), transposeOrientation() ? on : off },
        //: Print settings item name
        { tr("Single Strip Mode"), singleStripMode() ? on : off },
    };
}

void PrintSettingsViewController::toggleTransposeOrientation(QCheckBox *sender)
{
    setTransposeOrientation(sender != nullptr && sender->checkState() == Qt::Checked);
}

void PrintSettingsViewController::toggleSingleStripMode(QCheckBox *sender)
{
    setSingleStripMode(sender != nullptr && sender->checkState() == Qt::Checked);
}

void PrintSettingsViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_ui->transposeOrientationButton->setChecked(transposeOrientation());
    m_ui->singleStripButton->setChecked(singleStripMode());
    showSummary();
}

bool PrintSettingsViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent *>(event)->key();
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field == nullptr || (key != Qt::Key_Return && key != Qt::Key_Enter)) {
        return QWidget::eventFilter(watched, event);
    }
    for (size_t i = 0; i < m_marginDelegates.size(); ++i) {
        if (field == marginFields()[i]) {
            if (field->hasAcceptableInput()) {
                m_marginDelegates[i]->controlTextDidEndEditing(field);
            } else {
                m_marginDelegates[i]->isValidObject(QVariant());
            }
        }
    }
    return true;
}

void PrintSettingsViewController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && m_ui) {
        showMarginUnit();
        showMargins();
    }
}

PrintSettingsViewController::MarginUnit PrintSettingsViewController::marginUnit(const QLocale &locale)
{
    return locale.measurementSystem() == QLocale::MetricSystem ? MarginUnit::millimetres : MarginUnit::inches;
}

double PrintSettingsViewController::pointsPerUnit(MarginUnit unit)
{
    return unit == MarginUnit::inches ? 72.0 : 72.0 / 25.4;
}

QString PrintSettingsViewController::marginText(double points, const QLocale &locale)
{
    const MarginUnit unit = marginUnit(locale);
    const double scale = unit == MarginUnit::inches ? 10000.0 : 1000.0;
    double value = std::round(points / pointsPerUnit(unit) * scale) / scale;
    if (value == 0) {
        value = 0; // not "-0"
    }
    return DoubleValueTextFieldDelegate::fieldLocale(locale).toString(
        value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> PrintSettingsViewController::pointsFromMarginText(const QString &text) const
{
    const std::optional<double> value = DoubleValueTextFieldDelegate::numberFromText(text, locale());
    if (!value) {
        return std::nullopt;
    }
    return *value * pointsPerUnit(marginUnit());
}

void PrintSettingsViewController::showMarginUnit()
{
    const bool inches = marginUnit() == MarginUnit::inches;
    m_ui->marginsGroup->setTitle(inches
            //: Title of the group of the four page margins, in inches
            ? tr("Margins (inches)")
            //: Title of the group of the four page margins, in millimetres
            : tr("Margins (millimetres)"));
    const std::pair<QLineEdit *, QString> fields[] = {
        //: Accessible name of a margin field; %1 is the unit, "inches" or "millimetres"
        { m_ui->topMarginField, tr("Top margin in %1") },
        //: Accessible name of a margin field; %1 is the unit, "inches" or "millimetres"
        { m_ui->bottomMarginField, tr("Bottom margin in %1") },
        //: Accessible name of a margin field; %1 is the unit, "inches" or "millimetres"
        { m_ui->leftMarginField, tr("Left margin in %1") },
        //: Accessible name of a margin field; %1 is the unit, "inches" or "millimetres"
        { m_ui->rightMarginField, tr("Right margin in %1") },
    };
    //: Unit of the margins, in the fields' accessible names
    const QString unitName = inches ? tr("inches") : tr("millimetres");
    for (const auto &[field, name] : fields) {
        field->setAccessibleName(name.arg(unitName));
    }
}

std::array<QLineEdit *, 4> PrintSettingsViewController::marginFields() const
{
    return { m_ui->topMarginField, m_ui->bottomMarginField, m_ui->leftMarginField, m_ui->rightMarginField };
}

void PrintSettingsViewController::showMargins()
{
    m_ui->topMarginField->setText(marginText(topMargin()));
    m_ui->bottomMarginField->setText(marginText(bottomMargin()));
    m_ui->leftMarginField->setText(marginText(leftMargin()));
    m_ui->rightMarginField->setText(marginText(rightMargin()));
}

void PrintSettingsViewController::showSummary()
{
    QStringList lines;
    for (const SummaryItem &item : localizedSummaryItems()) {
        lines << item.name + QStringLiteral(": ") + item.description;
    }
    m_ui->summaryLabel->setText(lines.join(QLatin1Char('\n')));
}

QWidget *PrintSettingsViewController::checkboxStackView() const
{
    return m_ui->checkboxStackView;
}

QCheckBox *PrintSettingsViewController::transposeOrientationButton() const
{
    return m_ui->transposeOrientationButton;
}

QWidget *PrintSettingsViewController::singleStripContainer() const
{
    return m_ui->singleStripContainer;
}

QCheckBox *PrintSettingsViewController::singleStripButton() const
{
    return m_ui->singleStripButton;
}

QLineEdit *PrintSettingsViewController::topMarginField() const
{
    return m_ui->topMarginField;
}

QLineEdit *PrintSettingsViewController::bottomMarginField() const
{
    return m_ui->bottomMarginField;
}

QLineEdit *PrintSettingsViewController::leftMarginField() const
{
    return m_ui->leftMarginField;
}

QLineEdit *PrintSettingsViewController::rightMarginField() const
{
    return m_ui->rightMarginField;
}
