#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct QueueDriver;

/// One queue of the print system as the operator setting the relay up sees it: its make and model, the papers
/// of its driver, and how much it looks like a photo printer. A value; any thread.
struct PhotoPrinter
{
    /// How much a queue looks like a photo printer, from least to most.
    enum class Likeness
    {
        /// A raw queue: no driver says what the printer is or takes.
        raw,
        /// No paper of a photo's size.
        none,
        /// Some photo papers among others, the default not one of them (an office printer that also takes
        /// 4 x 6 in cards).
        somePhotoPaper,
        /// Its default paper is photo paper.
        photoPaper,
        /// A dye-sublimation photo printer the relay knows by its make and model.
        dyeSub,
    };

    struct Paper
    {
        /// The driver's name for it (a PPD PageSize choice or an IPP media keyword).
        QByteArray name;
        /// The driver's name for people ("4x6", "2x6*2", "Postcard 100x148mm").
        QString text;
        /// The sheet in points, portrait, as the driver gives it.
        QSizeF size;
        /// Looks like photo paper: a photo's size, or a sheet the printer cuts into prints; every paper of a
        /// dye-sub printer.
        bool photo = false;
        /// A sheet cut into two strips ("2x6*2"): what strips print on, two side by side.
        bool strip = false;
    };

    QString queue;
    /// The driver's make and model ("Dai Nippon Printing DS620 - CUPS+Gutenprint v5.3.4"); may be empty.
    QString makeAndModel;
    /// The queue's default paper first, then its other photo papers, then the rest, each group in the
    /// driver's order.
    QList<Paper> papers;
    /// Whether papers.first() is the queue's default paper.
    bool hasDefaultPaper = false;
    Likeness likeness = Likeness::none;

    /// A queue the operator is offered as a photo printer.
    bool isPhotoPrinter() const { return likeness >= Likeness::photoPaper; }
    /// The paper prints of a kind are best made on: for strips the first strip paper, else (and for standard
    /// prints) the first photo paper that is not cut into strips, else the first paper. Nothing without
    /// papers.
    std::optional<Paper> paperFor(bool strips) const;
};

/// Finds the photo printers among the queues of the print system (see PhotoPrinter). The parts that judge a
/// driver's answers are separate from the one that asks the scheduler, so that they can be checked on their
/// own.
class PhotoPrinters
{
public:
    /// Every queue of the scheduler, best photo printer first (see order()). Asks the scheduler, once per
    /// queue: any thread but the main thread. Empty when the scheduler does not answer or has no queue.
    static QList<PhotoPrinter> list();

    /// The queue `queue` as its driver describes it, its papers put in order and its likeness judged.
    static PhotoPrinter describe(
        const QString &queue, const QString &makeAndModel, const QueueDriver &driver);
    /// Best first: by likeness, then by the number of photo papers, then by queue name.
    static void order(QList<PhotoPrinter> &printers);

    /// Whether a make and model is that of a dye-sublimation photo printer (DNP, Mitsubishi, Canon SELPHY,
    /// Sony, HiTi, Citizen, Shinko, Kodak's photo printers...).
    static bool isDyeSubModel(const QString &makeAndModel);
    /// Whether a paper looks like photo paper: its name or text names a photo's size (4x6, 10x15 cm, 5x7,
    /// 6x8, a postcard...) or a sheet cut into prints ("2x6*2", "-div2"), or its size (`nominal`, in points:
    /// the size its name stands for where it has one) is a photo's.
    static bool looksLikePhotoPaper(const QByteArray &name, const QString &text, QSizeF nominal);
    /// Whether a paper is a sheet the printer cuts into two strips, by the driver's name for people: two
    /// pieces at least two and a half times as long as wide ("2x6*2"; not "4x6*2").
    static bool isStripPaper(const QString &text);
};

/// PhotoPrinters::list() on a thread of the pool (the print system may be slow to answer), its answer handed
/// to the owner on the main thread: never after the listing object is gone, not even while the application
/// ends, when the main thread takes no more work. Main thread.
class PhotoPrinterListing
{
public:
    PhotoPrinterListing();
    ~PhotoPrinterListing();
    PhotoPrinterListing(const PhotoPrinterListing &) = delete;
    PhotoPrinterListing &operator=(const PhotoPrinterListing &) = delete;

    /// Lists the photo printers; `done` gets them on the main thread unless this object is gone by then.
    void start(std::function<void(const QList<PhotoPrinter> &)> done);

private:
    struct Wanted;
    std::shared_ptr<Wanted> m_wanted;
};
