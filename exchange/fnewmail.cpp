/*
 * Composes a mail and hands it as a mail link to the mail program; nothing is sent from here.
 * Activate runs on showing and on each activation, refreshes the template list and offers the mail
 * fields of the current address. A template goes from its file through FormatThisStr into subject
 * and text, while the recipients can be typed or picked in Tf_SendTo. LastContent carries the name
 * of the template last used across rebuilds of the list, and Options().OptMailto carries state
 * from one compose window to the next. Closing passes through done(), which stores the settings.
 */
#include "fnewmail.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "fmailed.h"
#include "fsendto.h"
#include "handoff.h"
#include "mail_links.h"
#include "mail_templates.h"
#include "options.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using formparts::label;
using formparts::named;

namespace {

QToolButton *ToolButton(const char *Name, const QString &Text, const QString &Hint, QWidget *Parent)
{
    auto *b = named(new QToolButton(Parent), QString::fromUtf8(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setAutoRaise(true);
    return b;
}

QFrame *Separator(const char *Name, QWidget *Parent)
{
    auto *f = named(new QFrame(Parent), QString::fromUtf8(Name));
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// The address chosen in the main window, or nullptr when the index lies outside the list, for
// instance when no address is loaded. Callers have to expect nullptr.
const TAdresse *CurrentAdrOrNull()
{
    const int i = Session().CurrentAdrIndex;
    return i >= 0 && i < Session().AdrList.Count() ? Session().AdrList.Items(i) : nullptr;
}

// The entries of a recipient field: split at ",", trimmed of blanks and control characters.
QStringList RecipientEntries(const QString &Field)
{
    QStringList r;
    for (const QString &p : Field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString e = p.trimmed();
        // SkipEmptyParts drops only parts without any character. In "a, ,b" the middle part is a
        // blank that becomes empty by trimming, so it is dropped here and the result is "a" and
        // "b".
        if (!e.isEmpty())
            r << e;
    }
    return r;
}

} // namespace

// Builds the controls first, then size and place, then the connections, so that setting up the
// controls triggers none of the slots.
Tf_NewMail::Tf_NewMail(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_NewMail"));
    pnFuncMail = named(new QFrame(this), "pnFuncMail");
    bnSend = ToolButton("bnSend", QStringLiteral("&Senden"), QString(), pnFuncMail);
    bnCancelSend = ToolButton("bnCancelSend", QStringLiteral("&Abbruch"), QString(), pnFuncMail);
    bnAttach2 = ToolButton("bnAttach2", QStringLiteral("Anhang"), QStringLiteral("Ruft Dialog zum Anfügen von Datei-Anlagen auf."), pnFuncMail);
    bnHelp = ToolButton("bnHelp", QStringLiteral("Hilfe"), QString(), pnFuncMail);
    Sep1 = Separator("Sep1", pnFuncMail);
    Sep2 = Separator("Sep2", pnFuncMail);
    Sep3 = Separator("Sep3", pnFuncMail);
    sbVorlage = ToolButton("sbVorlage", QStringLiteral("Vorlage:  v"), QStringLiteral("Vorlagenverwaltung |"), pnFuncMail);
    Listbox1 = named(new QComboBox(pnFuncMail), "Listbox1");
    Listbox1->setMaxVisibleItems(20);
    Listbox1->setMinimumWidth(220);
    {
        auto *row = new QHBoxLayout(pnFuncMail);
        row->setContentsMargins(4, 2, 4, 2);
        row->addWidget(bnSend);
        row->addWidget(bnCancelSend);
        row->addWidget(Sep1);
        row->addWidget(bnAttach2);
        row->addWidget(Sep2);
        row->addWidget(bnHelp);
        row->addWidget(Sep3);
        row->addStretch(1);
        row->addWidget(sbVorlage);
        row->addWidget(Listbox1);
    }
    popVorlage = named(new QMenu(this), "popVorlage");
    Neuerstellen1 = named(popVorlage->addAction(QStringLiteral("&Neu erstellen...")), "Neuerstellen1");
    Bearbeiten1 = named(popVorlage->addAction(QStringLiteral("&Bearbeiten...")), "Bearbeiten1");
    popVorlage->addSeparator();
    Lschen1 = named(popVorlage->addAction(QStringLiteral("Löschen")), "Lschen1");

    const QString pickHint = QStringLiteral("E-Mail-Empfänger auswählen|");
    sbTo = ToolButton("sbTo", QStringLiteral("An:"), pickHint, this);
    sbCc = ToolButton("sbCc", QStringLiteral("Kopie:"), pickHint, this);
    sbbcc = ToolButton("sbbcc", QStringLiteral("Blindkopie:"), pickHint, this);
    edTo = named(new QComboBox(this), "edTo");
    edTo->setEditable(true);
    // Text typed by hand stays in the edit line and is not added to the list of the current
    // address when Enter is pressed.
    edTo->setInsertPolicy(QComboBox::NoInsert);
    edTo->setToolTip(QStringLiteral("Bei manueller Eingabe: Mehrere Adressaten durch Kommata trennen! |"));
    edCC = named(new QLineEdit(this), "edCC");
    edbcc = named(new QLineEdit(this), "edbcc");
    edSubject = named(new QLineEdit(this), "edSubject");
    mNote = named(new QPlainTextEdit(this), "mNote");
    mNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbAtt = label(QStringLiteral("lbAtt"), QStringLiteral("An&häge:"), this);
    lbAttach = named(new QListWidget(this), "lbAttach");
    lbAttach->setToolTip(QStringLiteral("Zum entfernen rechte Maustaste hier klicken."));
    // Without this policy the list would not emit customContextMenuRequested, and the menu for
    // removing a file would not open.
    lbAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    lbAttach->setMaximumHeight(80);
    lbAtt->setBuddy(lbAttach);
    PopAtt = named(new QMenu(this), "PopAtt");
    Dateientfernen1 = named(PopAtt->addAction(QStringLiteral("Datei entfernen")), "Dateientfernen1");
    cb_MAPI_Dialog = named(new QCheckBox(QStringLiteral("Daten an den Eingabe-Dialog des Standard-E-Mail-Programms weitergeben"), this),
                           "cb_MAPI_Dialog");
    cbStartMailProg = named(new QCheckBox(QStringLiteral("Nach Ablage der e-Mail im Postausgangsfach das Mailprogramm starten"), this),
                            "cbStartMailProg");

    auto *grid = new QGridLayout;
    grid->addWidget(sbTo, 0, 0);
    grid->addWidget(edTo, 0, 1);
    grid->addWidget(sbCc, 1, 0);
    grid->addWidget(edCC, 1, 1);
    grid->addWidget(sbbcc, 2, 0);
    grid->addWidget(edbcc, 2, 1);
    auto *subjectLabel = label(QStringLiteral("lbSubject"), QStringLiteral("&Betreff:"), this);
    subjectLabel->setBuddy(edSubject);
    grid->addWidget(subjectLabel, 3, 0);
    grid->addWidget(edSubject, 3, 1);
    auto *textLabel = label(QStringLiteral("lbText"), QStringLiteral("&Text:"), this);
    textLabel->setBuddy(mNote);
    grid->addWidget(textLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(mNote, 4, 1);
    grid->addWidget(lbAtt, 5, 0, Qt::AlignTop);
    grid->addWidget(lbAttach, 5, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 6);
    col->addWidget(pnFuncMail);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 0);
    body->addLayout(grid);
    body->addWidget(cbStartMailProg);
    body->addWidget(cb_MAPI_Dialog);
    col->addLayout(body);

    // Creation.
    WinMan.InitRescale(this);
    if (Options().OptMailto) {
        // Only the first compose window of a run (or one after the options switched links off)
        // offers attachments.
        bnAttach2->hide();
        Sep2->hide();
    }
    // The size is set before the stored place is loaded, so it holds for the first time and also
    // serves the centring below.
    resize(640, 480);
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, QStringLiteral("Mail-Edit"), false)) {
        // Centres the window: on a free area of 1920 x 1080 the middle is (959, 539), that of a
        // 640 x 480 window is (319, 239), so it moves to (640, 300).
        if (QScreen *s = QApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    // Checked and disabled, so the user cannot clear it; done() still stores its state.
    cb_MAPI_Dialog->setChecked(true);
    cb_MAPI_Dialog->setEnabled(false);
    // Has to come after the test above. Set earlier, it would hide the attachment button in the
    // first window too.
    Options().OptMailto = true;
    setWindowTitle(QStringLiteral("Neue e-Mail erstellen (Mailto)"));
    // The attachment list starts empty, so this hides it together with its caption.
    LayoutAttachments();

    connect(bnSend, &QToolButton::clicked, this, &Tf_NewMail::bnSendClick);
    connect(bnCancelSend, &QToolButton::clicked, this, [this] { done(mrCancel); });
    connect(bnHelp, &QToolButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Neue_Mail.htm")); });
    // The two entries that need a chosen template are enabled or disabled each time the menu
    // opens, so no other place has to keep them up to date.
    connect(sbVorlage, &QToolButton::clicked, this, [this] {
        Bearbeiten1->setEnabled(Listbox1->currentIndex() >= 0);
        Lschen1->setEnabled(Listbox1->currentIndex() >= 0);
        popVorlage->popup(sbVorlage->mapToGlobal(QPoint(0, sbVorlage->height() + 1)));
    });
    // activated comes only from a choice of the user, not from setCurrentIndex. That is why
    // FillTemplateList can select an entry again on every activation without overwriting the text
    // being written.
    connect(Listbox1, &QComboBox::activated, this, &Tf_NewMail::ApplyTemplate);
    connect(Neuerstellen1, &QAction::triggered, this, &Tf_NewMail::NewTemplate);
    connect(Bearbeiten1, &QAction::triggered, this, &Tf_NewMail::EditTemplate);
    connect(Lschen1, &QAction::triggered, this, &Tf_NewMail::DeleteTemplate);
    // All three buttons open the same dialog, which always handles the three recipient fields
    // together.
    for (QToolButton *b : {sbTo, sbCc, sbbcc})
        connect(b, &QToolButton::clicked, this, &Tf_NewMail::PickRecipients);
    // A cancelled file dialog returns an empty list, which adds nothing.
    connect(bnAttach2, &QToolButton::clicked, this, [this] {
        AddAttachments(QFileDialog::getOpenFileNames(this, QStringLiteral("Anlagen zur Mail hinzufügen..."), GetSpecialFolderPath(5),
                                                     QStringLiteral("*.* (Alle Dateien) (*);;*.doc (Dokumente) (*.doc);;*.pdf (PDF-Dateien) (*.pdf)")));
    });
    // The position is relative to the viewport of the list, not to its frame, so it is mapped from
    // there.
    connect(lbAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopAtt->popup(lbAttach->viewport()->mapToGlobal(p));
    });
    connect(Dateientfernen1, &QAction::triggered, this, [this] {
        if (lbAttach->currentRow() >= 0) {
            // takeItem removes the entry from the list and passes its ownership on, so it has to
            // be deleted here. The file itself is not touched.
            delete lbAttach->takeItem(lbAttach->currentRow());
            LayoutAttachments();
        }
    });
}

Tf_NewMail::~Tf_NewMail()
{
    WinMan.RemoveFrm(this);
}

// Showing and activation both lead to Activate, which may therefore run twice while the window
// opens; m_toFilled makes the second run harmless for the recipient.
void Tf_NewMail::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    Activate();
}

// The event also comes when the window loses the activation, hence the test of isActiveWindow().
// Returning from one of its own dialogs counts as an activation as well.
void Tf_NewMail::changeEvent(QEvent *E)
{
    QDialog::changeEvent(E);
    if (E->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

// Offers no entry, one or two, depending on which of the two mail fields of the current address
// are filled. With OptMailWithNames an entry has the form "Name <mail>", otherwise it is the bare
// mail field.
void Tf_NewMail::Activate()
{
    FillTemplateList();
    const TAdresse *A = CurrentAdrOrNull();
    QStringList entries;
    if (A)
        for (const QString &m : {A->eMail.value(), A->eMail2.value()})
            if (!m.isEmpty())
                entries << (Options().OptMailWithNames ? MailDisplayName(A) + QStringLiteral(" <") + m + QLatin1Char('>') : m);
    // The list follows the address on every activation; the text only on the first one, so that
    // recipients picked or typed meanwhile are kept.
    const QString typed = edTo->currentText();
    // Clearing and refilling changes the edit line too, as Qt selects the first item added to an
    // empty box. The typed text therefore had to be saved before this.
    edTo->clear();
    edTo->addItems(entries);
    if (!m_toFilled) {
        // Set even if there is nothing to offer, so an address that becomes current later no
        // longer changes the recipient by itself.
        m_toFilled = true;
        if (!entries.isEmpty()) {
            // The first entry is the fallback. UseMail, when set, picks the first entry that
            // contains it: if only the second one does, pick becomes 1. Searching inside the entry
            // makes it work with and without names.
            int pick = 0;
            for (int i = 0; i < entries.size(); ++i)
                if (!UseMail.isEmpty() && entries[i].contains(UseMail)) {
                    pick = i;
                    break;
                }
            edTo->setCurrentIndex(pick);
        } else {
            edTo->setCurrentIndex(-1);
            edTo->setEditText(QString());
        }
        edSubject->setFocus();
    } else {
        // The order matters: setting the index to -1 empties the edit line, so the typed text is
        // put back afterwards.
        edTo->setCurrentIndex(-1);
        edTo->setEditText(typed);
    }
}

// Reads the templates anew, so changes in the folder show up on the next activation. An entry
// shows the template's name and carries its file name as data, which is what the other methods use
// to find the file.
void Tf_NewMail::FillTemplateList()
{
    Listbox1->clear();
    // by name (user-named): the mail templates in the data folder the user set (by default in his Documents)
    for (const TMailTemplate &t : ListMailTemplates(DataDir))
        Listbox1->addItem(t.Name, t.FileName);
    // Clearing the list lost the selection, so it is found again by name, ignoring case. With two
    // templates of the same name the first one is selected; without a match none is.
    int sel = -1;
    if (!LastContent.isEmpty())
        for (int i = 0; i < Listbox1->count(); ++i)
            if (Listbox1->itemText(i).compare(LastContent, Qt::CaseInsensitive) == 0) {
                sel = i;
                break;
            }
    Listbox1->setCurrentIndex(sel);
}

// Replaces subject and text by those of the template, read from its file at this moment. An index
// outside the list changes nothing.
void Tf_NewMail::ApplyTemplate(int Index)
{
    if (Index < 0 || Index >= Listbox1->count())
        return;
    // by name (user-named): as above
    const TMailTemplate t = ReadMailTemplate(DataDir, Listbox1->itemData(Index).toString());
    // Has to be set before FormatThisStr, which takes the subject from this field and writes the
    // filled one back.
    edSubject->setText(t.Subject);
    QString text = t.Text;
    FormatThisStr(text);
    mNote->setPlainText(text);
    // Remembered by name, so that the next FillTemplateList selects this template again.
    LastContent = Listbox1->itemText(Index);
    mNote->setFocus();
}

// Fills the template fields in S and, as a side effect, those in the subject field. The recipients
// entered so far take part in choosing the address, so picking them before the template can change
// the result.
void Tf_NewMail::FormatThisStr(QString &S)
{
    const QString recipient = FirstMailRecipient(edTo->currentText(), edCC->text(), edbcc->text());
    const TAdresse *A = MailTemplateAdr(CurrentAdrOrNull(), Session().AdrList, recipient);
    QString subject = edSubject->text();
    // S and subject are both changed in place, with the same address and today's date.
    FillMailTemplate(S, &subject, A, QDate::currentDate());
    edSubject->setText(subject);
}

// The window closes with mrOk only when a mail program took the link over. That says nothing about
// whether the mail is sent there.
void Tf_NewMail::bnSendClick()
{
    // One filled field of the three is enough, so a mail with only a blind copy is allowed. The
    // form of the entries is not checked.
    if (edTo->currentText().isEmpty() && edCC->text().isEmpty() && edbcc->text().isEmpty()) {
        ShowMsg(QStringLiteral("Bitte geben Sie einen E-Mail-Empfänger an!"));
        return;
    }
    // The values are assigned by position, so their order must match the members of TComposeMail.
    // The attachments start empty and are added below.
    TComposeMail m{edTo->currentText(), edCC->text(), edbcc->text(), edSubject->text(), mNote->toPlainText(), {}};
    for (int i = 0; i < lbAttach->count(); ++i)
        m.Attachments << lbAttach->item(i)->text();
    const QString link = ComposeMailLink(m);
    // by name (user-named): the mail program the user set in his own settings (else the desktop's), given the mail
    //   address
    if (HandOverMailLink(link, Options().OptMailProgName) == HandOverNotFound) {
        // The window stays open after this message, so the text written so far is not lost.
        ShowMsg(ComposeMailtoFailedText(link));
        return;
    }
    done(mrOk);
}

// Saves under a new file name, so existing templates are not overwritten. The mail being written
// keeps its subject and text, since selecting the new entry by code does not apply it.
void Tf_NewMail::NewTemplate()
{
    QPointer<Tf_MailEdit> ed = new Tf_MailEdit(this);
    ed->setWindowTitle(QStringLiteral("Neue Mailvorlage erstellen..."));
    const int rc = ed->exec();
    // The editor is a child of this window. If it is gone after exec(), this window may be gone as
    // well, so no member is touched any more.
    if (!ed)
        return;
    if (rc == mrOk) {
        // by name (user-named): the mail templates in the data folder the user set (by default in his Documents)
        TMailTemplate t{NextMailTemplateFileName(DataDir), ed->edVorlage->text(), ed->edSubject->text(), ed->mNote->toPlainText()};
        // by name (user-named): as above
        if (!WriteMailTemplate(DataDir, t)) {
            ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Die Vorlage konnte nicht gespeichert werden:<cr><cr><tx1>"),
                                          {QDir(DataDir).filePath(t.FileName)}));
        } else {
            // The entry is added directly instead of reading the folder again, so it stands at the
            // end until the next FillTemplateList.
            Listbox1->addItem(t.Name, t.FileName);
            Listbox1->setCurrentIndex(Listbox1->count() - 1);
            LastContent = t.Name;
        }
    }
    // Closing only hides the editor, so it is deleted here, after its fields were read.
    delete ed.data();
}

// Loads the chosen template from its file and writes it back after OK. As in NewTemplate, the mail
// being written is left alone.
void Tf_NewMail::EditTemplate()
{
    const int i = Listbox1->currentIndex();
    if (i < 0)
        return;
    // by name (user-named): as above
    TMailTemplate t = ReadMailTemplate(DataDir, Listbox1->itemData(i).toString());
    QPointer<Tf_MailEdit> ed = new Tf_MailEdit(this);
    ed->setWindowTitle(QStringLiteral("Mailvorlage bearbeiten..."));
    ed->edVorlage->setText(t.Name);
    ed->edSubject->setText(t.Subject);
    ed->mNote->setPlainText(t.Text);
    // The activation around this dialog can rebuild the list, so the index i is not used after it;
    // t holds what is needed.
    const int rc = ed->exec();
    if (!ed)
        return;
    if (rc == mrOk) {
        // Only these three members change. The file name in t stays, so renaming a template does
        // not rename its file.
        t.Name = ed->edVorlage->text();
        t.Subject = ed->edSubject->text();
        t.Text = ed->mNote->toPlainText();
        // by name (user-named): as above
        if (!WriteMailTemplate(DataDir, t))
            ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Die Vorlage konnte nicht gespeichert werden:<cr><cr><tx1>"),
                                          {QDir(DataDir).filePath(t.FileName)}));
        else
            LastContent = t.Name;
        // Done after a failed write as well, so the list shows what is really in the folder. With
        // the new name in LastContent a renamed template stays selected.
        FillTemplateList();
    }
    delete ed.data();
}

