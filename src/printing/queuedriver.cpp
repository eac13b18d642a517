/*
 * Finds out what a CUPS queue's driver says of its papers, printable areas, resolution and raster
 * support, and matches a print's paper against it. QueueDriver::read asks for the queue's PPD and
 * parses it with fromPpd; a queue without one is described by fromIpp from its IPP attributes.
 * Results are immutable shared objects kept by queue name in one mutex-guarded cache, from which
 * recentlyRead answers without a request. mediaFor then picks a paper and geometry turns it into
 * page geometry, with sizes in points.
 */
#include "queuedriver.h"

#include "printinglog.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPageSize>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/pwg.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

// The PPD interface of libcups is deprecated in favour of IPP attributes, which lose what photo printers'
// drivers say: several papers of one size (a 4 x 6 in sheet whole or cut in two strips) collapse into one
// media name, and the driver's own paper sizes become custom ones. The PPD is the driver's own word.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// How long a cached driver is used without asking again: one checked 4.9 s ago is served as it is,
// one checked 5 s ago is not.
constexpr auto kFreshFor = std::chrono::seconds(5);
// Two sizes within a point of each other are the same paper (PPD sizes are given to 1/1000 pt, IPP sizes to
// 1/100 mm, Qt's page sizes of a PPD to whole points).
constexpr qreal kSameSizePoints = 1.0;

// One queue's last answer. A ppdModified of 0 means there is no PPD date to compare with, so the
// next request is unconditional. The steady clock keeps the age right when the wall clock is
// changed.
struct Cached
{
    std::shared_ptr<const QueueDriver> driver;
    time_t ppdModified = 0;
    std::chrono::steady_clock::time_point checked;
};

struct Cache
{
    std::mutex mutex;
    QHash<QByteArray, Cached> queues;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once. Callers lock the mutex themselves before touching the queues.
Cache &cache()
{
    static Cache instance;
    return instance;
}

struct PpdClose
{
    void operator()(ppd_file_t *ppd) const { ppdClose(ppd); }
};

struct DestInfoFree
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};

// Compares width with width, so callers pass both sizes through portrait first; 288 x 432 and 432
// x 288 would otherwise differ.
bool sameSize(QSizeF a, QSizeF b)
{
    return std::abs(a.width() - b.width()) <= kSameSizePoints
        && std::abs(a.height() - b.height()) <= kSameSizePoints;
}

QSizeF portrait(QSizeF size)
{
    return size.width() > size.height() ? size.transposed() : size;
}

/// The size a PPD or PWG name stands for ("w288h432-div2" is 4 x 6 in), in points; empty when none.
QSizeF nominalSize(const char *name, bool ppdName)
{
    // Drivers name papers of their own by their size in points, with a suffix for the cut ("w288h432-div2");
    // libcups knows such names only for sizes of its own tables.
    double width = 0;
    // Both numbers must be read, and the rest of the name is ignored: "w288h432-div2" gives 288 x
    // 432. Other names go to the libcups tables.
    double length = 0;
    if (ppdName && std::sscanf(name, "w%lfh%lf", &width, &length) == 2 && width > 0 && length > 0) {
        return QSizeF(width, length);
    }
    pwg_media_t *pwg = ppdName ? pwgMediaForPPD(name) : pwgMediaForPWG(name);
    if (pwg == nullptr || pwg->width <= 0 || pwg->length <= 0) {
        return {};
    }
    // PWG sizes are in hundredths of a millimetre, 2540 to the inch: a width of 10160 becomes 288
    // pt.
    return QSizeF(pwg->width * 72.0 / 2540.0, pwg->length * 72.0 / 2540.0);
}

/// The PWG self-describing name of a portrait size in points, within libcups's tolerance; empty when none.
QByteArray ippMediaName(QSizeF size)
{
    pwg_media_t *pwg = pwgMediaForSize(
        int(std::lround(size.width() * 2540 / 72)), int(std::lround(size.height() * 2540 / 72)));
    return pwg != nullptr && pwg->pwg != nullptr ? QByteArray(pwg->pwg) : QByteArray();
}

// Takes the finer axis of an uneven resolution: "300x600dpi" gives 600. "600dpi" fails the first
// pattern after one number and matches the second. 0 stands for unknown.
int parseDpi(const char *text)
{
    int x = 0;
    int y = 0;
    if (text == nullptr) {
        return 0;
    }
    if (std::sscanf(text, "%dx%ddpi", &x, &y) == 2 || std::sscanf(text, "%ddpi", &x) == 1) {
        return std::max(x, y);
    }
    return 0;
}

// A filter line starts with its source type followed by a space. The 28 characters compared
// include that space, so a longer type name with the same beginning does not match.
bool isRasterFilter(const char *line)
{
    return line != nullptr && qstrncmp(line, "application/vnd.cups-raster ", 28) == 0;
}

