// Usage (best from a Release build without sanitizers; loopback only, runs anywhere):
//   wireless_bench [runs]
// 1. Times, for a 12-megapixel JPEG sent as base64 (what a capture app uploads):
//      endpoint: POST "/print/image" of HttpImageServer, a multipart form with "print_type" and "image", and
//      a
//                handler whose task completes at once (so: receive, parse, decode the photo, reply);
//      bare:     the same base64 bytes as a plain body to a cpp-httplib route that only replies;
//      decode:   ImageDecoder::decodeImage of the base64 alone, in-process, to show where the time goes;
//    alternating, after one warm-up each, and reports medians and the endpoint/bare ratio.
// 2. Runs 32 uploads at once against a fresh endpoint in a fresh process, checks that all are answered 200,
// and
//    reports that process's resident memory before the uploads and at its peak.
#include "benchsupport.h"
#include "httpimageserver.h"
#include "imagedecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <httplib.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000; // 12 megapixels
constexpr int kConcurrentUploads = 32;
constexpr const char *kBoundary = "Boundary-bench-1b2c3d";

long currentRssKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/// The base64 of a JPEG that compresses like a photo: gradients, shapes and grain.
QByteArray photoBase64()
{
    const QImage image = benchsupport::makePhoto(kWidth, kHeight, 11000);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return jpeg.toBase64();
}

std::string multipartBody(const QByteArray &base64)
{
    std::string body;
    body.reserve(std::size_t(base64.size()) + 512);
    body += std::string("--") + kBoundary
        + "\r\nContent-Disposition: form-data; name=\"print_type\"\r\n\r\nstandard\r\n";
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\n";
    body.append(base64.constData(), std::size_t(base64.size()));
    body += std::string("\r\n--") + kBoundary + "--\r\n";
    return body;
}

std::string multipartContentType()
{
    return std::string("multipart/form-data; boundary=") + kBoundary;
}

std::unique_ptr<HttpImageServer> startEndpoint()
{
    auto endpoint = std::make_unique<HttpImageServer>(0, QStringLiteral("127.0.0.1"));
    endpoint->setPrintRequestHandler([](PrintRequest) { return VoidTask::completed(Nothing {}); });
    if (const std::optional<Error> error = endpoint->start()) {
        std::fprintf(stderr, "endpoint: %s\n", qPrintable(error->localizedDescription()));
        std::exit(1);
    }
    return endpoint;
}

int compare(int runs)
{
    std::printf("making a %d x %d photo...\n", kWidth, kHeight);
    const QByteArray base64 = photoBase64();
    const std::string form = multipartBody(base64);
    const std::string plain(base64.constData(), std::size_t(base64.size()));
    std::printf("base64 %.1f MB, form %.1f MB\n", base64.size() / 1e6, form.size() / 1e6);

    auto endpoint = startEndpoint();
    httplib::Server bare;
    bare.Post("/upload", [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(std::to_string(request.body.size()), "text/plain");
    });
    const int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });

    httplib::Client endpointClient("127.0.0.1", endpoint->boundPort());
    httplib::Client bareClient("127.0.0.1", barePort);
    for (auto *client : { &endpointClient, &bareClient }) {
        client->set_read_timeout(std::chrono::seconds(60));
        client->set_write_timeout(std::chrono::seconds(60));
    }

    const auto timeEndpoint = [&] {
        QElapsedTimer timer;
        timer.start();
        const auto result = endpointClient.Post("/print/image", form, multipartContentType());
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!result || result->status != 200) {
            std::fprintf(stderr, "endpoint upload failed\n");
            std::exit(1);
        }
        return ms;
    };
    const auto timeBare = [&] {
        QElapsedTimer timer;
        timer.start();
        const auto result = bareClient.Post("/upload", plain, "text/plain");
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!result || result->status != 200 || result->body != std::to_string(plain.size())) {
            std::fprintf(stderr, "bare upload failed\n");
            std::exit(1);
        }
        return ms;
    };
    const auto timeDecode = [&] {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QImage> image = ImageDecoder().decodeImage(base64);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!image || image->width() != kWidth) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
        }
        return ms;
    };

    timeEndpoint();
    timeBare();
    std::vector<double> endpointTimes, bareTimes, decodeTimes;
    for (int i = 0; i < runs; ++i) {
        endpointTimes.push_back(timeEndpoint());
        bareTimes.push_back(timeBare());
        decodeTimes.push_back(timeDecode());
    }
    const double endpointMs = benchsupport::median(endpointTimes);
    const double bareMs = benchsupport::median(bareTimes);
    const double decodeMs = benchsupport::median(decodeTimes);
    std::printf("runs %d, medians: endpoint %.1f ms, bare route %.1f ms, decode alone %.1f ms\n", runs,
        endpointMs, bareMs, decodeMs);
    std::printf("ratio endpoint/bare %.2f; endpoint without decoding/bare %.2f\n", endpointMs / bareMs,
        (endpointMs - decodeMs) / bareMs);

    bare.stop();
    bareThread.join();
    return 0;
}

int concurrent()
{
    const QByteArray base64 = photoBase64();
    const std::string form = multipartBody(base64);
    auto endpoint = startEndpoint();
    const long baseline = currentRssKiB();

    std::atomic<int> ok { 0 };
    std::vector<std::thread> clients;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kConcurrentUploads; ++i) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", endpoint->boundPort());
            client.set_read_timeout(std::chrono::seconds(120));
            client.set_write_timeout(std::chrono::seconds(120));
            // Streamed from the one shared body, so that the clients add little memory of their own.
            const auto result = client.Post(
                "/print/image", form.size(),
                [&](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    return sink.write(form.data() + offset, std::min<std::size_t>(length, 1 << 20));
                },
                multipartContentType());
            if (result && result->status == 200) {
                ++ok;
            }
        });
    }
    for (auto &client : clients) {
        client.join();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf(
        "%d concurrent uploads: %d answered 200 in %.2f s; resident memory %.0f MB before, peak %.0f MB "
        "(form %.1f MB each)\n",
        kConcurrentUploads, ok.load(), seconds, baseline / 1024.0, benchsupport::peakRssKiB() / 1024.0, form.size() / 1e6);
    return ok == kConcurrentUploads ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--concurrent") {
        return concurrent();
    }
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    const int status = compare(runs);
    if (status != 0) {
        return status;
    }
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--concurrent") });
    child.waitForFinished(-1);
    return child.exitCode();
}
