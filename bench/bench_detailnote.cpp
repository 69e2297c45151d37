// Showing an address whose note is a million characters, as the user waits for it: a click on
// its row in the name list of the main window (offscreen) until the detail panes and the note
// are painted. The note in one run without a blank or a line break beside a note of words of
// the same size and a short note; "frozen_ms" is the longest time the window did not answer
// events meanwhile (the click's own handling included), "shown_chars" what the note pane holds.
#include "adr_lists.h"
#include "bench_support.h"
#include "viewmodes.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

constexpr int NoteChars = 1000000;
std::unique_ptr<Tfrm_Main> window;

QString runNote()
{
    return QStringLiteral("Zeichenkette0123456789").repeated(NoteChars / 22 + 1).left(NoteChars);
}

QString wordsNote()
{
    return QStringLiteral("Rückruf am Montag wegen der Lieferung ").repeated(NoteChars / 38 + 1).left(NoteChars);
}

void makeAddresses()
{
    const std::pair<const char *, QString> rows[] = {
        {"Kurz", QStringLiteral("Ruft freitags an")}, {"Lauf", runNote()}, {"Worte", wordsNote()}};
    int id = 0;
    for (const auto &[name, info] : rows) {
        auto *a = new TAdresse;
        a->ID = ++id;
        a->Name = QString::fromLatin1(name);
        a->Vorname = QStringLiteral("Lea");
        a->Kategorie = QStringLiteral("Kunden");
        a->Info = info;
        Session().AdrList.Add(a);
    }
}

// The row of the name list that shows the address named Name; -1 when none does.
int rowOf(const QString &Name)
{
    QTableView *grid = TNameList::Instance()->Grid();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->index(r, c).data(Qt::DisplayRole).toString() == Name)
                return r;
    return -1;
}

// A click on Row until the window has painted what it shows; the longest round of the event
// loop meanwhile goes into FrozenMs.
void clickRow(int Row, double &FrozenMs)
{
    QTableView *grid = TNameList::Instance()->Grid();
    const QRect cell = grid->visualRect(grid->model()->index(Row, 0));
    QElapsedTimer round;
    round.start();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    FrozenMs = std::max(FrozenMs, double(round.nsecsElapsed()) / 1e6);
    round.restart();
    QCoreApplication::processEvents();
    window->repaint();
    FrozenMs = std::max(FrozenMs, double(round.nsecsElapsed()) / 1e6);
}

void showNote(benchmark::State &State, const QString &Name)
{
    const int row = rowOf(Name), other = rowOf(QStringLiteral("Kurz"));
    if (row < 0 || other < 0) {
        State.SkipWithError("the address is not in the name list");
        return;
    }
    auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("memo1"));
    double frozenMs = 0, unused = 0;
    for (auto _ : State) {
        State.PauseTiming();
        clickRow(other, unused);
        State.ResumeTiming();
        clickRow(row, frozenMs);
    }
    const int current = Session().CurrentAdrIndex;
    const TAdresse *shown = current >= 0 && current < Session().AdrList.Count() ? Session().AdrList.Items(current) : nullptr;
    if (!memo || !shown || shown->Name != Name) {
        State.SkipWithError("the click did not show the address");
        return;
    }
    State.counters["note_chars"] = double(shown->Info.size());
    State.counters["shown_chars"] = double(memo->toPlainText().size());
    State.counters["frozen_ms"] = frozenMs;
    State.counters["rss_MB"] = benchsupport::ProcStatusMB("VmRSS:");
}

void BM_ShowAddressNoteInOneRun(benchmark::State &State)
{
    showNote(State, QStringLiteral("Lauf"));
}
BENCHMARK(BM_ShowAddressNoteInOneRun)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowAddressNoteOfWords(benchmark::State &State)
{
    showNote(State, QStringLiteral("Worte"));
}
BENCHMARK(BM_ShowAddressNoteOfWords)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    makeAddresses();
    window = benchsupport::ShowBenchMainWindow(program);
    SetViewBoxItems({QStringLiteral("Kunden")}, 0);
    cboAnsichtChange();
    const int rc = benchsupport::TBenchProgram::Run(argc, argv);
    window.reset();
    return rc;
}