// Returns nothing when the PPD cannot be opened. Per-paper raster data is filled in last, because
// it needs both the complete paper list and the answer whether the driver has a raster filter.
std::optional<QueueDriver> fromPpd(const QString &path, bool acceptsRaster)
{
    std::unique_ptr<ppd_file_t, PpdClose> ppd(ppdOpenFile(QFile::encodeName(path).constData()));
    if (!ppd) {
        return std::nullopt;
    }
    // Must come before the lookups of marked choices below, which find the defaults only once they
    // are marked.
    ppdMarkDefaults(ppd.get());
    QueueDriver driver;
    driver.ppd = true;
    ppd_option_t *pageSize = ppdFindOption(ppd.get(), "PageSize");
    ppd_choice_t *marked = ppdFindMarkedChoice(ppd.get(), "PageSize");
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t &size = ppd->sizes[i];
        if (size.width <= 0 || size.length <= 0 || qstrcmp(size.name, "Custom") == 0) {
            continue;
        }
        QueueDriver::Media media;
        media.name = QByteArray(size.name);
        ppd_choice_t *choice = pageSize != nullptr ? ppdFindChoice(pageSize, size.name) : nullptr;
        media.text = QString::fromUtf8(choice != nullptr ? choice->text : size.name);
        // Kept as the driver gives it, not turned to portrait; mediaFor turns sizes only for
        // comparing.
        media.size = QSizeF(size.width, size.length);
        // ImageableArea is in PostScript's coordinates: from the bottom left, y upwards.
        media.printable
            = QRectF(size.left, size.length - size.top, size.right - size.left, size.top - size.bottom);
        // The sheet's own size stands in when the name tells nothing, so nominal is filled for
        // each paper kept. The IPP name is looked up from the nominal size, so a strip and its
        // sheet can get different names.
        const QSizeF nominal = nominalSize(size.name, true);
        media.nominal = nominal.isEmpty() ? media.size : nominal;
        media.ippName = ippMediaName(portrait(media.nominal));
        if (marked != nullptr && qstrcmp(marked->choice, size.name) == 0) {
            // The index this paper is about to get. The loop's i would not do, since skipped
            // entries leave no gap in the list.
            driver.defaultMedia = driver.media.size();
        }
        driver.media.append(media);
    }
    // The marked Resolution choice comes first; the DefaultResolution attribute serves PPDs that
    // have no such choice marked.
    if (ppd_choice_t *resolution = ppdFindMarkedChoice(ppd.get(), "Resolution")) {
        driver.dotsPerInch = parseDpi(resolution->choice);
    } else if (ppd_attr_t *attr = ppdFindAttr(ppd.get(), "DefaultResolution", nullptr)) {
        driver.dotsPerInch = parseDpi(attr->value);
    }
    for (int i = 0; i < ppd->num_filters; ++i) {
        driver.rasterDriver = driver.rasterDriver || isRasterFilter(ppd->filters[i]);
    }
    // Raster filters can be declared in cupsFilter2 lines as well as in the plain filters.
    // ppdFindNextAttr continues from the previous find on the same PPD, so no other attribute
    // lookup may come between the steps.
    for (ppd_attr_t *attr = ppdFindAttr(ppd.get(), "cupsFilter2", nullptr); attr != nullptr;
         attr = ppdFindNextAttr(ppd.get(), "cupsFilter2", nullptr)) {
        driver.rasterDriver = driver.rasterDriver || isRasterFilter(attr->value);
    }
    // Both sides must agree: a raster filter in the driver is no use if the queue refuses raster
    // documents.
    if (driver.rasterDriver && acceptsRaster) {
        for (QueueDriver::Media &media : driver.media) {
            media.raster = DriverRaster::forPaper(ppd.get(), media.name, media.ippName);
        }
    }
    return driver;
}

/// Whether the queue `dest` takes documents of CUPS raster (its document-format-supported).
bool acceptsCupsRaster(http_t *http, cups_dest_t *dest)
{
    char uri[HTTP_MAX_URI];
    // Prefers the URI the destination itself reports; the address built from the name assumes a
    // queue on the local scheduler.
    if (const char *supported = cupsGetOption("printer-uri-supported", dest->num_options, dest->options)) {
        qstrncpy(uri, supported, sizeof uri);
    } else {
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
            "/printers/%s", dest->name);
    }
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
        "document-format-supported");
    // cupsDoRequest frees the request, so only the response is deleted here. A request without a
    // response finds no attribute and counts as not accepting raster.
    ipp_t *response = cupsDoRequest(http, request, "/");
    ipp_attribute_t *formats = ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE);
    const bool accepts = formats != nullptr && ippContainsString(formats, DriverRaster::kFormat) != 0;
    ippDelete(response);
    return accepts;
}

