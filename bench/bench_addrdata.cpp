// Reading and writing the address text stream of a large address file: 100,000 addresses parsed
// into AdrList with the sorted ViewList built, and the same written back.
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "adr_textstream.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

constexpr int addressCount = 100000;

const QStringList lastNames = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                               "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                               "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann"};
const QStringList firstNames = {"Anna", "Jörg", "Eva", "Lukas", "Sören", "Maria", "Jürgen", "Sabine", "Thomas",
                                "Ursula", "Peter", "Bärbel", "Klaus", "Monika", "Stefan", ""};
const QStringList towns = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt am Main", "Düsseldorf", "Stuttgart",
                           "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden", "Nürnberg", "Hannover"};

// A file of addresses with the fields people usually fill.
void fillAddresses()
{
    Session().AdrList.Clear();
    Session().ViewList.Clear();
    QRandomGenerator rng(20240101);
    for (int i = 0; i < addressCount; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        a->Name = lastNames[int(rng.bounded(lastNames.size()))];
        a->Vorname = firstNames[int(rng.bounded(firstNames.size()))];
        a->Strasse = QStringLiteral("Hauptstraße %1").arg(rng.bounded(200) + 1);
        a->Plz = QStringLiteral("%1").arg(rng.bounded(1000, 99999), 5, 10, QLatin1Char('0'));
        a->Ort = towns[int(rng.bounded(towns.size()))];
        a->Land = QStringLiteral("D");
        a->Kategorie = rng.bounded(2) ? QStringLiteral("Privat") : QStringLiteral("Kunden+Privat");
        a->Telefon1 = QStringLiteral("0%1 %2").arg(rng.bounded(100, 999)).arg(rng.bounded(100000, 999999));
        a->Handy = QStringLiteral("0171 %1").arg(rng.bounded(1000000, 9999999));
        a->eMail = a->Vorname.toLower() + QStringLiteral(".") + a->Name.toLower() + QStringLiteral("@example.org");
        a->Geboren = QStringLiteral("%1.%2.%3").arg(rng.bounded(1, 29), 2, 10, QLatin1Char('0'))
                         .arg(rng.bounded(1, 13), 2, 10, QLatin1Char('0')).arg(rng.bounded(1940, 2010));
        a->AnredeText = QStringLiteral("Sehr geehrte Damen und Herren,");
        a->Info = QStringLiteral("Notiz zur Adresse\x02zweite Zeile mit Umlauten äöü");
        a->CreateTime = QStringLiteral("20240115103000");
        a->LastTime = QStringLiteral("20240116113000");
        a->Feld1 = QStringLiteral("K-%1").arg(i);
        Session().AdrList.Add(a);
    }
    Session().FieldCaptions = DefaultFieldCaptions;
}

TAdrTextWriteParams writeParams(const QByteArray &password)
{
    TAdrTextWriteParams p;
    p.Categories = {QStringLiteral("Privat"), QStringLiteral("Kunden"), QStringLiteral("*.* Alle")};
    p.Password = password;
    return p;
}

QByteArray fileBytes(const QByteArray &password)
{
    fillAddresses();
    const QByteArray bytes = EncodeAdrText(MakeAdrText(writeParams(password)));
    Session().AdrList.Clear();
    return bytes;
}

void BM_ReadStreamAndBuildViewList(benchmark::State &state, const QByteArray &password)
{
    const QByteArray bytes = fileBytes(password);
    for (auto _ : state) {
        // Closing the previous file is not part of reading.
        state.PauseTiming();
        Session().AdrList.Clear();
        Session().ViewList.Clear();
        state.ResumeTiming();
        TAdrTextBody body;
        const QString text = DecodeAdrText(bytes);
        ReadAdrText(text, body);
        if (body.RecordCount != addressCount || Session().ViewList.Count() != addressCount)
            state.SkipWithError("wrong number of addresses");
        benchmark::DoNotOptimize(Session().ViewList.Count());
    }
    state.counters["bytes"] = double(bytes.size());
    Session().AdrList.Clear();
    Session().ViewList.Clear();
}

void BM_WriteStream(benchmark::State &state, const QByteArray &password)
{
    fillAddresses();
    qsizetype size = 0;
    for (auto _ : state) {
        int count = 0;
        const QByteArray bytes = EncodeAdrText(MakeAdrText(writeParams(password), &count));
        size = bytes.size();
        if (count != addressCount)
            state.SkipWithError("wrong number of addresses");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
    Session().AdrList.Clear();
}

void BM_BuildViewList(benchmark::State &state)
{
    fillAddresses();
    for (auto _ : state) {
        state.PauseTiming();
        Session().ViewList.Clear();
        state.ResumeTiming();
        BuildViewListOf();
        benchmark::DoNotOptimize(Session().ViewList.Count());
    }
    Session().AdrList.Clear();
    Session().ViewList.Clear();
}

BENCHMARK_CAPTURE(BM_ReadStreamAndBuildViewList, plain, QByteArray())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStreamAndBuildViewList, password, QByteArray("Geheim"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteStream, plain, QByteArray())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteStream, password, QByteArray("Geheim"))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildViewList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
