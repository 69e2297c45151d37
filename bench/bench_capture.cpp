// The free-text address parser alone (no window): what the user waits for after choosing
// "Adresse aus Zwischenablage übernehmen" with a hostile clipboard. The parser reads at most
// 64 KB and cuts lines after 1,000 characters, so these are its worst sizes.
#include "adr_parser.h"
#include "adr_record.h"

#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

// One line of letters and blanks, no digits: 64 KB.
QString hostileLine()
{
    QString s;
    QRandomGenerator rng(7);
    while (s.size() < 64 * 1024)
        s += rng.bounded(6) == 0 ? QChar(' ') : QChar(char16_t(u'a' + rng.bounded(26)));
    return s;
}

// 10,000 short lines of words, then a street and a postcode line: every line above the street
// lands in the name block.
QString manyShortLines()
{
    QString s;
    for (int i = 0; i < 10000; ++i)
        s += QStringLiteral("Zeile %1 ab\n").arg(QChar(char16_t(u'a' + i % 26)));
    return s + QStringLiteral("Musterweg 1\n12345 Berlin\n");
}

// Lines of "a.a.a...@a.a.a..." just under the line cap: a word boundary at every position for the
// e-mail pattern, in every line of the 64 KB.
QString dotsAroundAt()
{
    QString half;
    while (half.size() < 498)
        half += QStringLiteral("a.");
    QString s;
    while (s.size() < 64 * 1024)
        s += half + QLatin1Char('@') + half + QLatin1Char('\n');
    return s;
}

void run(benchmark::State &State, const QString &Text)
{
    for (auto _ : State) {
        TAdresse a;
        benchmark::DoNotOptimize(ParseAddressText(Text, &a));
    }
}

void BM_ParserAlone_HostileLine64KB(benchmark::State &State) { run(State, hostileLine()); }
void BM_ParserAlone_TenThousandShortLines(benchmark::State &State) { run(State, manyShortLines()); }
void BM_ParserAlone_DotsAroundAt64KB(benchmark::State &State) { run(State, dotsAroundAt()); }
void BM_ParserAlone_Signature(benchmark::State &State)
{
    run(State, QStringLiteral("Mit freundlichen Grüßen\nDr. Eva Muster\nMuster GmbH\nHauptstraße 5\nD-12345 Berlin\n"
                              "Tel.: +49 (30) 123-456\nFax: +49 (30) 123-457\neva.muster@muster.de\nwww.muster.de"));
}

BENCHMARK(BM_ParserAlone_HostileLine64KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParserAlone_TenThousandShortLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParserAlone_DotsAroundAt64KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParserAlone_Signature)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
