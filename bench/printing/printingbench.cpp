// Usage (inside scripts/testenv, best from a Release build):
//   printing_bench [runs]
// Times, for a 12-megapixel JPEG printed as a strip to the file queue $FRAMELIGHT_TEST_QUEUE_DEFAULT:
//   relay: Printer::print() from the decoded image until the task has ended (the scheduler returned a job
//   id); lp:    `lp -d <queue> photo.jpg` submitting the same JPEG file to the same queue;
// alternating, after one warm-up each, and reports medians and their ratio. Then it runs one job in a fresh
// process and reports that process's peak resident memory, and what the job added to it after decoding.
#include "benchsupport.h"
#include "cupsprintbackend.h"
#include "printer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 6000; // 12 megapixels, a 2 × 6 strip

void writePhoto(const QString &path)
{
    benchsupport::makePhoto(kWidth, kHeight, 12).save(path, "JPEG", 90);
}

QImage decode(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

Printer *makePrinter(const QString &queue)
{
    auto *printer = new Printer(std::make_shared<CupsPrintBackend>());
    PrintInfo info;
    info.setPrinterName(queue);
    printer->setPrintInfo(info, PrintType::strip);
    return printer;
}

bool printOnce(Printer &printer, const QImage &image)
{
    Task<PrintInfo> task = printer.print(image, PrintType::strip, 2);
    task.waitUntilFinished();
    return task.isCompleted();
}

bool lpOnce(const QString &queue, const QString &path)
{
    QProcess lp;
    lp.start(QStringLiteral("lp"), { QStringLiteral("-d"), queue, path });
    return lp.waitForFinished(60000) && lp.exitCode() == 0;
}

/// The child: decode, then one job; prints "<peak KiB after decode> <peak KiB after the job>".
int oneJob(const QString &queue, const QString &path)
{
    const QImage image = decode(path);
    const long afterDecode = benchsupport::peakRssKiB();
    std::unique_ptr<Printer> printer(makePrinter(queue));
    if (!printOnce(*printer, image)) {
        return 1;
    }
    std::printf("%ld %ld\n", afterDecode, benchsupport::peakRssKiB());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    if (queue.isEmpty()) {
        std::fprintf(stderr, "FRAMELIGHT_TEST_QUEUE_DEFAULT is not set: run inside scripts/testenv\n");
        return 2;
    }
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("--one-job")) {
        return oneJob(queue, args.at(2));
    }
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 9;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    writePhoto(path);
    const QImage image = decode(path);
    std::unique_ptr<Printer> printer(makePrinter(queue));
    std::printf("photo: %d x %d (%.1f MP), JPEG %.1f MB; queue %s; %d runs each\n", image.width(),
        image.height(), image.width() * double(image.height()) / 1e6, QFileInfo(path).size() / 1e6,
        qPrintable(queue), runs);

    if (!printOnce(*printer, image) || !lpOnce(queue, path)) {
        std::fprintf(stderr, "warm-up job failed\n");
        return 1;
    }
    std::vector<double> relay;
    std::vector<double> lp;
    std::vector<double> render;
    const PrintView view = Printer::makePrintView(image, PrintType::strip, false);
    PrintInfo pageInfo = printer->printInfo(PrintType::strip);
    pageInfo.setOrientation(PrintInfo::Orientation::portrait);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!printOnce(*printer, image)) {
            std::fprintf(stderr, "print() failed\n");
            return 1;
        }
        relay.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        if (!lpOnce(queue, path)) {
            std::fprintf(stderr, "lp failed\n");
            return 1;
        }
        lp.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const QByteArray pdf = CupsPrintBackend::renderPdf(view, pageInfo);
        render.push_back(timer.nsecsElapsed() / 1e6);
        if (i == 0) {
            std::printf("PDF of the composed page: %.1f MB\n", pdf.size() / 1e6);
        }
    }
    const double relayMs = benchsupport::median(relay);
    const double lpMs = benchsupport::median(lp);
    std::printf("print() decoded image -> job id: median %8.1f ms\n", relayMs);
    std::printf("  of which drawing the PDF:      median %8.1f ms\n", benchsupport::median(render));
    std::printf("lp photo.jpg -> job id:          median %8.1f ms\n", lpMs);
    std::printf("ratio print() / lp:              %8.2f\n", relayMs / lpMs);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--one-job"), path });
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "one-job process failed\n");
        return 1;
    }
    const QStringList peaks = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
    const double afterDecode = peaks.value(0).toDouble() / 1024;
    const double afterJob = peaks.value(1).toDouble() / 1024;
    std::printf("one 12 MP job in a fresh process: peak RSS %.0f MiB (%.0f MiB after decoding, +%.0f MiB for "
                "the job)\n",
        afterJob, afterDecode, afterJob - afterDecode);
    return 0;
}
