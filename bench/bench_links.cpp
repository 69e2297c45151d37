// Linked files with 100,000 addresses, the functions alone (no window): the check for missing
// files with two existing links per address, relinking one folder without moving files, and one
// 500 KB document tested against every address.
#include "adr_lists.h"
#include "adr_record.h"
#include "autolink.h"
#include "linkfields.h"
#include "linkrepair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int addressCount = 100000;

// The data shared by the three benchmarks. All addresses link to the same two files, so a check
// meets 200,000 links but only two different paths. The files really exist in the temporary
// folder, which is removed when the fixture is destroyed.
struct Fixture {
    QTemporaryDir dir;
    TAdrList list;
    QString docA, docB;
    Fixture()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Docs")));
        docA = dir.filePath(QStringLiteral("Docs/angebot.odt"));
        docB = dir.filePath(QStringLiteral("Docs/bild.png"));
        for (const QString &p : {docA, docB}) {
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write("x");
        }
        for (int i = 0; i < addressCount; ++i) {
            auto *a = new TAdresse;
            a->ID = i + 1;
            a->Name = QStringLiteral("Name%1").arg(i);
            a->Vorname = QStringLiteral("Vorname%1").arg(i % 97);
            a->Plz = QStringLiteral("%1").arg(10000 + i % 89999);
            a->Ort = QStringLiteral("Ort%1").arg(i % 500);
            a->Strasse = QStringLiteral("Straße %1").arg(i % 300);
            // A document link is the path, the separator and a date in one string; the picture
            // field holds the bare path.
            a->DocFiles = docA + LinkDateSep + QStringLiteral("01.02.2020");
            a->PicturePath = docB;
            list.Add(a);
        }
    }
};

// Built at the first call and kept until the program ends. The benchmarks call it before their
// loops, so building is not timed, but a change one of them makes to the list is seen by the next.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_BrokenLinkCheck_100k_FunctionAlone(benchmark::State &State)
{
    Fixture &f = fixture();
    for (auto _ : State)
        benchmark::DoNotOptimize(MarkBrokenLinks(f.list));
}
BENCHMARK(BM_BrokenLinkCheck_100k_FunctionAlone)->Unit(benchmark::kMillisecond);

void BM_RelinkFolderWithoutMoves_100k_FunctionAlone(benchmark::State &State)
{
    Fixture &f = fixture();
    const QString a = f.dir.filePath(QStringLiteral("Docs")), b = f.dir.filePath(QStringLiteral("Neu"));
    // Source and target swap after each pass: Docs to Neu, then Neu back to Docs. A second pass in
    // the same direction would find no links left under its source folder, and would measure a
    // search without changes.
    bool forward = true;
    for (auto _ : State) {
        benchmark::DoNotOptimize(RelinkAddresses(f.list, false, forward ? a : b, forward ? b : a, false).ChangedFields);
        forward = !forward;
    }
}
BENCHMARK(BM_RelinkFolderWithoutMoves_100k_FunctionAlone)->Unit(benchmark::kMillisecond);

void BM_OneDocumentAgainstAllAddresses_100k_FunctionAlone(benchmark::State &State)
{
    Fixture &f = fixture();
    QString text;
    text.reserve(512000);
    int i = 0;
    while (text.size() < 500000)
        text += QStringLiteral("Sehr geehrte Frau Name%1, wir bestätigen Ihre Bestellung vom %2. ").arg(i * 7).arg(i % 28);
        ++i;
    // One address is named completely.
    text += QStringLiteral("Vorname3 Name3, Straße 3, 10003 Ort3");
    for (auto _ : State) {
        // Preparing the text is part of the figure, once per pass; the prepared text then serves
        // all 100,000 comparisons.
        const TLinkText doc(text);
        int hits = 0;
        for (int k = 0; k < f.list.Count(); ++k)
            hits += AddressNamedInText(*f.list[k], doc) ? 1 : 0;
        // Only index 3 has all the parts of the sentence added last: Name3, Vorname3, Straße 3,
        // 10003 and Ort3. Index 100 shares Vorname3 but is called Name100. Any other number of
        // hits means the figure would be for a wrong result.
        if (hits != 1)
            State.SkipWithError("the named address was not found");
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_OneDocumentAgainstAllAddresses_100k_FunctionAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