void Tf_NewMail::DeleteTemplate()
{
    const int i = Listbox1->currentIndex();
    if (i < 0)
        return;
    // The full path is shown in the question, so that templates with the same name can be told
    // apart.
    const QString path = QDir(DataDir).filePath(Listbox1->itemData(i).toString());
    const QString text = QStringLiteral("Wollen Sie die aktuelle Vorlage \n\n") + Listbox1->itemText(i) + QStringLiteral("\n\n( ") + path +
                         QStringLiteral(" )\n\nwirklich löschen?");
    // Only a clear "Ja" deletes; a closed question keeps the template.
    if (MsgBox(nullptr, text, QStringLiteral("Löschen bestätigen"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // by name (user-named): a mail template in the data folder the user set (by default in his Documents), removed
    //   after his confirmation
    if (!QFile::remove(path) && QFile::exists(path)) {
        // Reached only if the file is still there. A file that had already vanished counts as
        // deleted, and its entry is removed below.
        ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Die Vorlage<cr><cr><tx1><cr><cr>konnte nicht gelöscht werden."), {path}));
        return;
    }
    Listbox1->removeItem(i);
    // After the removal Qt would make a neighbouring entry current, which could be mistaken for
    // the template in use; so none is selected.
    Listbox1->setCurrentIndex(-1);
}

// Passes the three fields to the dialog as lists and takes them back only on mrOk; after a cancel
// the fields stay as typed.
void Tf_NewMail::PickRecipients()
{
    QPointer<Tf_SendTo> dlg = new Tf_SendTo(this);
    dlg->SetTargets(RecipientEntries(edTo->currentText()), RecipientEntries(edCC->text()), RecipientEntries(edbcc->text()));
    const int rc = dlg->exec();
    // As with the template editor, a dialog that is gone may mean that this window is gone too.
    if (!dlg)
        return;
    if (rc == mrOk) {
        QStringList to, cc, bcc;
        dlg->Targets(to, cc, bcc);
        // The fields are replaced as a whole, joined in the form that RecipientEntries splits
        // again: "a,b" comes back as "a, b" if nothing was changed.
        edTo->setEditText(to.join(QStringLiteral(", ")));
        edCC->setText(cc.join(QStringLiteral(", ")));
        edbcc->setText(bcc.join(QStringLiteral(", ")));
    }
    delete dlg.data();
}

// Paths are added without a check for duplicates or for existence. bnSendClick later reads them
// from this list, which is their only store.
void Tf_NewMail::AddAttachments(const QStringList &Paths)
{
    lbAttach->addItems(Paths);
    LayoutAttachments();
}

// Has to be called after each change of the list, so that list and caption are visible only while
// there are attachments.
void Tf_NewMail::LayoutAttachments()
{
    const bool any = lbAttach->count() > 0;
    lbAttach->setVisible(any);
    lbAtt->setVisible(any);
}

// Escape is taken before QDialog sees it, so that the window ends with mrCancel.
void Tf_NewMail::keyPressEvent(QKeyEvent *E)
{
    if (E->key() == Qt::Key_Escape) {
        // The drop-down fields close their own lists with Escape.
        if (edTo->hasFocus() || (edTo->lineEdit() && edTo->lineEdit()->hasFocus()) || Listbox1->hasFocus()) {
            E->ignore();
            return;
        }
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(E);
}

// Sending, "Abbruch", Escape and the window's close button all end here, so the settings are
// stored whatever the result.
void Tf_NewMail::done(int r)
{
    IniWriteBool(QStringLiteral("Mail"), QStringLiteral("Startprog"), cbStartMailProg->isChecked());
    IniWriteBool(QStringLiteral("Mail"), QStringLiteral("UseDialog"), cb_MAPI_Dialog->isChecked());
    // by name (private): the settings file
    SaveWindowPos(this, IniFileName, QStringLiteral("Mail-Edit"));
    // Comes last because it hides the window; the place is saved while the window is still shown.
    QDialog::done(r);
}
