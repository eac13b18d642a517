/*
 * Holds the settings of a print job as plain values, archives them as versioned JSON, and carries
 * them to and from a QPrinter. Settings without a field of their own, such as the copies and the
 * saving URL, live in one map of typed attributes, and setAttribute, toJson and fromJson all keep
 * to the same nine value types. Reading an archive is all or nothing: fromJson fills a local
 * object and returns it only when each part it reads has passed. applyTo and fromPrinter are not
 * exact inverses, because a QPrinter has no place for pagination or for most attributes. The
 * margin checks at the end measure the paper as turned by the orientation, so their answers change
 * when the orientation does.
 */
#include "printinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>

#include <array>
#include <climits>
#include <cmath>
#include <utility>

// Must stay above the keys built from it: objects in one source file are initialized in the order
// of their definition. The keys are also the attribute names in archives, so a changed key no
// longer finds the values stored under the old one.
const QString PrintInfo::kKeyPrefix = QStringLiteral("com.framelight.relay.");
const QString PrintInfo::transposeOrientationKey
    = PrintInfo::kKeyPrefix + QStringLiteral("transpose_orientation");
const QString PrintInfo::singleStripModeKey = PrintInfo::kKeyPrefix + QStringLiteral("single_strip_mode");
const QString PrintInfo::kCopiesKey = QStringLiteral("copies");
const QString PrintInfo::kSavingURLKey = QStringLiteral("job_saving_url");
const QString PrintInfo::kMediaKey = PrintInfo::kKeyPrefix + QStringLiteral("media");
const QString PrintInfo::kJobIdKey = PrintInfo::kKeyPrefix + QStringLiteral("job-id");

