#include "adr_check.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_session.h"
#include "frame_table.h"
#include "frm_adrwork.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

QString IncompleteAddressText(const QString &MissingLabels)
{
    return QStringLiteral("Anschrift ist nicht vollständig erfaßt!") + QStringLiteral("\n\n") + QStringLiteral("Feld \"") +
           MissingLabels + QStringLiteral("\" fehlt.") + QStringLiteral("\n\n") + QStringLiteral("Trotzdem so aufnehmen?");
}

bool IsValidEmail(const QString &Address)
{
    const QString a = Address.trimmed();
    if (a.isEmpty())
        return true;
    const qsizetype at = a.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    if (a.contains(QLatin1Char(' ')))
        return false;
    return a.indexOf(QLatin1Char('.'), at) >= 0;
}

QString CleanInfoControlChars(const QString &Text)
{
    QString r = Text;
    for (QChar &c : r) {
        const ushort u = c.unicode();
        if (u < 32 && u != 9 && u != 10 && u != 13)
            c = QLatin1Char(' ');
    }
    return r;
}

namespace {

void informationBox(const QString &Text)
{
    MsgBox(nullptr, Text, QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION);
}

bool askYesNo(const QString &Text)
{
    QApplication::beep();
    return MsgDlg(Text, mtInformation, mbYesNo, 0) == mrYes;
}

// The entry is accepted: the window closes with the accept mark, and a new address's category is
// remembered for the next one. Sender decides whether the command saves the file at once.
void acceptEntry(TfrmAdrWork *f, QObject *Sender)
{
    f->Tag = -1;
    if (f->windowTitle() != QLatin1String("Adresse bearbeiten") && f->cboKategorie->currentIndex() >= 0) {
        const int idx = f->cboKategorie->findText(f->txtKategorie->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        f->cboKategorie->setCurrentIndex(idx);
        RememberNewAdrCategory(idx >= 0 ? f->txtKategorie->text() : QString(), idx);
        f->cboKategorie->setEditText(f->txtKategorie->text());
    }
    f->SaveImmediately = Sender && Sender == f->bnOKSave;
    f->CloseAccepted();
}

} // namespace

bool CheckAndSaveAddress(QObject *Sender)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return false;
    // A refusal keeps the changed state, so closing right after it still asks before the
    // entries are dropped.
    const bool wasChanged = f->AdrEditChanged;
    f->AdrEditChanged = false;
    f->DontClose = false;
    auto refuse = [&] {
        f->AdrEditChanged = wasChanged;
        return false;
    };

    if (f->txtKategorie->text().isEmpty()) {
        informationBox(MissingCategoryText);
        return refuse();
    }

    if (f->NavigatorBtn == TNone && Options().OptCheckFullAdress) {
        const std::pair<QString, QString> checks[] = {
            {QStringLiteral("Name"), f->txtName->text()},       {QStringLiteral("Strasse"), f->txtStrasse->text()},
            {QStringLiteral("PLZ"), f->txtPLZ->text()},         {QStringLiteral("Ort"), f->txtOrt->currentText()},
            {QStringLiteral("Anrede"), f->cboAnredeKopf->currentText()},
            {QStringLiteral("Anrede Text"), f->cboAnrede->currentText()},
        };
        QStringList missing;
        for (const auto &[label, text] : checks)
            if (text.isEmpty())
                missing << label;
        if (!missing.isEmpty() && !askYesNo(IncompleteAddressText(missing.join(QStringLiteral(", "))))) {
            f->DontClose = true;
            return refuse();
        }
    }

    if (Options().OptCheckDoublette) {
        // The current record is left out: the one being edited, or for a new address the one
        // shown in the main window. Without a current record nothing is left out.
        int ownId = 0;
        bool haveOwn = false;
        if (Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count()) {
            ownId = Session().AdrList.Items(Session().CurrentAdrIndex)->ID;
            haveOwn = true;
        }
        const QString name = f->txtName->text(), vorname = f->txtVorname->text(), zusatz = f->txtZusatz->text(),
                      plz = f->txtPLZ->text();
        for (const TAdresse *a : Session().AdrList) {
            if (a->Deleted != 0 || a->Name == QLatin1String("XXX"))
                continue;
            if (a->Name == name && a->Vorname == vorname && a->Zusatz == zusatz && a->Plz == plz &&
                !(haveOwn && a->ID == ownId)) {
                if (!askYesNo(SimilarAddressText))
                    return refuse();
            }
        }
    }

    if (!IsValidEmail(f->txteMail->currentText()) || !IsValidEmail(f->txteMail2->currentText())) {
        informationBox(InvalidEmailText);
        return refuse();
    }

    acceptEntry(f, Sender);
    return true;
}

bool TakeOverTypedAddress()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f || !f->isVisible())
        return false;
    // A table cell changed since the last tick of the window's timer counts as well.
    const bool tableChanged = f->F_AdrSimpleTable1->isChanged || f->F_AdrSimpleTable2->isChanged || f->F_AdrSimpleTable3->isChanged;
    if (!f->AdrEditChanged && !tableChanged)
        return false;
    f->AdrEditChanged = false;
    f->DontClose = false;
    // No move to another address and no jump to a link afterwards: the program ends.
    f->NavigatorBtn = TNone;
    f->JumpToLink = -1;
    acceptEntry(f, f->bnOk);
    return true;
}
