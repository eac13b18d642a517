// The CSV export read back with a parser written from RFC 4180, not from the writer.
#include "historytestsupport.h"

#include <QFile>

#include <time.h>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

/// Records of an RFC 4180 document: fields separated by commas, records by CRLF, a field in double quotes may
/// hold commas, CRLF and doubled quotes. Nothing when the text breaks the format (a bare quote, a lone LF).
std::optional<QList<QStringList>> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    int i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r')) {
                if (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\n')) {
                    return std::nullopt;
                }
                field += text[i++];
            }
        }
        if (i < text.size() && text[i] == QLatin1Char(',')) {
            record.append(field);
            field.clear();
            ++i;
        } else if (text.mid(i, 2) == QLatin1String("\r\n")) {
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    if (!record.isEmpty() || !field.isEmpty()) {
        return std::nullopt; // the last record must end with CRLF too
    }
    return records;
}

/// The store's history exported into `folder` and read back; nothing when it was not written or is not
/// RFC 4180.
std::optional<QList<QStringList>> exported(HistoryStore &store, const QString &folder)
{
    const QString path = folder + QStringLiteral("/export.csv");
    await(store.exportCsv(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parseCsv(QString::fromUtf8(file.readAll()));
}

using HistoryExportTest = StoreTest;

TEST_F(HistoryExportTest, CsvReadsBackFieldForFieldWithQuotesCommasAndLineBreaks)
{
    const QStringList awkward {
        QStringLiteral("plain"),
        QStringLiteral("comma, inside"),
        QStringLiteral("a \"quoted\" word"),
        QStringLiteral("two\nlines"),
        QStringLiteral("windows\r\nline"),
        QStringLiteral("\""),
        QStringLiteral(" spaces kept "),
        QStringLiteral("Zoë's iPad ✓"),
    };
    HistoryStore store(folder());
    const QDateTime time = QDateTime::fromString(QStringLiteral("2026-06-01T21:30:05Z"), Qt::ISODate);
    QList<qint64> ids;
    for (const QString &text : awkward) {
        PrintRecord r = record(QStringLiteral("strip"), { 7, 8 }, PrintState::failed);
        r.time = time;
        r.userID = text;
        r.appVersion = text;
        r.deviceID = text;
        r.error = text;
        r.reprintOf = ids.isEmpty() ? std::nullopt : std::optional<qint64>(ids.last());
        ids.append(await(store.record(r)));
    }
    PrintRecord missing = record();
    ids.append(await(store.record(missing)));

    const std::optional<QList<QStringList>> rows = exported(store, dir.path());
    ASSERT_TRUE(rows.has_value()) << "not written, or not RFC 4180";
    ASSERT_EQ(rows->size(), awkward.size() + 2);
    const QStringList header = rows->at(0);
    EXPECT_EQ(header,
        (QStringList { "id", "time", "transport", "kind", "copies", "sheets", "printer", "state", "error",
            "user_id", "app_version", "device_id", "job_ids", "reprint_of" }));
    for (const QStringList &row : *rows) {
        ASSERT_EQ(row.size(), header.size());
    }
    const auto field
        = [&](int row, const char *name) { return rows->at(row).at(header.indexOf(QLatin1String(name))); };
    for (int i = 0; i < awkward.size(); ++i) {
        SCOPED_TRACE(awkward[i].toStdString());
        const int row = i + 1; // oldest first
        EXPECT_EQ(field(row, "id"), QString::number(ids[i]));
        EXPECT_EQ(QDateTime::fromString(field(row, "time"), Qt::ISODate), time);
        for (const char *name : { "user_id", "app_version", "device_id", "error" }) {
            EXPECT_EQ(field(row, name), awkward[i]) << name;
        }
        EXPECT_EQ(field(row, "kind"), QStringLiteral("strip"));
        EXPECT_EQ(field(row, "state"), QStringLiteral("failed"));
        EXPECT_EQ(field(row, "job_ids"), QStringLiteral("7 8"));
        EXPECT_EQ(field(row, "reprint_of"), i == 0 ? QString() : QString::number(ids[i - 1]));
    }
    const int last = int(rows->size()) - 1;
    EXPECT_EQ(field(last, "user_id"), QString());
    EXPECT_EQ(field(last, "copies"), QStringLiteral("2"));
    EXPECT_EQ(field(last, "transport"), QStringLiteral("wifi"));
}

TEST_F(HistoryExportTest, AnExportThatCannotBeWrittenFailsAndLeavesNothing)
{
    HistoryStore store(folder());
    await(store.record(record()));
    const Task<quint64> exported = store.exportCsv(dir.path() + QStringLiteral("/no/such/folder/export.csv"));
    exported.waitUntilFinished();
    ASSERT_TRUE(exported.isFailed());
    EXPECT_TRUE(
        exported.error()->is(HistoryStore::kErrorDomain, qint64(HistoryStore::ErrorCode::writeFailed)));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/no/such/folder/export.csv")));
}

/// The process's time zone set to a POSIX rule for one test (no zone database needed), and put back after.
class TimeZoneScope
{
public:
    explicit TimeZoneScope(const char *rule)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", rule);
        tzset();
    }
    ~TimeZoneScope()
    {
        m_had ? qputenv("TZ", m_old) : qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// A file read on another computer, or after the clocks changed, names the same moment: each time carries
// the offset the computer's zone had at that moment, "+00:00" in UTC itself. The task tells how many prints
// the file holds.
TEST_F(HistoryExportTest, TimesCarryTheirUtcOffsetInEveryZoneAndSeason)
{
    struct Row
    {
        const char *zone;
        const char *utc;
        const char *exported;
    };
    const Row rows[] = {
        { "CET-1CEST,M3.5.0,M10.5.0/3", "2026-12-18T09:33:22Z", "2026-12-18T10:33:22+01:00" },
        { "CET-1CEST,M3.5.0,M10.5.0/3", "2026-06-01T21:30:05Z", "2026-06-01T23:30:05+02:00" },
        { "EST5EDT,M3.2.0,M11.1.0", "2026-01-02T03:04:05Z", "2026-01-01T22:04:05-05:00" },
        { "<+0530>-5:30", "2026-12-18T09:33:22Z", "2026-12-18T15:03:22+05:30" },
        { "<-0330>3:30", "2026-12-18T02:00:00Z", "2026-12-17T22:30:00-03:30" },
        { "UTC0", "2026-12-18T09:33:22Z", "2026-12-18T09:33:22+00:00" },
    };
    HistoryStore store(folder());
    for (const Row &row : rows) {
        PrintRecord r = record();
        r.time = QDateTime::fromString(QString::fromLatin1(row.utc), Qt::ISODate);
        await(store.record(r));
    }
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].zone);
        const TimeZoneScope zone(rows[i].zone);
        const QString path = dir.path() + QStringLiteral("/export-%1.csv").arg(i);
        EXPECT_EQ(await(store.exportCsv(path)), std::size(rows));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<QList<QStringList>> exported = parseCsv(QString::fromUtf8(file.readAll()));
        ASSERT_TRUE(exported.has_value());
        ASSERT_EQ(exported->size(), int(std::size(rows)) + 1);
        const qsizetype time = exported->front().indexOf(QStringLiteral("time"));
        EXPECT_EQ(exported->at(i + 1).at(time), QString::fromLatin1(rows[i].exported));
    }
}

} // namespace