namespace {

// The archive format. Bump kFormatVersion when a member changes meaning; fromJson refuses other versions.
const QString kFormatName = QStringLiteral("com.framelight.relay.print-info");
constexpr int kFormatVersion = 1;

// One row ties an enumerator to its spelling in the archive. nameOf and valueOf read the same
// tables, so writing and reading cannot drift apart; changing a spelling makes fromJson refuse
// archives that hold the old one.
template<class E> struct Names
{
    E value;
    const char *name;
};

constexpr std::array<Names<PrintInfo::Orientation>, 2> kOrientationNames { {
    { PrintInfo::Orientation::portrait, "portrait" },
    { PrintInfo::Orientation::landscape, "landscape" },
} };
constexpr std::array<Names<PrintInfo::Pagination>, 3> kPaginationNames { {
    { PrintInfo::Pagination::automatic, "auto" },
    { PrintInfo::Pagination::fit, "fit" },
    { PrintInfo::Pagination::clip, "clip" },
} };
constexpr std::array<Names<PrintInfo::JobDisposition>, 4> kDispositionNames { {
    { PrintInfo::JobDisposition::spool, "spool" },
    { PrintInfo::JobDisposition::save, "save" },
    { PrintInfo::JobDisposition::preview, "preview" },
    { PrintInfo::JobDisposition::cancel, "cancel" },
} };
constexpr std::array<Names<QPageSize::Unit>, 6> kUnitNames { {
    { QPageSize::Millimeter, "mm" },
    { QPageSize::Point, "pt" },
    { QPageSize::Inch, "in" },
    { QPageSize::Pica, "pica" },
    { QPageSize::Didot, "didot" },
    { QPageSize::Cicero, "cicero" },
} };

// Gives an empty string for a value without a row. No row has an empty name, so valueOf would
// refuse the resulting archive: a new enumerator needs its row here and a larger array size.
template<class E, std::size_t N> QString nameOf(const std::array<Names<E>, N> &names, E value)
{
    for (const auto &entry : names) {
        if (entry.value == value) {
            return QString::fromLatin1(entry.name);
        }
    }
    return {};
}

// The match is exact and case-sensitive: "landscape" is found, "Landscape" is not. A missing
// member reads as undefined, which is not a string, so it is refused like a wrong one.
template<class E, std::size_t N>
std::optional<E> valueOf(const std::array<Names<E>, N> &names, const QJsonValue &json)
{
    if (!json.isString()) {
        return std::nullopt;
    }
    const QString text = json.toString();
    for (const auto &entry : names) {
        if (text == QLatin1String(entry.name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// Attribute values travel tagged with their type, so that a bool stays a bool and a 64-bit count keeps every
// digit.
enum class AttributeType
{
    boolean,
    int32,
    uint32,
    int64,
    uint64,
    real,
    text,
    bytes,
    url
};

constexpr std::array<Names<AttributeType>, 9> kAttributeTypeNames { {
    { AttributeType::boolean, "bool" },
    { AttributeType::int32, "int32" },
    { AttributeType::uint32, "uint32" },
    { AttributeType::int64, "int64" },
    { AttributeType::uint64, "uint64" },
    { AttributeType::real, "double" },
    { AttributeType::text, "string" },
    { AttributeType::bytes, "bytes" },
    { AttributeType::url, "url" },
} };

// Looks at the exact type held, without conversion: a float, a plain long or an invalid QVariant
// has no tag. A type added here also needs a name in the table, an encoding and a decoding.
std::optional<AttributeType> attributeType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return AttributeType::boolean;
    case QMetaType::Int:
        return AttributeType::int32;
    case QMetaType::UInt:
        return AttributeType::uint32;
    case QMetaType::LongLong:
        return AttributeType::int64;
    case QMetaType::ULongLong:
        return AttributeType::uint64;
    case QMetaType::Double:
        return AttributeType::real;
    case QMetaType::QString:
        return AttributeType::text;
    case QMetaType::QByteArray:
        return AttributeType::bytes;
    case QMetaType::QUrl:
        return AttributeType::url;
    default:
        return std::nullopt;
    }
}

// Writes the form that decodeAttribute expects for the same tag: a JSON bool or number for boolean
// and real, a string for the rest. As a JSON number, the count 9007199254740993 could come back as
// 9007199254740992.
QJsonValue encodeAttribute(AttributeType type, const QVariant &value)
{
    switch (type) {
    case AttributeType::boolean:
        return value.toBool();
    case AttributeType::real:
        return value.toDouble();
    case AttributeType::int32:
    case AttributeType::uint32:
    case AttributeType::int64:
    case AttributeType::uint64:
        // Decimal text: JSON numbers are doubles and would round counts beyond 2^53.
        return value.toString();
    case AttributeType::text:
        return value.toString();
    case AttributeType::bytes:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case AttributeType::url:
        return value.toUrl().toString(QUrl::FullyEncoded);
    }
    return {};
}

// Accepts just the JSON form encodeAttribute writes for the tag: for int32 the string "5" is read,
// the number 5 is refused. The result holds the tag's own C++ type, so attributeType finds the
// same tag again.
std::optional<QVariant> decodeAttribute(AttributeType type, const QJsonValue &json)
{
    if (type == AttributeType::boolean) {
        return json.isBool() ? std::optional<QVariant>(json.toBool()) : std::nullopt;
    }
    if (type == AttributeType::real) {
        return json.isDouble() ? std::optional<QVariant>(json.toDouble()) : std::nullopt;
    }
    if (!json.isString()) {
        return std::nullopt;
    }
    const QString text = json.toString();
    bool ok = false;
    switch (type) {
    case AttributeType::int32: {
        const int v = text.toInt(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    // The conversion also checks the range: "4294967296" is one more than 32 bits hold, so ok
    // turns false and the value is refused instead of wrapping to 0.
    case AttributeType::uint32: {
        const uint v = text.toUInt(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case AttributeType::int64: {
        const qlonglong v = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case AttributeType::uint64: {
        const qulonglong v = text.toULongLong(&ok);
        return ok ? std::optional<QVariant>(v) : std::nullopt;
    }
    case AttributeType::text:
        return QVariant(text);
    case AttributeType::bytes: {
        // By default Qt skips characters that are not base64; aborting instead turns damaged text
        // into a refusal rather than into other bytes.
        auto decoded
            = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional<QVariant>(*decoded) : std::nullopt;
    }
    case AttributeType::url: {
        const QUrl url(text, QUrl::StrictMode);
        // An empty QUrl does not count as valid, yet it is a storable value that encodes to empty
        // text, so that case is let through explicitly.
        return url.isValid() || text.isEmpty() ? std::optional<QVariant>(url) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Keeps the size in the units the paper was defined in, so A4 is stored as 210 × 297 mm and not as
// its rounded 595 × 842 points. The id is kept beside it because decodePaper prefers it for
// standard papers.
QJsonObject encodePaper(const QPageSize &paper)
{
    const QSizeF size = paper.definitionSize();
    return QJsonObject {
        { QStringLiteral("id"), int(paper.id()) },
        { QStringLiteral("name"), paper.name() },
        { QStringLiteral("width"), size.width() },
        { QStringLiteral("height"), size.height() },
        { QStringLiteral("unit"), nameOf(kUnitNames, paper.definitionUnits()) },
    };
}

// A standard id alone decides the paper; width, height, unit and name must then be present with
// the right types, but their values are not used. For other ids the paper is built from the stored
// size, unit and name.
std::optional<QPageSize> decodePaper(const QJsonValue &json)
{
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue width = object.value(QStringLiteral("width"));
    const QJsonValue height = object.value(QStringLiteral("height"));
    const auto unit = valueOf(kUnitNames, object.value(QStringLiteral("unit")));
    if (!id.isDouble() || !name.isString() || !width.isDouble() || !height.isDouble() || !unit) {
        return std::nullopt;
    }
    // A fractional number or one beyond int becomes -1, which fails the range test below and leads
    // to the stored size.
    const int idValue = id.toInt(-1);
    QPageSize paper;
    // The range test must come before the cast to the enum. Custom lies within the range but says
    // nothing about dimensions, so it is sent to the other branch.
    if (idValue >= 0 && idValue <= int(QPageSize::LastPageSize) && idValue != int(QPageSize::Custom)) {
        paper = QPageSize(QPageSize::PageSizeId(idValue));
    } else {
        // With an exact match, a custom paper slightly off a standard size keeps its own
        // dimensions; a fuzzy match would snap it to the standard one.
        paper = QPageSize(
            QSizeF(width.toDouble(), height.toDouble()), *unit, name.toString(), QPageSize::ExactMatch);
    }
    // Catches sizes that make no paper, such as a negative width.
    if (!paper.isValid()) {
        return std::nullopt;
    }
    return paper;
}

} // namespace

PrintInfo::PrintInfo()
    : m_paper(localeDefaultPaper())
{ }

// Letter is for the US system alone; the UK imperial system gets A4 like the metric ones.
QPageSize PrintInfo::localeDefaultPaper()
{
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                              : QPageSize(QPageSize::A4);
}

// Keeps the map to types the archive can hold. A refused value returns false and leaves an earlier
// one under the key in place.
bool PrintInfo::setAttribute(const QString &key, const QVariant &value)
{
    if (!attributeType(value)) {
        return false;
    }
    m_attributes.insert(key, value);
    return true;
}

// The type is checked first because QVariant would also convert a number or a text such as "true";
// here those count as false, as does a missing key.
bool PrintInfo::boolAttribute(const QString &key) const
{
    const QVariant value = m_attributes.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// Takes unsigned counts only, since a signed -1 would convert to 18446744073709551615. A signed
// value therefore reads as no count at all, while a stored 0 is returned as 0.
std::optional<quint64> PrintInfo::copies() const
{
    const QVariant value = m_attributes.value(kCopiesKey);
    switch (value.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toULongLong();
    default:
        return std::nullopt;
    }
}

QByteArray PrintInfo::mediaName() const
{
    const QVariant value = m_attributes.value(kMediaKey);
    return value.typeId() == QMetaType::QString ? value.toString().toUtf8() : QByteArray();
}

// An empty name removes the key instead of storing empty text, so that a print info whose media
// was cleared equals one that never had any.
void PrintInfo::setMediaName(const QByteArray &name)
{
    if (name.isEmpty()) {
        m_attributes.remove(kMediaKey);
    } else {
        setAttribute(kMediaKey, QString::fromUtf8(name));
    }
}

// The URL may be empty or remote; a caller that wants a file has to check isLocalFile, as applyTo
// does.
std::optional<QUrl> PrintInfo::savingURL() const
{
    const QVariant value = m_attributes.value(kSavingURLKey);
    if (value.typeId() != QMetaType::QUrl) {
        return std::nullopt;
    }
    return value.toUrl();
}

// Each attribute becomes an object with its type beside its value: a quint64 count of 3 is written
// as "copies":{"type":"uint64","value":"3"}. The type lets fromJson restore the same C++ type, on
// which copies and savingURL depend.
QByteArray PrintInfo::toJson() const
{
    QJsonObject attributes;
    for (auto it = m_attributes.cbegin(); it != m_attributes.cend(); ++it) {
        // setAttribute admits only storable types, so every entry has one.
        const auto type = attributeType(it.value());
        if (!type) {
            continue;
        }
        attributes.insert(it.key(),
            QJsonObject {
                { QStringLiteral("type"), nameOf(kAttributeTypeNames, *type) },
                { QStringLiteral("value"), encodeAttribute(*type, it.value()) },
            });
    }
    const QJsonObject root {
        { QStringLiteral("format"), kFormatName },
        { QStringLiteral("version"), kFormatVersion },
        { QStringLiteral("printer"), m_printerName },
        { QStringLiteral("paper"), encodePaper(m_paper) },
        { QStringLiteral("margins"),
            QJsonObject {
                { QStringLiteral("top"), m_topMargin },
                { QStringLiteral("bottom"), m_bottomMargin },
                { QStringLiteral("left"), m_leftMargin },
                { QStringLiteral("right"), m_rightMargin },
            } },
        { QStringLiteral("orientation"), nameOf(kOrientationNames, m_orientation) },
        { QStringLiteral("horizontalPagination"), nameOf(kPaginationNames, m_horizontalPagination) },
        { QStringLiteral("verticalPagination"), nameOf(kPaginationNames, m_verticalPagination) },
        { QStringLiteral("jobDisposition"), nameOf(kDispositionNames, m_jobDisposition) },
        { QStringLiteral("attributes"), attributes },
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// One missing or mistyped member, margin or attribute refuses the whole archive, so a caller never
// gets a half-read print info with defaults in the gaps. Members with unknown names at the top
// level are ignored.
std::optional<PrintInfo> PrintInfo::fromJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // Checked before the other members, whose meaning depends on the version. A missing format or
    // version reads as undefined, equals neither expected value and is refused as well.
    if (root.value(QStringLiteral("format")) != kFormatName
        || root.value(QStringLiteral("version")) != QJsonValue(kFormatVersion)) {
        return std::nullopt;
    }

    const QJsonValue printer = root.value(QStringLiteral("printer"));
    const auto paper = decodePaper(root.value(QStringLiteral("paper")));
    const QJsonValue marginsValue = root.value(QStringLiteral("margins"));
    const auto orientation = valueOf(kOrientationNames, root.value(QStringLiteral("orientation")));
    const auto horizontal = valueOf(kPaginationNames, root.value(QStringLiteral("horizontalPagination")));
    const auto vertical = valueOf(kPaginationNames, root.value(QStringLiteral("verticalPagination")));
    const auto disposition = valueOf(kDispositionNames, root.value(QStringLiteral("jobDisposition")));
    const QJsonValue attributesValue = root.value(QStringLiteral("attributes"));
    if (!printer.isString() || !paper || !marginsValue.isObject() || !orientation || !horizontal || !vertical
        || !disposition || !attributesValue.isObject()) {
        return std::nullopt;
    }

    PrintInfo info;
    info.m_printerName = printer.toString();
    info.m_paper = *paper;
    const QJsonObject margins = marginsValue.toObject();
    // Pairing each name with the field it fills lets one loop check and store all four. Only the
    // JSON type is checked; whether the margins leave room on the paper is for marginsFit to tell.
    const std::array<std::pair<const char *, qreal *>, 4> marginFields { {
        { "top", &info.m_topMargin },
        { "bottom", &info.m_bottomMargin },
        { "left", &info.m_leftMargin },
        { "right", &info.m_rightMargin },
    } };
    for (const auto &[name, field] : marginFields) {
        const QJsonValue value = margins.value(QLatin1String(name));
        if (!value.isDouble()) {
            return std::nullopt;
        }
        *field = value.toDouble();
    }
    info.m_orientation = *orientation;
    info.m_horizontalPagination = *horizontal;
    info.m_verticalPagination = *vertical;
    info.m_jobDisposition = *disposition;

    const QJsonObject attributes = attributesValue.toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!it.value().isObject()) {
            return std::nullopt;
        }
        const QJsonObject entry = it.value().toObject();
        const auto type = valueOf(kAttributeTypeNames, entry.value(QStringLiteral("type")));
        if (!type) {
            return std::nullopt;
        }
        const auto value = decodeAttribute(*type, entry.value(QStringLiteral("value")));
        if (!value) {
            return std::nullopt;
        }
        // Goes straight into the map without setAttribute: decodeAttribute yields only types that
        // attributeType knows, so the map's rule still holds.
        info.m_attributes.insert(it.key(), *value);
    }
    return info;
}

// Writes a PDF only for a save job with a local file URL. Spool, preview and cancel jobs, and a
// save job without such a URL, all set up the native printer, so the caller must act on the
// disposition itself. Pagination is not passed on, as QPrinter has no setting for it.
void PrintInfo::applyTo(QPrinter &printer) const
{
    const auto url = savingURL();
    if (m_jobDisposition == JobDisposition::save && url && url->isLocalFile()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(url->toLocalFile());
    } else {
        // Clears a file name left from earlier use of the same QPrinter; while one is set, the
        // output goes to that file and not to the printer.
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        // Skipped for an empty name because QPrinter answers an empty printer name by switching to
        // PDF output, which would undo the native format just chosen.
        if (!m_printerName.isEmpty()) {
            printer.setPrinterName(m_printerName);
        }
    }
    // Full-page mode: the margins are the operator's own and need not respect the printer's minimum.
    printer.setFullPage(true);
    printer.setPageSize(m_paper);
    printer.setPageOrientation(
        m_orientation == Orientation::landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(margins(), QPageLayout::Point);
    printer.setColorMode(QPrinter::Color);
    // QPrinter counts copies in an int, so the upper bound must be tested before the cast. With no
    // count, 0, or a value such as 3000000000, the printer keeps the copy count it had.
    if (const auto count = copies(); count && *count > 0 && *count <= quint64(INT_MAX)) {
        printer.setCopyCount(int(*count));
    }
}

// Starts from base because a QPrinter cannot tell everything: pagination, the other attributes and
// a preview or cancel disposition come from there. The printer's copy count is not read back, so
// base's copies stay too.
PrintInfo PrintInfo::fromPrinter(const QPrinter &printer, const PrintInfo &base)
{
    PrintInfo info = base;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        info.m_jobDisposition = JobDisposition::save;
        info.setSavingURL(QUrl::fromLocalFile(printer.outputFileName()));
    } else {
        info.m_printerName = printer.printerName();
        // A native printer contradicts a save disposition taken from base, so the job becomes a
        // spool job. A saving URL from base stays among the attributes, but applyTo ignores it for
        // spool jobs.
        if (info.m_jobDisposition == JobDisposition::save) {
            info.m_jobDisposition = JobDisposition::spool;
        }
    }
    const QPageLayout layout = printer.pageLayout();
    if (layout.pageSize().isValid()) {
        info.m_paper = layout.pageSize();
        // The key names the paper for the printer, so it is kept for spool jobs only. Otherwise
        // the empty name removes the entry, and no media name of an earlier paper stays beside the
        // new one. This has to follow the disposition settled above.
        info.setMediaName(
            info.m_jobDisposition == JobDisposition::spool ? layout.pageSize().key().toUtf8() : QByteArray());
    }
    info.m_orientation
        = layout.orientation() == QPageLayout::Landscape ? Orientation::landscape : Orientation::portrait;
    // Asked for in points whatever units the layout uses, because the margin fields hold points.
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    info.m_topMargin = margins.top();
    info.m_bottomMargin = margins.bottom();
    info.m_leftMargin = margins.left();
    info.m_rightMargin = margins.right();
    return info;
}

// Margins compare exactly, without tolerance: 10 and 10.001 points make two print infos unequal. A
// new field has to be added here too, or a change to it would go unnoticed in comparisons.
bool operator==(const PrintInfo &a, const PrintInfo &b)
{
    return a.m_printerName == b.m_printerName && a.m_paper == b.m_paper && a.m_topMargin == b.m_topMargin
        && a.m_bottomMargin == b.m_bottomMargin && a.m_leftMargin == b.m_leftMargin
        && a.m_rightMargin == b.m_rightMargin && a.m_orientation == b.m_orientation
        && a.m_horizontalPagination == b.m_horizontalPagination
        && a.m_verticalPagination == b.m_verticalPagination && a.m_jobDisposition == b.m_jobDisposition
        && a.m_attributes == b.m_attributes;
}

qreal PrintInfo::margin(MarginSide side) const
{
    switch (side) {
    case MarginSide::top:
        return m_topMargin;
    case MarginSide::bottom:
        return m_bottomMargin;
    case MarginSide::left:
        return m_leftMargin;
    case MarginSide::right:
        return m_rightMargin;
    }
    return 0;
}

// Stores the value unchecked, even a negative one or one wider than the paper. marginRoom gives
// the limit beforehand and marginsFit judges the four together afterwards.
void PrintInfo::setMargin(MarginSide side, qreal points)
{
    switch (side) {
    case MarginSide::top:
        m_topMargin = points;
        break;
    case MarginSide::bottom:
        m_bottomMargin = points;
        break;
    case MarginSide::left:
        m_leftMargin = points;
        break;
    case MarginSide::right:
        m_rightMargin = points;
        break;
    }
}

// Width and height as the page is turned: A4 is 595 × 842 points in portrait and 842 × 595 in
// landscape.
QSizeF PrintInfo::orientedPaperSize() const
{
    return pageLayout().fullRect(QPageLayout::Point).size();
}

// The value at which this margin would meet the opposite one. On portrait A4 with a bottom margin
// of 42 points, the top has 842 - 42 = 800. It is a bound to stay below, since marginsFit refuses
// 800 itself, and it turns negative when the opposite margin exceeds the paper.
qreal PrintInfo::marginRoom(MarginSide side) const
{
    const QSizeF paper = orientedPaperSize();
    switch (side) {
    case MarginSide::top:
        return paper.height() - m_bottomMargin;
    case MarginSide::bottom:
        return paper.height() - m_topMargin;
    case MarginSide::left:
        return paper.width() - m_rightMargin;
    case MarginSide::right:
        return paper.width() - m_leftMargin;
    }
    return 0;
}

bool PrintInfo::marginsFit() const
{
    const QSizeF paper = orientedPaperSize();
    // Written so that a NaN fails every comparison and so every check.
    const bool eachAtLeastZero
        = m_topMargin >= 0 && m_bottomMargin >= 0 && m_leftMargin >= 0 && m_rightMargin >= 0;
    // Strictly less, so that some printable area remains: on portrait A4, top 799 and bottom 42
    // add up to 841 and fit, while 800 and 42 reach 842 and do not.
    return eachAtLeastZero && m_topMargin + m_bottomMargin < paper.height()
        && m_leftMargin + m_rightMargin < paper.width();
}

// Carries paper and orientation only; its margins are zero and the print info's own are left out,
// so callers must apply those themselves. Full-page mode matches the one applyTo sets on the
// printer.
QPageLayout PrintInfo::pageLayout() const
{
    QPageLayout layout(m_paper,
        m_orientation == Orientation::landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
        QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}
