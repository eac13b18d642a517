// The photo printers among the queues, as a first run offers them to the operator. The listing runs inside
// scripts/testenv, against its real queues: Gutenprint's DNP DS620 and Canon SELPHY CP1300 drivers, raw
// queues, a driverless IPP Everywhere queue, and raw simulated printers.
#include "photoprinters.h"
#include "cupstestenv.h"
#include "queuedriver.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const PhotoPrinter *find(const QList<PhotoPrinter> &printers, const QString &queue)
{
    const auto it = std::find_if(
        printers.cbegin(), printers.cend(), [&](const PhotoPrinter &p) { return p.queue == queue; });
    return it == printers.cend() ? nullptr : &*it;
}

qsizetype position(const QList<PhotoPrinter> &printers, const QString &queue)
{
    const auto it = std::find_if(
        printers.cbegin(), printers.cend(), [&](const PhotoPrinter &p) { return p.queue == queue; });
    return it == printers.cend() ? -1 : it - printers.cbegin();
}

QueueDriver::Media media(const char *name, const QString &text, QSizeF size, QSizeF nominal = {})
{
    QueueDriver::Media media;
    media.name = name;
    media.text = text;
    media.size = size;
    media.nominal = nominal.isEmpty() ? size : nominal;
    return media;
}

} // namespace

// Inside scripts/testenv. The dye-sub queues come first, with their drivers' papers under the drivers' names
// and the paper each kind would print on; the raw queues come last and are no photo printers.
TEST(PhotoPrinters, TheDyeSubQueuesOfTheSchedulerRankFirstAndTheRawOnesLast)
{
    const QString dnp = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DNP");
    const QString selphy = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_SELPHY");
    const QString raw = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString ipp = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_IPP");
    const QList<PhotoPrinter> printers = PhotoPrinters::list();
    QStringList order;
    for (const PhotoPrinter &printer : printers) {
        order << printer.queue;
    }
    SCOPED_TRACE(order.join(QLatin1Char(' ')).toStdString());

    ASSERT_GE(printers.size(), 2);
    EXPECT_EQ(QSet<QString>({ printers.at(0).queue, printers.at(1).queue }), QSet<QString>({ dnp, selphy }));
    for (const PhotoPrinter &printer : printers.mid(0, 2)) {
        SCOPED_TRACE(printer.queue.toStdString());
        EXPECT_EQ(printer.likeness, PhotoPrinter::Likeness::dyeSub);
        EXPECT_TRUE(printer.isPhotoPrinter());
        EXPECT_TRUE(printer.hasDefaultPaper);
    }
    // Nothing but the two dye-sub printers is offered as a photo printer.
    EXPECT_EQ(std::count_if(printers.cbegin(), printers.cend(),
                  [](const PhotoPrinter &p) { return p.isPhotoPrinter(); }),
        2);

    const PhotoPrinter *ds620 = find(printers, dnp);
    ASSERT_NE(ds620, nullptr);
    EXPECT_TRUE(ds620->makeAndModel.contains(QStringLiteral("DS620"))) << ds620->makeAndModel.toStdString();
    // Its default (4x6, set on the queue) first, under the driver's own names.
    ASSERT_FALSE(ds620->papers.isEmpty());
    EXPECT_EQ(ds620->papers.first().name, QByteArray("w288h432"));
    EXPECT_EQ(ds620->papers.first().text, QStringLiteral("4x6"));
    EXPECT_TRUE(std::all_of(
        ds620->papers.cbegin(), ds620->papers.cend(), [](const PhotoPrinter::Paper &p) { return p.photo; }));
    ASSERT_TRUE(ds620->paperFor(false));
    EXPECT_EQ(ds620->paperFor(false)->name, QByteArray("w288h432"));
    ASSERT_TRUE(ds620->paperFor(true));
    EXPECT_EQ(ds620->paperFor(true)->name, QByteArray("w288h432-div2"));
    EXPECT_EQ(ds620->paperFor(true)->text, QStringLiteral("2x6*2"));

    const PhotoPrinter *cp1300 = find(printers, selphy);
    ASSERT_NE(cp1300, nullptr);
    ASSERT_TRUE(cp1300->paperFor(false));
    EXPECT_EQ(cp1300->paperFor(false)->name, QByteArray("Postcard"));
    // No strip paper: strips print two side by side on its photo paper.
    EXPECT_EQ(cp1300->paperFor(true)->name, QByteArray("Postcard"));

    const PhotoPrinter *rawQueue = find(printers, raw);
    ASSERT_NE(rawQueue, nullptr);
    EXPECT_EQ(rawQueue->likeness, PhotoPrinter::Likeness::raw);
    EXPECT_FALSE(rawQueue->isPhotoPrinter());
    EXPECT_TRUE(rawQueue->papers.isEmpty());
    // Every raw queue after every queue with a driver.
    const PhotoPrinter *ippQueue = find(printers, ipp);
    ASSERT_NE(ippQueue, nullptr);
    EXPECT_FALSE(ippQueue->isPhotoPrinter());
    EXPECT_LT(position(printers, ipp), position(printers, raw));
    const auto firstRaw = std::find_if(printers.cbegin(), printers.cend(),
        [](const PhotoPrinter &p) { return p.likeness == PhotoPrinter::Likeness::raw; });
    EXPECT_TRUE(std::all_of(firstRaw, printers.cend(),
        [](const PhotoPrinter &p) { return p.likeness == PhotoPrinter::Likeness::raw; }));
}

