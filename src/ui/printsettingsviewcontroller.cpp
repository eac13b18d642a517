#include "printsettingsviewcontroller.h"

#include "pagesetup.h"
#include "printinfo.h"
#include "ui_printsettingsviewcontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<PrintInfo::MarginSide, 4> kSides { PrintInfo::MarginSide::top,
    PrintInfo::MarginSide::bottom, PrintInfo::MarginSide::left, PrintInfo::MarginSide::right };

/// Marks Qt's Properties dialogs whose choices are followed already.
constexpr char kFollowedProperty[] = "framelightFollowed";

PrintInfo::MarginSide oppositeOf(PrintInfo::MarginSide side)
{
    switch (side) {
    case PrintInfo::MarginSide::top:
        return PrintInfo::MarginSide::bottom;
    case PrintInfo::MarginSide::bottom:
        return PrintInfo::MarginSide::top;
    case PrintInfo::MarginSide::left:
        return PrintInfo::MarginSide::right;
    case PrintInfo::MarginSide::right:
        return PrintInfo::MarginSide::left;
    }
    return side;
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
    for (QLineEdit *field : marginFields()) {
        auto delegate = std::make_unique<DoubleValueTextFieldDelegate>();
        delegate->setEditingDidEndAction([panel = QPointer(this)](QLineEdit &) {
            if (panel) {
                panel->checkMargins(panel->marginsAcceptable());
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
    const bool wasAcceptable = marginsAcceptable();
    // The entries refused for the print info before are gone with it.
    m_marginProblems = {};
    showSummary();
    Q_EMIT representedObjectChanged();
    Q_EMIT marginsChanged();
    // A print info whose margins do not fit its paper shows why at once.
    checkMargins(wasAcceptable);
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
    if (m_printDialog != nullptr && watched == m_printDialog && event->type() == QEvent::ChildAdded) {
        // Still being built: only a widget so far, a dialog once it shows.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            child->installEventFilter(this);
        }
        return false;
    }
    if (m_printDialog != nullptr && event->type() == QEvent::Show && watched != m_printDialog
        && watched->parent() == m_printDialog) {
        if (auto *properties = qobject_cast<QDialog *>(watched)) {
            followPropertiesDialog(properties);
        }
        return false;
    }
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
    const std::array<QLineEdit *, 4> fields = marginFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // A refused entry stays as typed, beside the reason, until it is corrected.
        if (m_marginProblems[i].isEmpty()) {
            fields[i]->setText(marginText(m_representedObject ? m_representedObject->margin(kSides[i]) : 0));
        }
    }
}

bool PrintSettingsViewController::marginsAcceptable() const
{
    return std::all_of(m_marginProblems.cbegin(), m_marginProblems.cend(),
        [](const QString &problem) { return problem.isEmpty(); });
}

QString PrintSettingsViewController::marginProblem(PrintInfo::MarginSide side) const
{
    return m_marginProblems[size_t(side)];
}

void PrintSettingsViewController::checkMargins(bool wasAcceptable)
{
    if (m_representedObject == nullptr) {
        showMarginProblems();
        if (wasAcceptable != marginsAcceptable()) {
            Q_EMIT marginsAcceptableChanged(marginsAcceptable());
        }
        return;
    }
    const std::array<QLineEdit *, 4> fields = marginFields();
    // What the fields say; a field left as it was shown keeps the stored points exactly (the text is
    // rounded).
    PrintInfo entered = *m_representedObject;
    std::array<bool, 4> changed {};
    for (size_t i = 0; i < fields.size(); ++i) {
        const qreal stored = m_representedObject->margin(kSides[i]);
        if (fields[i]->text() == marginText(stored)) {
            continue;
        }
        if (const std::optional<double> points = pointsFromMarginText(fields[i]->text())) {
            entered.setMargin(kSides[i], *points);
            changed[i] = *points != stored;
        }
    }
    const QString unit = marginUnit() == MarginUnit::inches
        //: Symbol of inches after a paper's size, where a margin is refused
        ? tr("in")
        //: Symbol of millimetres after a paper's size, where a margin is refused
        : tr("mm");
    const QSizeF paper = entered.orientedPaperSize();
    std::array<QString, 4> problems;
    for (size_t i = 0; i < kSides.size(); ++i) {
        const PrintInfo::MarginSide side = kSides[i];
        if (!(entered.margin(side) >= 0)) {
            //: Why a margin entered in the print dialog is refused
            problems[i] = tr("A margin cannot be less than 0.");
            continue;
        }
        if (entered.margin(side) < entered.marginRoom(side)) {
            continue;
        }
        // Of two margins that leave nothing between them, the one just entered is refused; both when the
        // paper changed under them.
        const size_t opposite = size_t(oppositeOf(side));
        if (!changed[i] && changed[opposite]) {
            continue;
        }
        const bool vertical = side == PrintInfo::MarginSide::top || side == PrintInfo::MarginSide::bottom;
        problems[i] = vertical
            //: Why a top or bottom margin is refused; %1 is the paper's height with its unit ("152.4 mm")
            ? tr("Top and bottom margins together must be less than the paper's height, %1.")
                  .arg(marginText(paper.height()) + QLatin1Char(' ') + unit)
            //: Why a left or right margin is refused; %1 is the paper's width with its unit ("101.6 mm")
            : tr("Left and right margins together must be less than the paper's width, %1.")
                  .arg(marginText(paper.width()) + QLatin1Char(' ') + unit);
    }
    m_marginProblems = problems;
    bool written = false;
    for (size_t i = 0; i < kSides.size(); ++i) {
        if (problems[i].isEmpty() && changed[i]) {
            m_representedObject->setMargin(kSides[i], entered.margin(kSides[i]));
            written = true;
        }
    }
    showMarginProblems();
    if (written) {
        Q_EMIT marginsChanged();
    }
    if (wasAcceptable != marginsAcceptable()) {
        Q_EMIT marginsAcceptableChanged(marginsAcceptable());
    }
}

void PrintSettingsViewController::showMarginProblems()
{
    const std::array<QLineEdit *, 4> fields = marginFields();
    QStringList reasons;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString &problem = m_marginProblems[i];
        fields[i]->setProperty("refused", !problem.isEmpty());
        fields[i]->setToolTip(problem);
        fields[i]->setAccessibleDescription(problem);
        // The refusal is seen at the field itself, not only in the line under the fields.
        fields[i]->setStyleSheet(
            problem.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 2px solid #d93f3f; }"));
        if (!problem.isEmpty() && !reasons.contains(problem)) {
            reasons << problem;
        }
    }
    m_ui->marginProblemLabel->setText(reasons.join(QLatin1Char('\n')));
    m_ui->marginProblemLabel->setVisible(!reasons.isEmpty());
}

void PrintSettingsViewController::followPrintDialog(QPrintDialog *dialog)
{
    m_printDialog = dialog;
    if (dialog == nullptr) {
        return;
    }
    // Qt makes its Properties dialog when it is first asked for; it is seen coming as a child of the dialog.
    dialog->installEventFilter(this);
    if (auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"))) {
        connect(printers, &QComboBox::currentTextChanged, this, [this](const QString &name) {
            // The last entry, "Print to File (PDF)", is no queue.
            m_printsToFile = QPrinterInfo::printerInfo(name).isNull();
            if (!m_printsToFile) {
                choosePaper(name, std::nullopt);
            }
        });
    }
}

void PrintSettingsViewController::followPropertiesDialog(QDialog *properties)
{
    auto *sizes = properties->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    if (sizes == nullptr || m_representedObject == nullptr) {
        return;
    }
    // Qt opens its page size on the queue's default paper whatever the printer had; it opens on the kind's.
    const QByteArray media = m_representedObject->mediaName();
    for (int i = 0; i < sizes->count(); ++i) {
        const QPageSize size = qvariant_cast<QPageSize>(sizes->itemData(i));
        if (size.isValid()
            && (media.isEmpty() ? size.name() == m_representedObject->paper().name()
                                : size.key().toUtf8() == media)) {
            sizes->setCurrentIndex(i);
            break;
        }
    }
    if (properties->property(kFollowedProperty).toBool()) {
        return;
    }
    properties->setProperty(kFollowedProperty, true);
    connect(properties, &QDialog::accepted, this,
        [this, sizes = QPointer(sizes), properties = QPointer(properties)] {
            if (!sizes || !properties || m_representedObject == nullptr) {
                return;
            }
            if (auto *landscape = properties->findChild<QRadioButton *>(QStringLiteral("landscape"))) {
                m_representedObject->setOrientation(landscape->isChecked()
                        ? PrintInfo::Orientation::landscape
                        : PrintInfo::Orientation::portrait);
            }
            const QPageSize size = qvariant_cast<QPageSize>(sizes->currentData());
            choosePaper(m_printsToFile ? std::nullopt : std::optional(m_representedObject->printerName()),
                size.isValid() ? std::optional(size) : std::nullopt);
        });
}

void PrintSettingsViewController::choosePaper(
    const std::optional<QString> &queue, const std::optional<QPageSize> &paper)
{
    if (m_representedObject == nullptr) {
        return;
    }
    if (queue) {
        *m_representedObject = PageSetup::onQueue(*m_representedObject, *queue, paper);
    } else if (paper) {
        m_representedObject->setPaper(*paper);
        m_representedObject->setMediaName({});
    }
    // The margins are checked against the new paper; entries refused on the old one may fit now.
    checkMargins(marginsAcceptable());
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
