#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QPrinter;

/// The page setup and print settings of one kind of print: where its jobs go (a printer, a file, a preview),
/// the paper, the margins, the orientation and pagination, and a dictionary of attributes that holds the
/// copies, the saving URL, the driver's name for the paper and the application's two flags.
///
/// A value: a copy is independent of the original. Not synchronized; each thread works on its own copy.
class PrintInfo
{
public:
    enum class Orientation
    {
        portrait = 0,
        landscape = 1
    };
    enum class Pagination
    {
        automatic = 0,
        fit = 1,
        clip = 2
    };
    enum class JobDisposition
    {
        spool,
        save,
        preview,
        cancel
    };

    /// The application's reverse-DNS prefix of its own attribute keys; ends in a dot.
    static const QString kKeyPrefix;
    /// Boolean: the orientation chosen from the composed page's shape is swapped.
    static const QString transposeOrientationKey;
    /// Boolean: strip kinds print one strip per sheet instead of two.
    static const QString singleStripModeKey;
    /// Unsigned integer (quint64): the number of sheets a job prints.
    static const QString kCopiesKey;
    /// QUrl: the file a save job writes.
    static const QString kSavingURLKey;
    /// String: the printer driver's own name for the paper (a PPD PageSize choice or an IPP media keyword),
    /// which tells apart papers of one size, such as a whole photo sheet and the same sheet cut in strips.
    static const QString kMediaKey;
    /// Integer: the id the scheduler gave the job a print info was used for (set on the print info a print
    /// task completes with; never stored with a page setup).
    static const QString kJobIdKey;

    /// Empty printer name, the locale's usual paper (Letter where the US measurement system is used, else
    /// A4), zero margins, portrait, automatic pagination, spool, no attributes.
    PrintInfo();

    /// The locale's usual paper: Letter where the US measurement system is used, A4 elsewhere.
    static QPageSize localeDefaultPaper();

    const QString &printerName() const { return m_printerName; }
    void setPrinterName(const QString &name) { m_printerName = name; }

    const QPageSize &paper() const { return m_paper; }
    void setPaper(const QPageSize &paper) { m_paper = paper; }

    /// Margins in points (1/72 inch). Stored as given; marginsFit says whether they leave anything to print
    /// on. On a printer whose driver describes its paper, they are kept inside the paper's printable area, on
    /// top of the printer's own margins.
    qreal topMargin() const { return m_topMargin; }
    qreal bottomMargin() const { return m_bottomMargin; }
    qreal leftMargin() const { return m_leftMargin; }
    qreal rightMargin() const { return m_rightMargin; }
    void setTopMargin(qreal points) { m_topMargin = points; }
    void setBottomMargin(qreal points) { m_bottomMargin = points; }
    void setLeftMargin(qreal points) { m_leftMargin = points; }
    void setRightMargin(qreal points) { m_rightMargin = points; }
    enum class MarginSide
    {
        top,
        bottom,
        left,
        right
    };
    qreal margin(MarginSide side) const;
    void setMargin(MarginSide side, qreal points);
    /// The paper in points as it stands in the print info's orientation.
    QSizeF orientedPaperSize() const;
    /// What a margin of `side` must stay under, in points: the paper's extent across that side (its height
    /// for top and bottom) less the opposite margin.
    qreal marginRoom(MarginSide side) const;
    /// Whether the margins leave a part of the paper to print on: each at least 0, top and bottom together
    /// less than the paper's height, left and right less than its width, as the paper stands in the
    /// orientation.
    bool marginsFit() const;
    /// The paper in the page's orientation, in points, in full-page mode and without margins: the margins are
    /// the relay's own (see imageArea), not the paint device's.
    QPageLayout pageLayout() const;
    /// The part of `page` the composed page is fitted into: `page` less the margins (points, scaled by
    /// `unitsPerPoint` to the page's units), or the whole of `page` when the margins leave nothing.
    QRectF imageArea(const QRectF &page, qreal unitsPerPoint = 1) const
    {
        const QRectF area = page.adjusted(m_leftMargin * unitsPerPoint, m_topMargin * unitsPerPoint,
            -m_rightMargin * unitsPerPoint, -m_bottomMargin * unitsPerPoint);
        return area.isEmpty() ? page : area;
    }
    /// The four margins as left, top, right, bottom, in points.
    QMarginsF margins() const { return { m_leftMargin, m_topMargin, m_rightMargin, m_bottomMargin }; }

