/*
 * Judges which print queues look like photo printers and lists them best first.
 * PhotoPrinters::list() reads the drivers over one connection, describe() turns each into a
 * PhotoPrinter by model, paper names and sizes, and order() sorts the result. paperFor() relies on
 * the paper order describe() sets up. PhotoPrinterListing runs the listing on a pool thread and
 * posts it to the main thread; a flag shared by the object and its tasks stops delivery once the
 * object is gone.
 */
#include "photoprinters.h"

#include "executor.h"
#include "printinglog.h"
#include "queuedriver.h"
#include "schedulerconnection.h"

#include <QRegularExpression>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

/// The sizes photos are printed in, portrait, in points: the inch sizes of photo labs and dye-sub printers
/// and their metric cousins (10 x 15 cm, the 100 x 148 mm postcard of the SELPHY and of Japanese photo
/// papers).
QList<QSizeF> photoSizes()
{
    // An inch is 72 points: 4 x 6 in becomes 288 x 432, and 100 x 148 mm about 283.5 x 419.5.
    const auto inches = [](double w, double h) { return QSizeF(w * 72, h * 72); };
    const auto millimetres = [](double w, double h) { return QSizeF(w * 72 / 25.4, h * 72 / 25.4); };
    return {
        inches(4, 6),
        inches(2, 6),
        inches(3.5, 5),
        inches(4.5, 6),
        inches(5, 5),
        inches(5, 7),
        inches(6, 6),
        inches(6, 8),
        inches(6, 9),
        inches(8, 10),
        inches(8, 12),
        millimetres(100, 150),
        millimetres(100, 148),
        millimetres(89, 119),
        millimetres(90, 130),
        millimetres(130, 180),
        millimetres(150, 200),
    };
}

bool isPhotoSize(QSizeF size)
{
    if (size.isEmpty()) {
        return false;
    }
    const QSizeF portrait = size.width() <= size.height() ? size : size.transposed();
    // Close enough for a driver's rounding, not so loose that A5 passes for 6 x 8 in.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1.0 + 0.015 * b; };
    const QList<QSizeF> sizes = photoSizes();
    // Both sides must fit the same photo size. At 432 points the slack is 1 + 6.48, so an A5
    // sheet, about 420 points wide, misses 6 x 8 in by some 12 points.
    return std::any_of(sizes.cbegin(), sizes.cend(), [&](QSizeF photo) {
        return near(portrait.width(), photo.width()) && near(portrait.height(), photo.height());
    });
}

} // namespace

// Searches from the front, so the queue's default paper wins when it qualifies. A queue with strip
// papers alone still answers for a standard print, with its first paper.
std::optional<PhotoPrinter::Paper> PhotoPrinter::paperFor(bool strips) const
{
    if (papers.isEmpty()) {
        return std::nullopt;
    }
    if (strips) {
        const auto strip
            = std::find_if(papers.cbegin(), papers.cend(), [](const Paper &p) { return p.strip; });
        if (strip != papers.cend()) {
            return *strip;
        }
    }
    // Two strips side by side fill a whole photo sheet too, cut by hand.
    const auto photo
        = std::find_if(papers.cbegin(), papers.cend(), [](const Paper &p) { return p.photo && !p.strip; });
    return photo != papers.cend() ? *photo : papers.first();
}

