// Changes across many addresses with 100,000 addresses: the duplicate search from the dialog's OK
// to the shown marked addresses in the window offscreen, the grouping of the duplicate search
// alone, the search-and-replace run alone (all fields, two "+" terms, case ignored; once with a
// term that meets the streets' sharp s), the
// conditional change's condition and change over all addresses, and its run without questions
// through the dialog offscreen. The search run is printed beside its goal (at most 150 ms at
// 100,000 addresses); --addresses=1000000 (or QLM_BENCH_ADDRESSES) measures a million.
#include "bench_support.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "duplicates.h"
#include "frm_double.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_superedit.h"
#include "list_search.h"
#include "namelist.h"
#include "searchreplace.h"
#include "superedit.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "viewmodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

int addressCount = 100000;
constexpr double GoalSearchMsAt100k = 150;

void makeAddresses()
{
    const QStringList names = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Koch"};
    const QStringList towns = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt", "Düsseldorf", "Stuttgart", "Leipzig"};
    Session().AdrList.Clear();
    Session().AdrList.SetCapacity(addressCount);
    for (int i = 0; i < addressCount; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        // About one address in twenty has a twin.
        const int k = i % 20 == 19 ? i - 1 : i;
        a->Name = names[k % names.size()] + QStringLiteral(" %1").arg(k);
        a->Vorname = QStringLiteral("Vorname %1").arg(k % 31);
        a->Ort = towns[(k / 7) % towns.size()];
        a->Plz = QStringLiteral("%1").arg(10000 + (k * 37) % 89999);
        a->Strasse = QStringLiteral("Hauptstraße %1").arg(k % 200);
        a->Kategorie = QStringLiteral("Kunden");
        Session().AdrList.Add(a);
    }
}

const QStringList fourFields = {QStringLiteral("NAME"), QStringLiteral("VORNAME"), QStringLiteral("PLZ"), QStringLiteral("ORT")};

std::unique_ptr<Tfrm_Main> window;

void BM_DuplicateSearchCommandFourFields(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Tf_double dlg(window.get());
        for (int i = 0; i < dlg.lbDouble->count(); ++i) {
            const QString f = dlg.lbDouble->item(i)->data(Qt::UserRole).toString().toUpper();
            dlg.lbDouble->item(i)->setCheckState(fourFields.contains(f) ? Qt::Checked : Qt::Unchecked);
        }
        state.ResumeTiming();
        dlg.bnOKClick();
        state.counters["shown"] = Session().ViewList.Count();
    }
}
BENCHMARK(BM_DuplicateSearchCommandFourFields)->Unit(benchmark::kMillisecond);

void BM_DuplicateGroupingAloneFourFields(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<int> marked = FindDuplicateRecords(Session().AdrList, fourFields, false);
        state.counters["marked"] = marked.size();
    }
}
BENCHMARK(BM_DuplicateGroupingAloneFourFields)->Unit(benchmark::kMillisecond);

void searchRunAlone(benchmark::State &state, const QString &Term)
{
    TSearchReplaceParams p;
    p.Term = Term;
    p.TermLower = LowerCaseSearch(p.Term);
    p.FieldName = AllFieldsText;
    p.Category = QStringLiteral("Alle Kategorien");
    QList<int> visit;
    for (int i = 0; i < addressCount; ++i)
        visit << i;
    double totalMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QList<int> found = RunSearchReplace(Session().AdrList, visit, p, false, {}, nullptr);
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
        state.counters["found"] = found.size();
    }
    state.counters["search_ms"] = rounds ? totalMs / rounds : 0;
    state.counters["goal_ms_at_100k"] = GoalSearchMsAt100k;
}

void BM_SearchRunAloneAllFieldsTwoTerms(benchmark::State &state)
{
    searchRunAlone(state, QStringLiteral("müller+hamburg"));
}
BENCHMARK(BM_SearchRunAloneAllFieldsTwoTerms)->Unit(benchmark::kMillisecond);

// "ss" against the streets' "straße": the term's first letter has the most forms of any
// ("s", "S", "ß", the long s, the ligatures), and every street needs the sharp s folded.
void BM_SearchRunAloneAllFieldsSharpS(benchmark::State &state)
{
    searchRunAlone(state, QStringLiteral("strasse+köln"));
}
BENCHMARK(BM_SearchRunAloneAllFieldsSharpS)->Unit(benchmark::kMillisecond);

void BM_BatchChangeConditionAndChangeAlone(benchmark::State &state)
{
    // "dass es u.a. den Text enhält" on the street, "Füge am Ende folgenden Text hinzu".
    for (auto _ : state) {
        int results = 0;
        for (const TAdresse *a : Session().AdrList) {
            TSuperInput in;
            in.V = in.S = SuperSourceText(QStringLiteral("STRASSE"), GetAdrFieldValue(QStringLiteral("STRASSE"), a));
            in.T = QStringLiteral("straße 1");
            in.R = QStringLiteral(" a");
            if (!SuperConditionMet(TSuperCondition::Contains, in.V, in.T, 1))
                continue;
            results += SuperChangeResult(TSuperChange::AddEnd, in).has_value();
        }
        state.counters["changed"] = results;
    }
}
BENCHMARK(BM_BatchChangeConditionAndChangeAlone)->Unit(benchmark::kMillisecond);

void BM_BatchChangeRunWithoutQuestions(benchmark::State &state)
{
    // Every shown address gets a new value in an extra field, from Start to the end of the run.
    bool second = false;
    for (auto _ : state) {
        state.PauseTiming();
        Tf_SuperEdit dlg(window.get());
        const auto choose = [](QComboBox *Box, int Index) {
            Box->setCurrentIndex(Index);
            emit Box->activated(Index);
        };
        choose(dlg.cbField, dlg.cbField->findData(QStringLiteral("FELD1")));
        choose(dlg.cbConditioQuestion, 0);
        choose(dlg.cbResult, int(TSuperChange::Replace));
        dlg.edRes->setText(second ? QStringLiteral("B") : QStringLiteral("A"));
        second = !second;
        dlg.cbDontAsk->setChecked(true);
        state.ResumeTiming();
        dlg.bnStartStopClick();
        while (dlg.Running())
            QApplication::processEvents();
        state.counters["shown"] = Session().ViewList.Count();
    }
}
BENCHMARK(BM_BatchChangeRunWithoutQuestions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    addressCount = benchsupport::TakeAddressCount(argc, argv, addressCount);
    benchsupport::TBenchProgram program(argc, argv);
    makeAddresses();
    window = benchsupport::ShowBenchMainWindow(program, mrOk);
    SetViewBoxItems({QStringLiteral("Kunden")}, 0);
    cboAnsichtChange();
    const int rc = benchsupport::TBenchProgram::Run(argc, argv);
    window.reset();
    return rc;
}
