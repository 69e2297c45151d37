// Editing an address whose note is a million characters, as the user waits for it: "Bearbeiten"
// on its row of the main window (offscreen) until the address window is shown and painted
// ("shown_ms"), then a key typed into the note and "Speichern" until the window is closed and
// the file saved ("save_ms"). The note in one run without a blank or a line break beside a note
// of words of the same size and a short note; "shown_chars" is what the note box holds.
#include "adr_commands.h"
#include "adr_lists.h"
#include "bench_support.h"
#include "frm_adrwork.h"
#include "frm_main_interface.h"
#include "viewmodes.h"

#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

constexpr int NoteChars = 1000000;
std::unique_ptr<Tfrm_Main> window;

void makeAddresses()
{
    const std::pair<const char *, QString> rows[] = {
        {"Kurz", QStringLiteral("Ruft freitags an")},
        {"Lauf", QStringLiteral("Zeichenkette0123456789").repeated(NoteChars / 22 + 1).left(NoteChars)},
        {"Worte", QStringLiteral("Rückruf am Montag wegen der Lieferung ").repeated(NoteChars / 38 + 1).left(NoteChars)}};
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

// Selects the row of the name list that shows the address named Name; false when none does.
bool selectRow(const QString &Name)
{
    QTableView *grid = TNameList::Instance()->Grid();
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data(Qt::DisplayRole).toString() == Name ||
            grid->model()->index(r, 1).data(Qt::DisplayRole).toString() == Name) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(r, 0)).center());
            QCoreApplication::processEvents();
            return true;
        }
    return false;
}

// Runs Step once the address window is shown, from inside its loop.
void whenShown(const std::function<void(TfrmAdrWork *)> &Step)
{
    QTimer::singleShot(0, [Step] {
        TfrmAdrWork *f = AppWindows.frmAdrWork;
        if (f && f->isVisible())
            Step(f);
        else
            whenShown(Step);
    });
}

void editNote(benchmark::State &State, const QString &Name)
{
    if (!selectRow(Name) || !AppWindows.frmAdrWork) {
        State.SkipWithError("the address or the address window is missing");
        return;
    }
    const TAdresse *adr = Session().AdrList.Items(Session().CurrentAdrIndex);
    double shownMs = 0, saveMs = 0;
    int shownChars = 0;
    for (auto _ : State) {
        QElapsedTimer clock;
        whenShown([&](TfrmAdrWork *f) {
            f->repaint();
            shownMs += double(clock.nsecsElapsed()) / 1e6;
            shownChars = int(f->txtInfo->toPlainText().size());
            f->txtInfo->setFocus();
            QTest::keyClick(f->txtInfo, Qt::Key_X);
            clock.restart();
            f->bnOKSave->click();
        });
        clock.start();
        CallMainCommand(QStringLiteral("MNU_EditClick"), nullptr);
        saveMs += double(clock.nsecsElapsed()) / 1e6;
    }
    if (adr->Info.size() <= NoteChars / 2 && Name != QLatin1String("Kurz")) {
        State.SkipWithError("the note was not kept");
        return;
    }
    const double n = double(State.iterations());
    State.counters["note_chars"] = double(adr->Info.size());
    State.counters["shown_chars"] = shownChars;
    State.counters["shown_ms"] = shownMs / n;
    State.counters["save_ms"] = saveMs / n;
    State.counters["rss_MB"] = benchsupport::ProcStatusMB("VmRSS:");
}

void BM_EditAddressNoteInOneRun(benchmark::State &State)
{
    editNote(State, QStringLiteral("Lauf"));
}
BENCHMARK(BM_EditAddressNoteInOneRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EditAddressNoteOfWords(benchmark::State &State)
{
    editNote(State, QStringLiteral("Worte"));
}
BENCHMARK(BM_EditAddressNoteOfWords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EditAddressShortNote(benchmark::State &State)
{
    editNote(State, QStringLiteral("Kurz"));
}
BENCHMARK(BM_EditAddressShortNote)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    makeAddresses();
    // Every question of the OK step (the incomplete postal address) is answered "Ja".
    window = benchsupport::ShowBenchMainWindow(program, 6);
    InstallAdrCommands();
    if (MainHooks().CreateAdrWork)
        MainHooks().CreateAdrWork();
    SetViewBoxItems({QStringLiteral("Kunden")}, 0);
    cboAnsichtChange();
    const int rc = benchsupport::TBenchProgram::Run(argc, argv);
    FreeAdrWork();
    window.reset();
    return rc;
}
