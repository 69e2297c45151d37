// Filling the address window from a record by the names of its controls.
#include "adr_dataunit.h"
#include "adr_record.h"
#include "frame_table.h"
#include "frm_adrwork.h"
#include "tw_tools.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

// Copies one address record into the address window, matching record fields to controls by field
// name; a field without a control is skipped. CheckParts only adds checks, so marks of a
// previously shown address stay unless ClearAdrForm ran first.
void FillAdrWorkFromRecord(const TAdresse *Adr)
{
    TfrmAdrWork *f = frmAdrWork;
    if (!f || !Adr)
        return;
    for (int i = 0; i < FieldList.Count(); ++i) {
        const QString id = FieldList.Strings(i);
        QWidget *w = f->FieldControl(id);
        if (!w)
            continue;
        const QString value = GetAdrFieldValue(id, Adr);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(value);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            SetComboText(c, value);
        else if (auto *l = qobject_cast<TAdrCheckListBox *>(w))
            l->CheckParts(value);
    }
    // The record keeps the memo on one line with SepItems between its lines; the replacement works
    // on a copy, so the record stays unchanged.
    f->txtInfo->setPlainText(QString(Adr->Info).replace(SepItems, QLatin1Char('\n')));

    QStringList cats = AdrWorkHooks().CategoryChoices ? AdrWorkHooks().CategoryChoices() : QStringList();
    // The first category is "*.* Alle", which is no category an address can have.
    if (!cats.isEmpty())
        cats.removeFirst();
    f->cboKategorie->clear();
    f->cboKategorie->addItems(cats);
    f->cboKategorie->setCurrentIndex(f->cboKategorie->count() > 0 ? 0 : -1);

    TF_SimpleTable *frames[] = {f->F_AdrSimpleTable1, f->F_AdrSimpleTable2, f->F_AdrSimpleTable3};
    const QString data[] = {Adr->Tabelle1, Adr->Tabelle2, Adr->Tabelle3};
    for (int k = 0; k < 3; ++k) {
        // Part 2 of a table definition goes to the table frame, part 1 becomes the tab caption.
        // With only two definitions the third table gets an empty one and its tab keeps its
        // caption.
        const QString def = k < TableDefList.Count() ? TableDefList.Strings(k) : QString();
        frames[k]->FillTableList(GetSepField(SepFields, def, 2), data[k]);
        if (k < TableDefList.Count())
            f->PCTabelle->setTabText(k, GetSepField(SepFields, def, 1));
    }
}
