// What HistoryStore::record() costs its caller, the transport's thread that is about to reply, against the
// work it hands to the store's thread: the thumbnail of a 12-megapixel photo, the row, and the photo's JPEG
// bytes written as a file. Both with the same record, in the same run:
//  - record/call: the call alone (the hand-over to the store's thread);
//  - record/until-stored: the call and the wait until the store has written everything, which is what the
//    caller would pay if the write were on its path.
// Iterations are fixed so that the calls' backlog stays at a hundred records, which the store writes
// before it is destroyed (outside the timing). First, the CPU the store and the job tracker use while the
// relay is idle. Run: scripts/testenv build-bench/bench/history/history_bench
#include "benchsupport.h"
#include "cupsjobtracker.h"
#include "historystore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

PrintRecord photoRecord(const QImage &image, const QByteArray &jpeg, int i)
{
    PrintRecord record;
    record.transport = PrintTransport::wifi;
    record.kind = QStringLiteral("standard");
    record.copies = 2;
    record.sheets = 2;
    record.userID = QStringLiteral("bench-user");
    record.appVersion = QStringLiteral("4.2");
    record.deviceID = QStringLiteral("iPad-%1").arg(i % 8);
    record.printer = QStringLiteral("framelight-a");
    record.jobIds = { 1000 + i };
    // Finished, so that retention keeps the folder to its limit during the run.
    record.state = PrintState::completed;
    record.photo = jpeg;
    record.image = image;
    return record;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The process's CPU time over a few seconds with a store and a job tracker and nothing to follow: what the
/// history costs an idle relay.
void idleFigure()
{
    QTemporaryDir dir;
    HistoryStore store(dir.path());
    CupsJobTracker tracker(store);
    store.entries(std::nullopt, 1).waitUntilFinished();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the tracker's first look at the store
    const double before = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "idle: store and job tracker with nothing unfinished used %.3f ms of CPU in %.1f s (%.4f %% of "
        "a core)\n",
        (cpuSeconds() - before) * 1e3, seconds, (cpuSeconds() - before) / seconds * 100);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QImage image = benchsupport::makePhoto(kWidth, kHeight, 7);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 92);
    }
    std::printf("photo: %d x %d, JPEG %.2f MB, decoded image handed over with it\n", kWidth, kHeight,
        jpeg.size() / 1e6);

    idleFigure();

    QTemporaryDir dir;
    auto store = std::make_unique<HistoryStore>(dir.path());
    store->setPhotoRetention(qint64(256) << 20, HistoryStore::kDefaultMaxPhotoAge);
    store->entries(std::nullopt, 1).waitUntilFinished(); // opened

    int n = 0;
    benchmark::RegisterBenchmark("record/call",
        [&](benchmark::State &state) {
            for (auto _ : state) {
                benchmark::DoNotOptimize(store->record(photoRecord(image, jpeg, n++)));
            }
            // The timing has ended with the loop: the backlog is written now, so the next run starts from an
            // idle store.
            store->entries(std::nullopt, 1).waitUntilFinished();
            QCoreApplication::processEvents();
        })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(100)
        ->Repetitions(5)
        ->UseRealTime();
    benchmark::RegisterBenchmark("record/until-stored",
        [&](benchmark::State &state) {
            for (auto _ : state) {
                store->record(photoRecord(image, jpeg, n++)).waitUntilFinished();
            }
            QCoreApplication::processEvents();
        })
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(20)
        ->Repetitions(5)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store.reset();
    return 0;
}