bool PhotoPrinters::isDyeSubModel(const QString &makeAndModel)
{
    // Compiled once, on the first call. The word boundaries keep short names and numbers from
    // matching inside longer ones: after its maker's name 605 counts, 6050 does not. An empty
    // model matches nothing.
    static const QRegularExpression dyeSub(
        QStringLiteral(
            R"(dai nippon|\bdnp\b|mitsubishi|selphy|\bcanon cp[- ]?\d|\bsony\b.*\b(up|dpp)-?[a-z]*\d|)"
            R"(\bhiti\b|\bcitizen\b|\bshinko\b|\bsinfonia\b|fujifilm ask|)"
            R"(\bkodak\b.*\b(305|605|1400|6800|6850|6900|6950|7000|7010|7015|8800|8810)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return dyeSub.match(makeAndModel).hasMatch();
}

// The digit guards around the sizes in the pattern keep "14x6" and "4x60" from passing for 4x6.
bool PhotoPrinters::looksLikePhotoPaper(const QByteArray &name, const QString &text, QSizeF nominal)
{
    // Sizes named in inches or centimetres either way round, a sheet cut into prints ("*2", Gutenprint's
    // "-div2"), and the papers named after photos.
    static const QRegularExpression named(
        QStringLiteral(R"((?<![\d.])(4x6|6x4|2x6|6x2|3\.5x5|5x3\.5|4\.5x6|5x5|5x7|7x5|6x6|6x8|8x6|6x9|8x10|)"
                       R"(10x15|15x10|9x13|13x18|15x20)(?![\d.])|\*\d|-div\d|postcard|hagaki|photo)"),
        QRegularExpression::CaseInsensitiveOption);
    // One hit is enough: a paper named only "w288h432" misses the pattern but passes by its
    // nominal 288 x 432 points.
    return named.match(text).hasMatch() || named.match(QString::fromUtf8(name)).hasMatch()
        || isPhotoSize(nominal);
}

bool PhotoPrinters::isStripPaper(const QString &text)
{
    static const QRegularExpression cut(QStringLiteral(R"((\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)\*2(?!\d))"));
    const QRegularExpressionMatch match = cut.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    const double a = match.captured(1).toDouble();
    const double b = match.captured(2).toDouble();
    // For "2x6*2", 6 >= 2.5 * 2 holds; for "4x6*2", 6 >= 2.5 * 4 does not. Longer is compared with
    // shorter, so "6x2*2" passes too. Without the zero checks "0x6*2" would count as a strip.
    return a > 0 && b > 0 && std::max(a, b) >= 2.5 * std::min(a, b);
}

PhotoPrinter PhotoPrinters::describe(
    const QString &queue, const QString &makeAndModel, const QueueDriver &driver)
{
    PhotoPrinter printer;
    printer.queue = queue;
    printer.makeAndModel = makeAndModel;
    if (driver.raw) {
        printer.likeness = PhotoPrinter::Likeness::raw;
        return printer;
    }
    // A dye-sub printer prints on nothing but photo paper, whatever the size (3.375 x 6 in for passports).
    const bool dyeSub = isDyeSubModel(makeAndModel);
    QList<PhotoPrinter::Paper> photo;
    QList<PhotoPrinter::Paper> other;
    std::optional<PhotoPrinter::Paper> byDefault;
    for (qsizetype i = 0; i < driver.media.size(); ++i) {
        const QueueDriver::Media &media = driver.media.at(i);
        PhotoPrinter::Paper paper;
        paper.name = media.name;
        paper.text = media.text;
        paper.size = media.size;
        paper.photo = dyeSub || looksLikePhotoPaper(media.name, media.text, media.nominal)
            || (media.nominal != media.size && isPhotoSize(media.size));
        paper.strip = isStripPaper(media.text);
        // The default is kept out of both lists, or it would appear twice in `papers`. An index
        // outside the list, such as -1, leaves the queue without a default.
        if (i == driver.defaultMedia) {
            byDefault = paper;
        } else {
            (paper.photo ? photo : other).append(paper);
        }
    }
    if (byDefault) {
        printer.papers.append(*byDefault);
        printer.hasDefaultPaper = true;
    }
    printer.papers += photo;
    printer.papers += other;

    if (dyeSub) {
        printer.likeness = PhotoPrinter::Likeness::dyeSub;
    } else if (byDefault && byDefault->photo) {
        printer.likeness = PhotoPrinter::Likeness::photoPaper;
    } else if (!photo.isEmpty()) {
        // `photo` never holds the default, so these are photo papers beside a default that is not
        // one, or with no default at all.
        printer.likeness = PhotoPrinter::Likeness::somePhotoPaper;
    } else {
        printer.likeness = PhotoPrinter::Likeness::none;
    }
    return printer;
}

void PhotoPrinters::order(QList<PhotoPrinter> &printers)
{
    const auto photoPapers = [](const PhotoPrinter &printer) {
        return std::count_if(printer.papers.cbegin(), printer.papers.cend(),
            [](const PhotoPrinter::Paper &paper) { return paper.photo; });
    };
    std::stable_sort(printers.begin(), printers.end(), [&](const PhotoPrinter &a, const PhotoPrinter &b) {
        // Relies on Likeness being declared from least to most; a new value must be placed at its
        // rank.
        if (a.likeness != b.likeness) {
            return a.likeness > b.likeness;
        }
        const auto aPhoto = photoPapers(a);
        const auto bPhoto = photoPapers(b);
        if (aPhoto != bPhoto) {
            return aPhoto > bPhoto;
        }
        return a.queue < b.queue;
    });
}

QList<PhotoPrinter> PhotoPrinters::list()
{
    const scheduler::Connection http = scheduler::connect();
    if (!http) {
        qCWarning(lcPrinting).noquote() << QStringLiteral("The print system does not answer: %1")
                                               .arg(QString::fromUtf8(cupsLastErrorString()));
        return {};
    }
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    QList<PhotoPrinter> printers;
    for (int i = 0; i < count; ++i) {
        cups_dest_t *dest = &dests[i];
        // An instance is the same queue with other options: the queue itself is listed once.
        if (dest->instance != nullptr) {
            continue;
        }
        const QString queue = QString::fromUtf8(dest->name);
        // The option may be absent; the null then becomes an empty model, which is no dye-sub
        // match.
        const QString model
            = QString::fromUtf8(cupsGetOption("printer-make-and-model", dest->num_options, dest->options));
        const std::shared_ptr<const QueueDriver> driver = QueueDriver::read(http.get(), dest);
        // A queue whose driver cannot be read is still listed, judged from a default-constructed
        // QueueDriver.
        printers.append(describe(queue, model, driver ? *driver : QueueDriver {}));
    }
    cupsFreeDests(count, dests);
    order(printers);
    return printers;
}

// Owned jointly with the running tasks, so the flag and its mutex outlive the listing object for
// as long as a task needs them.
struct PhotoPrinterListing::Wanted
{
    std::mutex mutex;
    bool wanted = true;
};

PhotoPrinterListing::PhotoPrinterListing()
    : m_wanted(std::make_shared<Wanted>())
{ }

PhotoPrinterListing::~PhotoPrinterListing()
{
    // Waits while a task is between its check and its post; a task that locks later finds the flag
    // down and drops its answer.
    std::lock_guard lock(m_wanted->mutex);
    m_wanted->wanted = false;
}

void PhotoPrinterListing::start(std::function<void(const QList<PhotoPrinter> &)> done)
{
    Executor::defaultExecutor().execute([wanted = m_wanted, done = std::move(done)] {
        // Runs before the lock is taken, so a slow scheduler does not hold up the destructor.
        QList<PhotoPrinter> printers = PhotoPrinters::list();
        // Held while posting: the owner cannot go (and the application end) between the check and the post.
        std::lock_guard lock(wanted->mutex);
        if (!wanted->wanted) {
            return;
        }
        Executor::mainThread().execute([wanted, done, printers = std::move(printers)] {
            // Checked again, as the owner may have gone while this waited its turn. It takes no
            // lock because the destructor writes the flag on this same thread.
            if (wanted->wanted) {
                done(printers);
            }
        });
    });
}