// Describes a queue from its IPP attributes alone. A raw queue, or one whose details cannot be
// fetched, comes back without papers, for which mediaFor returns nothing.
QueueDriver fromIpp(http_t *http, cups_dest_t *dest)
{
    QueueDriver driver;
    const char *model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
    if (model != nullptr && qstrcmp(model, "Local Raw Printer") == 0) {
        driver.raw = true;
        return driver;
    }
    std::unique_ptr<cups_dinfo_t, DestInfoFree> info(cupsCopyDestInfo(http, dest));
    if (!info) {
        return driver;
    }
    cups_size_t fallback {};
    const bool hasDefault = cupsGetDestMediaDefault(http, dest, info.get(), 0, &fallback) != 0;
    // The same flags, 0, are passed when counting and when fetching by index, so that both refer
    // to the same list.
    const int count = cupsGetDestMediaCount(http, dest, info.get(), 0);
    for (int i = 0; i < count; ++i) {
        cups_size_t size {};
        if (!cupsGetDestMediaByIndex(http, dest, info.get(), i, 0, &size) || size.width <= 0
            || size.length <= 0) {
            continue;
        }
        const auto points = [](int hundredthsOfMm) { return hundredthsOfMm * 72.0 / 2540.0; };
        QueueDriver::Media media;
        media.name = QByteArray(size.media);
        const char *text = cupsLocalizeDestMedia(http, dest, info.get(), 0, &size);
        media.text = QString::fromUtf8(text != nullptr ? text : size.media);
        media.size = QSizeF(points(size.width), points(size.length));
        // IPP gives margins measured inwards from each edge, so the left and top margins are the
        // origin directly, without the flip a PPD's area needs.
        media.printable = QRectF(points(size.left), points(size.top),
            points(size.width - size.left - size.right), points(size.length - size.top - size.bottom));
        const QSizeF nominal = nominalSize(size.media, false);
        media.nominal = nominal.isEmpty() ? media.size : nominal;
        media.ippName = media.name;
        // Only the first paper with the default's name is taken, in case the list holds that name
        // more than once.
        if (hasDefault && driver.defaultMedia < 0 && qstrcmp(size.media, fallback.media) == 0) {
            driver.defaultMedia = driver.media.size();
        }
        driver.media.append(media);
    }
    if (ipp_attribute_t *resolution = cupsFindDestDefault(http, dest, info.get(), "printer-resolution")) {
        ipp_res_t units {};
        int y = 0;
        const int x = ippGetResolution(resolution, 0, &y, &units);
        // A resolution not given per inch is taken as per centimetre: 118 becomes 299.72, rounded
        // to 300.
        driver.dotsPerInch
            = units == IPP_RES_PER_INCH ? std::max(x, y) : int(std::lround(std::max(x, y) * 2.54));
    }
    return driver;
}

} // namespace

// Tries matches from the most to the least specific: the chosen media name, the page size's key,
// its display name, the nominal size, the sheet size, and last the queue's default paper. Returns
// a copy, or nothing when the driver lists no papers or nothing matches and there is no default.
std::optional<QueueDriver::Media> QueueDriver::mediaFor(const PrintInfo &info) const
{
    if (media.isEmpty()) {
        return std::nullopt;
    }
    // Returns the first match in the driver's own order, so among equal candidates the earlier
    // paper wins.
    const auto find = [&](auto matches) -> std::optional<Media> {
        for (const Media &candidate : media) {
            if (matches(candidate)) {
                return candidate;
            }
        }
        return std::nullopt;
    };
    const QByteArray chosen = info.mediaName();
    const QPageSize &paper = info.paper();
    const QByteArray key = paper.key().toUtf8();
    const QSizeF size = portrait(paper.size(QPageSize::Point));
    // An empty name must not count as a choice, or it would match a paper whose own name is empty;
    // the key and display name below are guarded alike.
    if (auto byName = find([&](const Media &m) { return !chosen.isEmpty() && m.name == chosen; })) {
        return byName;
    }
    if (auto byKey = find([&](const Media &m) { return !key.isEmpty() && m.name == key; })) {
        return byKey;
    }
    if (auto byText
        = find([&](const Media &m) { return !paper.name().isEmpty() && m.text == paper.name(); })) {
        return byText;
    }
    // The size a name stands for first: several of a driver's papers can share one sheet (a 2 x 6 in strip
    // printed on a 4 x 6 in sheet), and only the name tells them apart. Of the papers of the sheet's size,
    // the queue's default, else the first.
    if (auto byNominal = find([&](const Media &m) { return sameSize(size, portrait(m.nominal)); })) {
        return byNominal;
    }
    // The index is checked against the list before use, which also covers a negative index for a
    // queue without a default.
    if (defaultMedia >= 0 && defaultMedia < media.size()
        && sameSize(size, portrait(media.at(defaultMedia).size))) {
        return media.at(defaultMedia);
    }
    if (auto bySize = find([&](const Media &m) { return sameSize(size, portrait(m.size)); })) {
        return bySize;
    }
    // Nothing fits by name or size, so the print goes on paper of another size; the log line is
    // the trace of that substitution.
    if (defaultMedia >= 0 && defaultMedia < media.size()) {
        qCInfo(lcPrinting).noquote() << QStringLiteral(
            "The queue's driver has no paper like \"%1\" (%2 x %3 pt); printing on its default paper \"%4\"")
                                            .arg(paper.name())
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(media.at(defaultMedia).text);
        return media.at(defaultMedia);
    }
    return std::nullopt;
}

