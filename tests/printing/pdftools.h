#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

/// Helpers that look at a PDF the way a reader does, with poppler's command-line tools.
namespace pdftools {

struct PageInfo
{
    int pages = 0;
    /// Of the first page, in points.
    QSizeF pageSize;
};

/// pdfinfo's view of the file; nothing when pdfinfo rejects it.
std::optional<PageInfo> pageInfo(const QString &pdfPath);

/// The first page rendered by pdftoppm at `dpi`; a null image on failure.
QImage renderFirstPage(const QString &pdfPath, int dpi);

/// A test photo of four flat quadrants: red top left, green top right, blue bottom left, yellow bottom right.
QImage quadrantImage(int width, int height);

/// The nearest of white, red, green, blue and yellow, as one letter (w, r, g, b, y).
char classify(QColor colour);

/// The colours met along a row (or column) of `image`, consecutive repeats and white collapsed, ignoring runs
/// shorter than `minRun` pixels (anti-aliased edges). For example "rgrg" for two strips side by side.
QString runsAlongRow(const QImage &image, int y, int minRun = 3);
QString runsAlongColumn(const QImage &image, int x, int minRun = 3);

/// The bounding box of everything that is not white.
QRect contentBox(const QImage &image);

} // namespace pdftools