TEST(PhotoPrinters, TellsPhotoAndStripPapersFromOfficePapers)
{
    const auto inches = [](double w, double h) { return QSizeF(w * 72, h * 72); };
    struct Case
    {
        QByteArray name;
        QString text;
        QSizeF nominal;
        bool photo;
        bool strip;
    };
    const Case cases[] = {
        // Gutenprint's dye-sub papers, named by their size in inches, sheets on the driver's larger sheet.
        { "w288h432", QStringLiteral("4x6"), inches(4, 6), true, false },
        { "w288h432-div2", QStringLiteral("2x6*2"), inches(4, 6), true, true },
        { "w432h576-div2", QStringLiteral("4x6*2"), inches(6, 8), true, false },
        { "w360h504-div2", QStringLiteral("3.5x5*2"), inches(5, 7), true, false },
        { "w432h576", QStringLiteral("6x8"), inches(6, 8), true, false },
        // The SELPHY's postcard, its sheet larger than 100 x 148 mm.
        { "Postcard", QStringLiteral("Postcard 100x148mm"), QSizeF(299.52, 449.28), true, false },
        // IPP media keywords of photo sizes, named for people otherwise.
        { "na_index-4x6_4x6in", QStringLiteral("4 x 6\""), inches(4, 6), true, false },
        { "na_5x7_5x7in", QStringLiteral("5 x 7\""), inches(5, 7), true, false },
        { "om_small-photo_100x150mm", QStringLiteral("10 x 15 cm"), QSizeF(283.46, 425.2), true, false },
        // Office papers, A5 near 6 x 8 in included, and sizes that merely contain a photo's digits.
        { "iso_a4_210x297mm", QStringLiteral("A4"), QSizeF(595.28, 841.89), false, false },
        { "na_letter_8.5x11in", QStringLiteral("US Letter"), inches(8.5, 11), false, false },
        { "iso_a5_148x210mm", QStringLiteral("A5"), QSizeF(419.53, 595.28), false, false },
        { "Env10", QStringLiteral("Envelope #10"), inches(4.125, 9.5), false, false },
        { "w14h16", QStringLiteral("14x16"), inches(14, 16), false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(PhotoPrinters::looksLikePhotoPaper(c.name, c.text, c.nominal), c.photo);
        EXPECT_EQ(PhotoPrinters::isStripPaper(c.text), c.strip);
    }
}

TEST(PhotoPrinters, KnowsTheDyeSubPrintersByMakeAndModel)
{
    const std::pair<const char *, bool> cases[] = {
        { "Dai Nippon Printing DS620 - CUPS+Gutenprint v5.3.4", true },
        { "DNP DS-RX1HS", true },
        { "Canon SELPHY CP1300 - CUPS+Gutenprint v5.3.4", true },
        { "Canon CP-910", true },
        { "Mitsubishi CP-D70DW", true },
        { "Sony UP-DR150", true },
        { "HiTi P525L", true },
        { "Citizen CX-02", true },
        { "Kodak 6800", true },
        { "Kodak ESP 5250", false },
        { "Canon PIXMA MG3600 series", false },
        { "HP LaserJet 4000 Series", false },
        { "Local Raw Printer", false },
        { "", false },
    };
    for (const auto &[model, dyeSub] : cases) {
        EXPECT_EQ(PhotoPrinters::isDyeSubModel(QString::fromUtf8(model)), dyeSub) << model;
    }
}

// How queues rank when the make and model tell nothing: a photo paper by default beats photo papers among
// others, those beat none, and a raw queue comes last; a dye-sub model ranks first even without papers read.
TEST(PhotoPrinters, RanksByLikenessThenByPhotoPapers)
{
    const auto inches = [](double w, double h) { return QSizeF(w * 72, h * 72); };
    QueueDriver office;
    office.media = { media("iso_a4_210x297mm", QStringLiteral("A4"), QSizeF(595.28, 841.89)),
        media("na_index-4x6_4x6in", QStringLiteral("4 x 6\""), inches(4, 6)) };
    office.defaultMedia = 0;
    QueueDriver plain;
    plain.media = { media("iso_a4_210x297mm", QStringLiteral("A4"), QSizeF(595.28, 841.89)) };
    plain.defaultMedia = 0;
    QueueDriver photoInkjet;
    photoInkjet.media = { media("Letter", QStringLiteral("Letter"), inches(8.5, 11)),
        media("w288h432", QStringLiteral("4x6"), inches(4, 6)) };
    photoInkjet.defaultMedia = 1;
    QueueDriver raw;
    raw.raw = true;

    QList<PhotoPrinter> printers = {
        PhotoPrinters::describe(QStringLiteral("a-raw"), QStringLiteral("Local Raw Printer"), raw),
        PhotoPrinters::describe(QStringLiteral("b-plain"), QStringLiteral("Generic PCL"), plain),
        PhotoPrinters::describe(QStringLiteral("c-office"), QStringLiteral("Generic IPP"), office),
        PhotoPrinters::describe(QStringLiteral("d-inkjet"), QStringLiteral("Some Inkjet"), photoInkjet),
        PhotoPrinters::describe(QStringLiteral("e-dnp"), QStringLiteral("DNP DS40"), QueueDriver {}),
    };
    PhotoPrinters::order(printers);
    QStringList order;
    for (const PhotoPrinter &printer : printers) {
        order << printer.queue;
    }
    EXPECT_EQ(order,
        QStringList({ QStringLiteral("e-dnp"), QStringLiteral("d-inkjet"), QStringLiteral("c-office"),
            QStringLiteral("b-plain"), QStringLiteral("a-raw") }));
    // The default paper first, photo papers before the others.
    EXPECT_EQ(printers.at(1).papers.first().name, QByteArray("w288h432"));
    EXPECT_EQ(printers.at(2).papers.first().name, QByteArray("iso_a4_210x297mm"));
    EXPECT_EQ(printers.at(2).paperFor(false)->name, QByteArray("na_index-4x6_4x6in"));
    EXPECT_FALSE(printers.at(0).paperFor(false));
    EXPECT_TRUE(printers.at(0).isPhotoPrinter());
    EXPECT_TRUE(printers.at(1).isPhotoPrinter());
    EXPECT_FALSE(printers.at(2).isPhotoPrinter());
}
