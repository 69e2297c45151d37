// A web mail CSV whose phones are numbered "Phone N - Type"/"Phone N - Value" pairs, imported as
// the command line and the wizard's "Fertig" import it (no window: "NoWindow"): the automatic
// assignment of the header, then every line through the record builder. The figure to watch is
// the complexity google-benchmark fits over 2,500 to 20,000 pairs: it must be linear (O(N)); a
// builder that looked every kind column up for every value column would show N squared.
#include "delimited_import.h"
#include "import_builder.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const char *const Kinds[] = {"Mobile", "Work", "Home", "Work Fax", "Pager", "Main"};

// A header naming the contact and Pairs numbered phone pairs, then three contacts whose every
// pair holds a number of some kind.
QByteArray typedPhoneFile(int Pairs)
{
    QByteArray file("Given Name,Family Name");
    for (int p = 1; p <= Pairs; ++p)
        file += ",Phone " + QByteArray::number(p) + " - Type,Phone " + QByteArray::number(p) + " - Value";
    file += "\r\n";
    for (int line = 0; line < 3; ++line) {
        file += "Anna,Berg" + QByteArray::number(line);
        for (int p = 1; p <= Pairs; ++p)
            file += QByteArray(",") + Kinds[(p + line) % 6] + ",030 " + QByteArray::number(p);
        file += "\r\n";
    }
    return file;
}

void BM_CsvImport_TypedPhoneColumns_NoWindow(benchmark::State &state)
{
    const int pairs = int(state.range(0));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("phones.csv"));
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(typedPhoneFile(pairs)) < 0) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    TDelimitedImportSettings s;
    s.Read.Sep = QLatin1Char(',');
    s.Now = QStringLiteral("20260315143005");
    qsizetype made = 0;
    for (auto _ : state) {
        TDelimitedRecord header;
        QList<TDelimitedRecord> none;
        QString error;
        if (!ReadDelimitedPreview(name, s.Read, 0, header, none, error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        QStringList items = HeaderItems(header);
        s.Rows = AutoAssignmentRows(items);
        QList<TAdresse *> records;
        if (ReadDelimitedAddresses(name, s, records, error) != TImportOutcome::Done) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        made = records.size();
        qDeleteAll(records);
    }
    if (made != 3)
        state.SkipWithError("the file did not give its three contacts");
    state.SetComplexityN(pairs);
}
BENCHMARK(BM_CsvImport_TypedPhoneColumns_NoWindow)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
