#pragma once

#include "driverraster.h"
#include "pagegeometry.h"
#include "printinfo.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

typedef struct _http_s http_t;
typedef struct cups_dest_s cups_dest_t;

/// What a CUPS queue's driver says about the papers it prints on and the documents it prints best: the
/// papers of its PPD (PageSize choices with their exact dimensions and imageable areas), or, for a queue
/// without a PPD, the printer's IPP media with their margins.
///
/// A value; any thread.
struct QueueDriver
{
    struct Media
    {
        /// The PPD PageSize choice, or the IPP media keyword.
        QByteArray name;
        /// The name for people ("4x6", "2x6*2").
        QString text;
        /// The paper in points, portrait as fed (PPD PaperDimension, or the IPP media size).
        QSizeF size;
        /// The printable part in points from the paper's top left (PPD ImageableArea, or the size less the
        /// IPP margins).
        QRectF printable;
        /// The size the name stands for, when it names one ("w288h432" is 4 x 6 in, even where the driver's
        /// paper is larger for the overspray); else `size`.
        QSizeF nominal;
        /// The IPP media keyword of the size the name stands for (na_index-4x6_4x6in), for the scheduler's
        /// records; empty when it has none. For an IPP paper, its own name.
        QByteArray ippName;
        /// The raster the driver reads for this paper, when the relay can hand it that directly (a PPD
        /// driver that renders from CUPS raster, on a queue that takes it, in a colour model written here).
        std::shared_ptr<const DriverRaster> raster;
    };

    QList<Media> media;
    /// The index in `media` of the paper the queue prints on by default; -1 when it has none.
    qsizetype defaultMedia = -1;
    /// The driver's resolution in dots per inch; 0 when unknown.
    int dotsPerInch = 0;
    /// The media names are PPD PageSize choices.
    bool ppd = false;
    /// The driver renders from CUPS raster (as Gutenprint's photo printer drivers do): its raster itself
    /// (Media::raster) reaches it through no filter at all, a JPEG of the page at the driver's resolution
    /// through one cheap filter, a PDF through two costly ones.
    bool rasterDriver = false;
    /// A raw queue: the document goes to the device untouched, no driver decides anything.
    bool raw = false;

    /// The driver's paper for what `info` asks for: the paper named by its media attribute, else by its
    /// paper's key or name, else by size (within a point): the first whose name stands for the paper's size,
    /// else the default or else the first whose sheet has that size; else the queue's default. Nothing when
    /// the driver lists no paper.
    std::optional<Media> mediaFor(const PrintInfo &info) const;

    /// The geometry of `media` on this queue.
    PageGeometry geometry(const Media &media) const;

    /// What the queue `dest` on the scheduler of `http` says, read once and then reused while the PPD is
    /// unchanged (asked again at most every few seconds). Nothing when the scheduler cannot tell (the queue
    /// vanished, no connection): the caller prints as if there were no driver.
    static std::shared_ptr<const QueueDriver> read(http_t *http, cups_dest_t *dest);
    /// What read() returned for the queue `name` within the last few seconds, without asking the scheduler;
    /// nothing when that is older or was never read.
    static std::shared_ptr<const QueueDriver> recentlyRead(const QByteArray &name);
    /// Forgets what was read (tests that change a queue's driver).
    static void forgetAll();
};