// Ids come from guests' apps: one that begins like a formula is exported as text a spreadsheet shows, never
// as a formula it runs; everything else stays as it was.
TEST_F(HistoryExportTest, TextsThatBeginLikeAFormulaAreExportedAsText)
{
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("=HYPERLINK(\"http://x\",\"pay\")"),
            QStringLiteral("'=HYPERLINK(\"http://x\",\"pay\")") },
        { QStringLiteral("+1+cmd|' /C calc'!A0"), QStringLiteral("'+1+cmd|' /C calc'!A0") },
        { QStringLiteral("-2+3"), QStringLiteral("'-2+3") },
        { QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)") },
        { QStringLiteral("\t=1"), QStringLiteral("'\t=1") },
        { QStringLiteral("\r=1"), QStringLiteral("'\r=1") },
        { QStringLiteral("ipad-7"), QStringLiteral("ipad-7") },
        { QStringLiteral("a=b"), QStringLiteral("a=b") },
        { QString(), QString() },
    };
    HistoryStore store(folder());
    for (const auto &[text, exported] : cases) {
        PrintRecord r = record();
        r.userID = text;
        r.deviceID = text;
        r.error = text;
        await(store.record(r));
    }
    const std::optional<QList<QStringList>> rows = exported(store, dir.path());
    ASSERT_TRUE(rows.has_value()) << "not written, or not RFC 4180";
    ASSERT_EQ(rows->size(), cases.size() + 1);
    const QStringList header = rows->at(0);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first.toStdString());
        for (const char *name : { "user_id", "device_id", "error" }) {
            EXPECT_EQ(rows->at(i + 1).at(header.indexOf(QLatin1String(name))), cases[i].second) << name;
        }
    }
    // Only the export is guarded: the history keeps what the app sent.
    QStringList kept;
    for (const HistoryEntry &entry : await(store.entries(std::nullopt, 100))) {
        kept.prepend(entry.userID.value_or(QString()));
    }
    QStringList sent;
    for (const auto &[text, exported] : cases) {
        sent.append(text);
    }
    EXPECT_EQ(kept, sent);
}
