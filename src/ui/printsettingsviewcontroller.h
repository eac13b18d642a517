#pragma once

#include "doublevaluetextfielddelegate.h"
#include "printinfo.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QDialog;
class QLineEdit;
class QPageSize;
class QPrintDialog;

namespace Ui {
class PrintSettingsViewController;
}

/// The accessory of the print dialog: edits, inside the print info the dialog hands it (the represented
/// object), the orientation swap, single-strip mode (not offered for standard prints) and the four margins,
/// and sums up the two flags. Keeps no copy: every read and write goes to the represented print info, which
/// the dialog's owner stores only when the operator confirms. A margin entry the paper has no room for is
/// refused at its field, with the reason, and is not written (marginsAcceptable). Its form is
/// "PrintSettingsViewController". Main thread only.
class PrintSettingsViewController : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool transposeOrientation READ transposeOrientation WRITE setTransposeOrientation)
    Q_PROPERTY(bool singleStripMode READ singleStripMode WRITE setSingleStripMode)
    Q_PROPERTY(double topMargin READ topMargin WRITE setTopMargin NOTIFY marginsChanged)
    Q_PROPERTY(double bottomMargin READ bottomMargin WRITE setBottomMargin NOTIFY marginsChanged)
    Q_PROPERTY(double leftMargin READ leftMargin WRITE setLeftMargin NOTIFY marginsChanged)
    Q_PROPERTY(double rightMargin READ rightMargin WRITE setRightMargin NOTIFY marginsChanged)

public:
    /// One line of the summary: a name and its value ("On" or "Off").
    struct SummaryItem
    {
        QString name;
        QString description;
        friend bool operator==(const SummaryItem &, const SummaryItem &) = default;
    };

    /// Loads the form; its view is loaded from then on.
    explicit PrintSettingsViewController(QWidget *parent = nullptr);
    ~PrintSettingsViewController() override;

    /// The print info being edited, owned by the dialog's owner; null for none. Views bound to the margins
    /// refresh when it changes.
    PrintInfo *representedObject() const { return m_representedObject; }
    void setRepresentedObject(PrintInfo *printInfo);

    bool singleStripModeEnabled() const { return m_singleStripModeEnabled; }
    /// False takes the single-strip option out for good (the option does not come back for this panel).
    void setSingleStripModeEnabled(bool enabled);

    bool transposeOrientation() const;
    void setTransposeOrientation(bool on);
    bool singleStripMode() const;
    void setSingleStripMode(bool on);
    double topMargin() const;
    double bottomMargin() const;
    double leftMargin() const;
    double rightMargin() const;
    void setTopMargin(double points);
    void setBottomMargin(double points);
    void setLeftMargin(double points);
    void setRightMargin(double points);

    /// The unit the margin fields show and read: millimetres, or inches where the panel's locale measures in
    /// imperial units. The print info keeps points whatever the unit.
    enum class MarginUnit
    {
        millimetres,
        inches
    };
    MarginUnit marginUnit() const { return marginUnit(locale()); }
    static MarginUnit marginUnit(const QLocale &locale);
    /// Points in one `unit`.
    static double pointsPerUnit(MarginUnit unit);
    /// How a margin field shows `points`: in marginUnit(), in the panel's locale, rounded to what the unit
    /// needs (a thousandth of a millimetre, a ten-thousandth of an inch).
    QString marginText(double points) const { return marginText(points, locale()); }
    /// The same in `locale` and its unit.
    static QString marginText(double points, const QLocale &locale);
    /// The points a margin field's text stands for; nothing when the panel's locale cannot read it.
    std::optional<double> pointsFromMarginText(const QString &text) const;

    /// Whether every margin field holds a margin written into the print info: at least 0, and with the
    /// opposite margin less than the paper's extent (PrintInfo::marginsFit). The print dialog is not to be
    /// confirmed otherwise; marginsAcceptableChanged tells when this changes.
    bool marginsAcceptable() const;
    /// Why the entry in the margin field of `side` is refused (shown at the field); empty when it is not.
    QString marginProblem(PrintInfo::MarginSide side) const;

    /// Follows the printer and the paper the operator chooses in `dialog` (its list of printers and the page
    /// size and orientation of its Properties) into the print info, with the paper the queue's driver prints
    /// on (PageSetup::onQueue), so that the margins are checked against that paper. Qt's Properties open on
    /// the print info's paper rather than on the queue's default.
    void followPrintDialog(QPrintDialog *dialog);

    /// "Transpose Orientation" and "Single Strip Mode" with "On" or "Off", in this order, always both.
    QList<SummaryItem> localizedSummaryItems() const;

    // Outlets of the form.
    QWidget *checkboxStackView() const;
    QCheckBox *transposeOrientationButton() const;
    QWidget *singleStripContainer() const;
    QCheckBox *singleStripButton() const;
    QLineEdit *topMarginField() const;
    QLineEdit *bottomMarginField() const;
    QLineEdit *leftMarginField() const;
    QLineEdit *rightMarginField() const;
    /// The delegates of the margin fields: top, bottom, left, right.
    const std::vector<std::unique_ptr<DoubleValueTextFieldDelegate>> &marginDelegates() const
    {
        return m_marginDelegates;
    }

public Q_SLOTS:
    void toggleTransposeOrientation(QCheckBox *sender);
    void toggleSingleStripMode(QCheckBox *sender);

Q_SIGNALS:
    void marginsChanged();
    void representedObjectChanged();
    void marginsAcceptableChanged(bool acceptable);

protected:
    /// The panel is about to appear: the checkboxes show the flags.
    void showEvent(QShowEvent *event) override;
    /// Return in a margin field ends the editing of that field only; it does not confirm the print dialog.
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// A new locale: the margins are shown again in its unit and numbers.
    void changeEvent(QEvent *event) override;

private:
    void viewDidLoad();
    /// Top, bottom, left, right: the order of marginDelegates.
    std::array<QLineEdit *, 4> marginFields() const;
    void removeSingleStripOption();
    void showMargins();
    /// Writes the margin fields' entries the paper has room for into the print info and refuses the others,
    /// with the reason at their fields; tells when marginsAcceptable is no longer `wasAcceptable`.
    void checkMargins(bool wasAcceptable);
    void showMarginProblems();
    void followPropertiesDialog(QDialog *properties);
    /// The print info on `queue` with `paper` (PageSetup::onQueue), or on the PDF file with `paper`.
    void choosePaper(const std::optional<QString> &queue, const std::optional<QPageSize> &paper);
    /// The unit in the group's title and in the fields' accessible names.
    void showMarginUnit();
    void showSummary();

    std::unique_ptr<Ui::PrintSettingsViewController> m_ui;
    PrintInfo *m_representedObject = nullptr;
    bool m_singleStripModeEnabled = true;
    std::vector<std::unique_ptr<DoubleValueTextFieldDelegate>> m_marginDelegates;
    /// Why each margin field's entry is refused (top, bottom, left, right); empty when it is not.
    std::array<QString, 4> m_marginProblems;
    QPrintDialog *m_printDialog = nullptr;
    /// The followed dialog prints to a PDF file rather than on a queue.
    bool m_printsToFile = false;
};
