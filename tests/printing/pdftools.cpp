/*
 * Runs pdfinfo and pdftoppm as child processes, blocking the caller, to get a PDF's page data or
 * an image of its first page. The pixel helpers reduce an image to letters through classify(),
 * which both runs() and contentBox() rely on, so a change to its palette shifts what they all
 * report. quadrantImage() paints in four of those colours, so its layout can be read back as
 * letters.
 */
#include "pdftools.h"

#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <utility>

namespace pdftools {

std::optional<PageInfo> pageInfo(const QString &pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), { pdfPath });
    // A program that cannot be started ends here too, as waitForFinished() then returns false.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return std::nullopt;
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const auto pages
        = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
              .match(output);
    const auto size = QRegularExpression(
        QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"), QRegularExpression::MultilineOption)
                          .match(output);
    if (!pages.hasMatch() || !size.hasMatch()) {
        return std::nullopt;
    }
    return PageInfo { pages.captured(1).toInt(),
        QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()) };
}

QImage renderFirstPage(const QString &pdfPath, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
            pdfPath, prefix });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return {};
    }
    // With -singlefile the name carries no page number, so the output is exactly the prefix plus
    // .png. It must be loaded before dir goes out of scope and deletes it.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int halfW = width / 2;
    const int halfH = height / 2;
    // The right and bottom parts take the odd pixel (width 5 splits into 2 and 3), so the whole
    // uninitialised image gets painted.
    painter.fillRect(0, 0, halfW, halfH, Qt::red);
    painter.fillRect(halfW, 0, width - halfW, halfH, Qt::green);
    painter.fillRect(0, halfH, halfW, height - halfH, Qt::blue);
    painter.fillRect(halfW, halfH, width - halfW, height - halfH, Qt::yellow);
    return image;
}

char classify(QColor colour)
{
    static const std::array<std::pair<char, QColor>, 5> kPalette { {
        { 'w', Qt::white },
        { 'r', Qt::red },
        { 'g', Qt::green },
        { 'b', Qt::blue },
        { 'y', Qt::yellow },
    } };
    char best = '?';
    int bestDistance = INT_MAX;
    for (const auto &[letter, reference] : kPalette) {
        const int dr = colour.red() - reference.red();
        const int dg = colour.green() - reference.green();
        const int db = colour.blue() - reference.blue();
        const int distance = dr * dr + dg * dg + db * db;
        // On a tie the earlier palette entry wins: black is equally far (65025) from red, green
        // and blue and comes out as r.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = letter;
        }
    }
    return best;
}

namespace {

template<class Pixel> QString runs(int count, Pixel pixel, int minRun)
{
    QString result;
    char current = 0;
    int length = 0;
    const auto close = [&] {
        // A dropped run leaves no trace, so equal colours on both sides of it merge: with minRun
        // 3, ten red, two green and ten red pixels give "r".
        if (current != 0 && current != 'w' && length >= minRun && !result.endsWith(QLatin1Char(current))) {
            result += QLatin1Char(current);
        }
    };
    for (int i = 0; i < count; ++i) {
        const char letter = classify(pixel(i));
        if (letter == current) {
            ++length;
            continue;
        }
        close();
        current = letter;
        length = 1;
    }
    // The loop closes a run only when the letter changes, so the last one is still open here.
    close();
    return result;
}

} // namespace

QString runsAlongRow(const QImage &image, int y, int minRun)
{
    return runs(
        image.width(), [&](int x) { return image.pixelColor(x, y); }, minRun);
}

QString runsAlongColumn(const QImage &image, int x, int minRun)
{
    return runs(
        image.height(), [&](int y) { return image.pixelColor(x, y); }, minRun);
}

QRect contentBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (classify(image.pixelColor(x, y)) != 'w') {
                // Uniting with the null starting box gives just this pixel; an all-white image
                // returns the null box.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

} // namespace pdftools
