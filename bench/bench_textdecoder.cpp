// The code-page guess alone ("FunctionAlone": no file, no window), on the inputs that once made
// it slow: a long run of symbol bytes in one line, and the head of a 200 MB file that is one line.
// Each figure is also given per 64 KiB of the bytes the guess is given, beside two floors
// measured in the same run on 64 KiB of the same text: the detector (uchardet) alone, and a plain
// iconv decode in code page 1252. The goal is a few milliseconds per 64 KiB, whatever the text
// holds.
#include "tw_textdecoder.h"

#include <benchmark/benchmark.h>

#include <uchardet/uchardet.h>

#include <QByteArray>

#include <iconv.h>

namespace {

constexpr qsizetype Sample = qsizetype(64) << 10;

// A delimited line of a name and a town, then Length bytes of symbols (code page 1252), then
// German words: "Müller;Köln;§§§...;Größe".
QByteArray symbolLine(qsizetype Length, bool Varied)
{
    static const char symbols[] = "\xA7\xA9\xAE\xB0\xB1\xB6\xA4\xAC\xB5\xD7";
    QByteArray b("Name;Ort;Info;Notiz\r\nM\xFCller;K\xF6ln;");
    for (qsizetype i = 0; i < Length; ++i)
        b += Varied ? symbols[i % 10] : '\xA7';
    b += ";Gr\xF6\xDF" "e\r\n";
    return b;
}

// The first TextHeadBytes of a file of 200 MB that is a single line of Western text in code page
// 1252 (a list written without line breaks): what the delimited reader hands to the guess.
const QByteArray &headOfLargeLine()
{
    static const QByteArray head = [] {
        const QByteArray piece("M\xFCller Gr\xF6\xDF" "e \xA7 12 \x80 \x96 \x84Zitat\x93 Stra\xDF" "e 5; ");
        QByteArray file;
        const qsizetype size = qsizetype(200) << 20;
        file.reserve(size);
        while (file.size() + piece.size() <= size)
            file += piece;
        return file.first(TextHeadBytes);
    }();
    return head;
}

// The time of one call per 64 KiB of the bytes it was given.
void report(benchmark::State &State, qsizetype Given)
{
    State.counters["ms_per_64KiB"] = benchmark::Counter(double(Given) / double(Sample) / 1e3,
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.counters["given_KiB"] = double(Given) / 1024;
}

void BM_CodePageGuess_SymbolRun80K_FunctionAlone(benchmark::State &state)
{
    const QByteArray bytes = symbolLine(80 << 10, state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTextEncoding(bytes).Name.size());
    report(state, bytes.size());
    state.SetLabel(state.range(0) ? "80 KiB of ten symbols in turn" : "80 KiB of one symbol");
}
BENCHMARK(BM_CodePageGuess_SymbolRun80K_FunctionAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CodePageGuess_HeadOf200MBLine_FunctionAlone(benchmark::State &state)
{
    const QByteArray &head = headOfLargeLine();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTextEncoding(head, false).Name.size());
    report(state, head.size());
}
BENCHMARK(BM_CodePageGuess_HeadOf200MBLine_FunctionAlone)->Unit(benchmark::kMillisecond);

// The floors: the same 64 KiB the guess looks at, given to the detector alone and decoded by iconv.
void BM_CodePageGuess_Floor_UchardetAlone(benchmark::State &state)
{
    const QByteArray bytes = headOfLargeLine().first(Sample);
    for (auto _ : state) {
        uchardet_t ud = uchardet_new();
        uchardet_handle_data(ud, bytes.constData(), size_t(bytes.size()));
        uchardet_data_end(ud);
        benchmark::DoNotOptimize(uchardet_get_charset(ud));
        uchardet_delete(ud);
    }
    report(state, Sample);
}
BENCHMARK(BM_CodePageGuess_Floor_UchardetAlone)->Unit(benchmark::kMillisecond);

void BM_CodePageGuess_Floor_IconvDecode(benchmark::State &state)
{
    const QByteArray bytes = headOfLargeLine().first(Sample);
    QByteArray out(bytes.size() * 4, Qt::Uninitialized);
    for (auto _ : state) {
        iconv_t cd = iconv_open("UTF-16LE", "CP1252");
        char *in = const_cast<char *>(bytes.constData()), *o = out.data();
        size_t inLeft = size_t(bytes.size()), outLeft = size_t(out.size());
        iconv(cd, &in, &inLeft, &o, &outLeft);
        iconv_close(cd);
        benchmark::DoNotOptimize(outLeft);
    }
    report(state, Sample);
}
BENCHMARK(BM_CodePageGuess_Floor_IconvDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
