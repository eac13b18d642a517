// Usage (best from a Release build without sanitizers; no network, runs anywhere):
//   imagedecoder_bench [Google Benchmark options, e.g. --benchmark_repetitions=5]
// Times, for a 12-megapixel photo-like JPEG (4000 x 3000, quality 92) sent as base64, as a capture app does:
//   base64/*       the text to the file's bytes, as one line and in 76-character lines broken by "\r\n";
//   jpeg/*         the file to an upright image, whole and for a 4 x 6 in print at 300 dpi (1800 x 1200
//   needed); decodeImage/*  both together, as a request pays for them;
// each "before" through the Qt path the decoder replaced ("\r\n" pairs cut out into a copy,
// QByteArray::fromBase64Encoding, QImageReader scaling to the exact size), "after" through ImageDecoder,
// Base64Decoder and JpegReader.
#include "base64decoder.h"
#include "benchsupport.h"
#include "imagedecoder.h"
#include "jpegreader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const QSize kPrintNeeds(1800, 1200); // 6 x 4 in at 300 dpi, the photo being wider than tall

namespace before {

std::optional<QByteArray> base64(QByteArrayView text)
{
    QByteArray base64;
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(QByteArrayView("\r\n"), from)) >= 0; from = at + 2) {
        base64.append(text.sliced(from, at - from));
    }
    if (from == 0) {
        base64 = QByteArray::fromRawData(text.data(), text.size());
    } else {
        base64.append(text.sliced(from));
    }
    if (base64.size() % 4 != 0) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

QImage jpeg(QByteArray file, std::optional<QSize> needed)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (needed) {
        const QSize stored = reader.size();
        const double scale
            = std::max(double(needed->width()) / stored.width(), double(needed->height()) / stored.height());
        reader.setScaledSize(
            QSize(int(std::ceil(stored.width() * scale)), int(std::ceil(stored.height() * scale))));
    }
    return reader.read();
}

} // namespace before

QByteArray inLines(const QByteArray &text)
{
    QByteArray lines;
    for (qsizetype at = 0; at < text.size(); at += 76) {
        lines += text.mid(at, 76);
        lines += "\r\n";
    }
    return lines;
}

/// Registers a benchmark timed in milliseconds of wall-clock time.
template<class Function> void add(const std::string &name, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), function)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void expectImage(benchmark::State &state, const QImage &image, std::optional<QSize> needed)
{
    const bool whole = image.size() == QSize(kWidth, kHeight);
    const bool covers = needed && image.width() >= needed->width() && image.height() >= needed->height()
        && image.width() < kWidth;
    if (!(needed ? covers : whole)) {
        state.SkipWithError("wrong image size");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        benchsupport::makePhoto(kWidth, kHeight, 12).save(&buffer, "JPEG", 92);
    }
    const QByteArray text = jpeg.toBase64();
    const QByteArray lines = inLines(text);
    std::printf("photo: %d x %d, JPEG %.2f MB, base64 %.2f MB\n", kWidth, kHeight, jpeg.size() / 1e6,
        text.size() / 1e6);

    {
        const QSize before = before::jpeg(jpeg, kPrintNeeds).size();
        JpegReader reader(jpeg);
        const QSize after = reader.read(kPrintNeeds).size();
        std::printf("print-4x6 (%d x %d needed): before %d x %d (resampled), after %d x %d (DCT-scaled)\n",
            kPrintNeeds.width(), kPrintNeeds.height(), before.width(), before.height(), after.width(),
            after.height());
    }

    for (const auto &[name, input] : { std::pair { "plain", &text }, std::pair { "crlf-lines", &lines } }) {
        add(std::string("base64/before/") + name, [input = input, &jpeg](auto &state) {
            for (auto _ : state) {
                const std::optional<QByteArray> bytes = before::base64(*input);
                if (!bytes || *bytes != jpeg) {
                    state.SkipWithError("wrong bytes");
                }
            }
        });
        add(std::string("base64/after/") + name, [input = input, &jpeg](auto &state) {
            for (auto _ : state) {
                const Result<QByteArray, Base64Decoder::Failure> bytes = Base64Decoder::decode(*input);
                if (!bytes.hasValue() || bytes.value() != jpeg) {
                    state.SkipWithError("wrong bytes");
                }
            }
        });
    }

    for (const auto &[name, needed] : { std::pair { "whole", std::optional<QSize>() },
             std::pair { "print-4x6", std::optional<QSize>(kPrintNeeds) } }) {
        add(std::string("jpeg/before/") + name, [needed = needed, &jpeg](auto &state) {
            for (auto _ : state) {
                expectImage(state, before::jpeg(jpeg, needed), needed);
            }
        });
        add(std::string("jpeg/after/") + name, [needed = needed, &jpeg](auto &state) {
            for (auto _ : state) {
                JpegReader reader(jpeg);
                expectImage(state, reader.read(needed.value_or(QSize())), needed);
            }
        });
        add(std::string("decodeImage/before/") + name, [needed = needed, &text](auto &state) {
            for (auto _ : state) {
                expectImage(state, before::jpeg(before::base64(text).value_or(QByteArray()), needed), needed);
            }
        });
        add(std::string("decodeImage/after/") + name, [needed = needed, &text](auto &state) {
            if (needed) {
                ImageDecoder::setPixelsNeeded([size = *needed](const QString &, QSize) { return size; });
            }
            for (auto _ : state) {
                expectImage(state,
                    ImageDecoder().decodeImage(text, QStringLiteral("standard")).value_or(QImage()), needed);
            }
            ImageDecoder::setPixelsNeeded({});
        });
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
