// E-mail recipients and letters at 100,000 shown addresses: opening the recipient picker (its
// list), one keystroke of its name search, the distribution list (NoWindow: the list text alone,
// without its dialog) and filling a letter template whose document text is 5 MB.
#include "adr_lists.h"
#include "adr_session.h"
#include "email_list.h"
#include "fsendto.h"
#include "letter_fill.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <zip.h>

namespace {

// Makes N addresses and the shown list once; later calls with the same N return at once. Only the
// count is compared, so a benchmark that alters addresses would pass its changes on to the next
// one.
void fill(int N)
{
    if (Session().AdrList.Count() == N)
        return;
    Session().Reset();
    for (int i = 0; i < N; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        // Spreads the names out of order without duplicates at N = 100000: index 1 is Müller7919,
        // index 13 is Müller2947.
        a->Name = QStringLiteral("Müller%1").arg((i * 7919) % N);
        a->Vorname = QStringLiteral("Anna%1").arg(i % 977);
        a->eMail = QStringLiteral("a%1@example.de").arg(i);
        // Each third address has a second mailbox, so 100,000 addresses hold 133,334 in all.
        if (i % 3 == 0)
            a->eMail2 = QStringLiteral("b%1@example.de").arg(i);
        Session().AdrList.Add(a);
    }
    // The distribution list reads the shown list as well as the address list, so it has to be
    // built after the last address is added.
    BuildViewListOf();
}

void BM_RecipientPickerOpen100k(benchmark::State &state)
{
    fill(100000);
    for (auto _ : state) {
        // The picker is created and destroyed within the pass, so the figure holds both.
        Tf_SendTo p;
        benchmark::DoNotOptimize(p.CandidateCount());
    }
}
BENCHMARK(BM_RecipientPickerOpen100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecipientPickerNameSearchKeystroke100k(benchmark::State &state)
{
    fill(100000);
    Tf_SendTo p;
    int i = 0;
    // The two texts alternate because QLineEdit signals a change only when the text differs;
    // setting the same one again would measure nothing. They are in lower case, unlike the names
    // in the data.
    for (auto _ : state)
        p.Edit1->setText(i++ % 2 ? QStringLiteral("müller9 anna97") : QStringLiteral("müller5"));
}
BENCHMARK(BM_RecipientPickerNameSearchKeystroke100k)->Unit(benchmark::kMillisecond);

void BM_DistributionList100k_NoWindow(benchmark::State &state)
{
    fill(100000);
    TMailListChoice c;
    c.WithNames = true;
    for (auto _ : state) {
        int count = 0;
        benchmark::DoNotOptimize(BuildEmailList(Session().AdrList, Session().ViewList, c, count));
    }
}
BENCHMARK(BM_DistributionList100k_NoWindow)->Unit(benchmark::kMillisecond);

void BM_LetterFill5MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("Brief.ott"));
    QByteArray text("<office:text>");
    while (text.size() < 5 * 1024 * 1024)
        text += "<text:p>Absatz mit etwas Text <text:bookmark text:name=\"Betreff\"/> und mehr</text:p>";
    text += "</office:text>";
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(tpl).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The last argument of zip_source_buffer leaves the buffer with the caller. libzip reads it
    // only in zip_close, so text must stay alive and unchanged until then.
    zip_file_add(z, "mimetype", zip_source_buffer(z, "x", 1, 0), 0);
    zip_file_add(z, "content.xml", zip_source_buffer(z, text.constData(), zip_uint64_t(text.size()), 0), 0);
    zip_close(z);
    TAdresse a;
    a.Name = QStringLiteral("Berg");
    // The ampersand in the subject is a character that XML text cannot hold unescaped, so the
    // value is more than a plain copy.
    TLetterValues v{&a, QStringLiteral("Betreff & mehr"), QStringLiteral("Bezug"), QDate(2026, 12, 14)};
    for (auto _ : state) {
        QString error;
        if (FillLetterTemplate(tpl, dir.filePath(QStringLiteral("out")), v, error).isEmpty())
            state.SkipWithError("no copy");
    }
}
BENCHMARK(BM_LetterFill5MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The platform and the home folder must be set before QApplication is created, since it picks
    // its platform plugin while starting. home is declared before app, so the folder is removed
    // only after the application is gone.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