    Orientation orientation() const { return m_orientation; }
    void setOrientation(Orientation orientation) { m_orientation = orientation; }

    Pagination horizontalPagination() const { return m_horizontalPagination; }
    void setHorizontalPagination(Pagination pagination) { m_horizontalPagination = pagination; }
    Pagination verticalPagination() const { return m_verticalPagination; }
    void setVerticalPagination(Pagination pagination) { m_verticalPagination = pagination; }

    JobDisposition jobDisposition() const { return m_jobDisposition; }
    void setJobDisposition(JobDisposition disposition) { m_jobDisposition = disposition; }

    /// The attribute dictionary. Values are stored as given; toJson keeps bool, signed and unsigned integers,
    /// doubles, strings, byte arrays and URLs (see setAttribute).
    const QVariantMap &attributes() const { return m_attributes; }
    QVariant attribute(const QString &key) const { return m_attributes.value(key); }
    /// Stores `value` under `key`; returns false (and stores nothing) for a value of a type toJson cannot
    /// keep.
    bool setAttribute(const QString &key, const QVariant &value);
    void removeAttribute(const QString &key) { m_attributes.remove(key); }

    /// The attribute as a boolean: false when it is absent or not a bool (a number or a text "true" is not).
    bool boolAttribute(const QString &key) const;
    bool transposeOrientation() const { return boolAttribute(transposeOrientationKey); }
    void setTransposeOrientation(bool on) { setAttribute(transposeOrientationKey, on); }
    bool singleStripMode() const { return boolAttribute(singleStripModeKey); }
    void setSingleStripMode(bool on) { setAttribute(singleStripModeKey, on); }

    /// The copies attribute when it holds an unsigned integer; nothing otherwise.
    std::optional<quint64> copies() const;
    void setCopies(quint64 copies) { setAttribute(kCopiesKey, QVariant::fromValue(copies)); }

    /// The driver's name for the paper (see kMediaKey); empty when none was chosen.
    QByteArray mediaName() const;
    void setMediaName(const QByteArray &name);

    /// The scheduler's id of the job printed with this print info; 0 when it was not spooled.
    int jobId() const { return m_attributes.value(kJobIdKey).toInt(); }
    void setJobId(int id) { setAttribute(kJobIdKey, id); }

    /// The saving URL attribute when it holds a URL; nothing otherwise.
    std::optional<QUrl> savingURL() const;
    void setSavingURL(const QUrl &url) { setAttribute(kSavingURLKey, url); }

    /// Versioned JSON bytes that fromJson turns back into an equal print info.
    QByteArray toJson() const;
    /// The print info of toJson's bytes; nothing for anything else (damaged, foreign or a newer format).
    static std::optional<PrintInfo> fromJson(const QByteArray &json);

    /// Puts the printer (or the PDF file of a save job), paper, orientation, margins and copies into
    /// `printer`, for Qt's print dialog. Margins are taken as given (full-page mode, no minimum enforced);
    /// colour output.
    void applyTo(QPrinter &printer) const;
    /// `base` with what a print dialog may have changed in `printer`: the printer, paper, orientation and
    /// margins. A printer writing a PDF file makes a save job to that file; a printer after a save job makes
    /// a spool job; otherwise `base`'s disposition stays (preview and cancel have no QPrinter form). The
    /// paper's key, which for a printer's own paper is its driver's name for it, becomes the media name.
    /// Attributes, flags and pagination come from `base`.
    static PrintInfo fromPrinter(const QPrinter &printer, const PrintInfo &base);

    friend bool operator==(const PrintInfo &a, const PrintInfo &b);
    friend bool operator!=(const PrintInfo &a, const PrintInfo &b) { return !(a == b); }

private:
    QString m_printerName;
    QPageSize m_paper;
    qreal m_topMargin = 0;
    qreal m_bottomMargin = 0;
    qreal m_leftMargin = 0;
    qreal m_rightMargin = 0;
    Orientation m_orientation = Orientation::portrait;
    Pagination m_horizontalPagination = Pagination::automatic;
    Pagination m_verticalPagination = Pagination::automatic;
    JobDisposition m_jobDisposition = JobDisposition::spool;
    QVariantMap m_attributes;
};
