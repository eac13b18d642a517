/*
 * Supplies the benchmarks with a memory reading, a median and a synthetic photo, as inline
 * functions that share no state. The photo comes from a seeded generator, so one build draws the
 * same pixels again for the same size and seed.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace benchsupport {

/// The process's peak resident memory so far.
inline long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts this in KiB. It is a high-water mark, so the difference of two readings shows
    // only growth beyond the earlier peak.
    return usage.ru_maxrss;
}

inline double median(std::vector<double> values)
{
    // Sorts its own copy; an even count yields the upper middle, so 10 values give index 5, the
    // sixth smallest. The vector must hold at least one value.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Something that compresses like a photo: smooth gradients, shapes and grain.
inline QImage makePhoto(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(0.5, QColor(230, 190, 120));
    gradient.setColorAt(1, QColor(40, 120, 60));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(seed);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)), random.bounded(20, 300),
            random.bounded(20, 300));
    }
    painter.end();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded(17) yields 0 to 16, so the grain runs from -8 to 8. The three channels get
            // the same shift, and the clamp holds 250 + 8 at 255.
            const int grain = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

} // namespace benchsupport
