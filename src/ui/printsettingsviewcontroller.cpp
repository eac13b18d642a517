#include "printsettingsviewcontroller.h"

#include "printinfo.h"
#include "ui_printsettingsviewcontroller.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

QString marginText(double points)
{
    return QString::number(points, 'g', 12);
}

} // namespace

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
    using Setter = void (PrintSettingsViewController::*)(double);
    const std::pair<QLineEdit *, Setter> fields[] = {
        { m_ui->topMarginField, &PrintSettingsViewController::setTopMargin },
        { m_ui->bottomMarginField, &PrintSettingsViewController::setBottomMargin },
        { m_ui->leftMarginField, &PrintSettingsViewController::setLeftMargin },
        { m_ui->rightMarginField, &PrintSettingsViewController::setRightMargin },
    };
    for (const auto &[field, setter] : fields) {
        auto delegate = std::make_unique<DoubleValueTextFieldDelegate>();
        delegate->setEditingDidEndAction([panel = QPointer(this), setter](QLineEdit &edited) {
            if (!panel) {
                return;
            }
            if (auto number = DoubleValueTextFieldDelegate::numberFromText(edited.text())) {
                (panel->*setter)(*number);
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