PageGeometry QueueDriver::geometry(const Media &paper) const
{
    PageGeometry geometry;
    geometry.paper = paper.size;
    // Clips the printable area to the sheet: one reaching from -5 to 293 on a sheet 288 wide
    // becomes 0 to 288.
    geometry.printable = paper.printable.intersected(QRectF(QPointF(), paper.size));
    geometry.mediaName = paper.name;
    geometry.ppdPageSize = ppd;
    geometry.dotsPerInch = dotsPerInch;
    return geometry;
}

// Returns the cached driver while it is fresh, otherwise asks the scheduler and stores the answer.
// When the request fails or the PPD cannot be parsed, it returns null and leaves an earlier cache
// entry as it was, so the next call asks again.
std::shared_ptr<const QueueDriver> QueueDriver::read(http_t *http, cups_dest_t *dest)
{
    const QByteArray name(dest->name);
    const auto now = std::chrono::steady_clock::now();
    Cached cached;
    {
        // The entry is copied out and the lock released before any request, so a slow scheduler
        // does not block other threads. Two threads may then read the same queue at once; the
        // later insert wins.
        Cache &shared = cache();
        std::lock_guard guard(shared.mutex);
        cached = shared.queues.value(name);
    }
    if (cached.driver && now - cached.checked < kFreshFor) {
        return cached.driver;
    }

    // An empty buffer asks libcups for a file of its own, which is ours to remove.
    char path[1024] = "";
    // Passing the known date makes the request conditional: an unchanged PPD is answered with "not
    // modified" and the parsed driver is reused. With 0 the PPD is always fetched.
    time_t modified = cached.driver ? cached.ppdModified : 0;
    const http_status_t status = cupsGetPPD3(http, dest->name, &modified, path, sizeof path);
    std::shared_ptr<const QueueDriver> driver;
    if (status == HTTP_STATUS_NOT_MODIFIED && cached.driver) {
        driver = cached.driver;
    } else if (status == HTTP_STATUS_OK) {
        std::optional<QueueDriver> read = fromPpd(QFile::decodeName(path), acceptsCupsRaster(http, dest));
        if (read) {
            driver = std::make_shared<const QueueDriver>(std::move(*read));
        } else {
            qCWarning(lcPrinting).noquote()
                << QStringLiteral("The PPD of queue \"%1\" cannot be read").arg(QString::fromUtf8(name));
        }
    } else if (status == HTTP_STATUS_NOT_FOUND) {
        // The queue has no PPD, so the date is reset and the next read asks for one
        // unconditionally.
        driver = std::make_shared<const QueueDriver>(fromIpp(http, dest));
        modified = 0;
    }
    // Comes after fromPpd has read the file, and runs on the failing paths too, so repeated reads
    // leave no files behind.
    if (path[0] != '\0') {
        QFile::remove(QFile::decodeName(path));
    }
    if (!driver) {
        return nullptr;
    }
    Cache &shared = cache();
    std::lock_guard guard(shared.mutex);
    // Stamped with the time the read began, so time spent waiting for the scheduler counts towards
    // the entry's age.
    shared.queues.insert(name, Cached { driver, modified, now });
    return driver;
}

// Answers from the cache alone, for callers that must not wait for the scheduler; null means
// unknown or too old, not that the queue is missing.
std::shared_ptr<const QueueDriver> QueueDriver::recentlyRead(const QByteArray &name)
{
    Cache &shared = cache();
    std::lock_guard guard(shared.mutex);
    const auto it = shared.queues.constFind(name);
    if (it == shared.queues.cend() || std::chrono::steady_clock::now() - it->checked >= kFreshFor) {
        return nullptr;
    }
    return it->driver;
}

// Dropping the entries also drops the PPD dates, so the next read fetches and parses afresh.
// Drivers already handed out stay valid through their shared pointers.
void QueueDriver::forgetAll()
{
    Cache &shared = cache();
    std::lock_guard guard(shared.mutex);
    shared.queues.clear();
}
