/*
 * Helps with typing in the address window: it suggests salutations, mail addresses and towns,
 * completes mail domains, and inserts dates, phone prefixes and clipboard data.
 * InputAidsFieldEnter, InputAidsFieldExit and InputAidsKey pick the helper by the field concerned.
 * The helpers gather the field contents, let functions such as SalutationChoices or PhoneFieldKey
 * compute the result and write it back to the widgets. InputAidsSetup must have built a window's
 * menus before the commands registered by InstallInputAidCommands can find them by object name.
 */
#include "adr_inputaids.h"

#include "adr_session.h"
#include "editaids.h"
#include "frm_adrwork.h"
#include "options.h"
#include "tw_library.h"
#include "tw_msgdlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>

// Typing state of the e-mail fields: False after Delete or Backspace, so deleting does not bring
// the completion back.
static bool MailCompletionArmed = true;

// Translates Ctrl plus a letter into the classic control character, which is the letter's place in
// the alphabet: D is 4, T is 20. The null character means that the key is none of the five handled
// here, and InputAidsKey then leaves it alone.
QChar ControlKeyChar(int Key, bool Ctrl)
{
    if (!Ctrl)
        return QChar();
    switch (Key) {
    case Qt::Key_D:
        return QChar(4);
    case Qt::Key_T:
        return QChar(20);
    case Qt::Key_N:
        return QChar(14);
    case Qt::Key_F:
        return QChar(6);
    case Qt::Key_I:
        return QChar(9);
    default:
        return QChar();
    }
}

namespace {
// A null widget reads as empty text, so the lookup by name below needs no check of its own.
QString textOf(const QWidget *W)
{
    return W ? FieldControlText(W) : QString();
}

QString textOf(const TfrmAdrWork *Window, const char *Name)
{
    return textOf(Window->Control(QLatin1String(Name)));
}

// Null and widgets of other kinds are passed over silently, because both casts then give null.
void setFieldText(QWidget *W, const QString &Text)
{
    if (auto *e = qobject_cast<QLineEdit *>(W))
        e->setText(Text);
    else if (auto *c = qobject_cast<QComboBox *>(W))
        SetComboText(c, Text);
}

// Lets combo boxes and plain fields share the caret and selection code. A combo box that is not
// editable has no line edit, so callers must expect null here as well.
QLineEdit *lineEditOf(QWidget *W)
{
    if (auto *e = qobject_cast<QLineEdit *>(W))
        return e;
    if (auto *c = qobject_cast<QComboBox *>(W))
        return c->lineEdit();
    return nullptr;
}

// Puts the caret at Caret with the text from SelStart to SelStart + SelLength selected; the
// caret stands at the start of a selection, so typing on replaces it.
void applyState(QLineEdit *E, const TTextEditState &S)
{
    // Setting the text moves the caret and discards the undo history, so it is skipped when
    // nothing differs.
    if (E->text() != S.Text)
        E->setText(S.Text);
    if (S.SelLength > 0) {
        // The caret goes to the end of the range and then selects backwards, which leaves it at
        // SelStart. For SelStart 5 and SelLength 3 it moves to 8 and back to 5.
        E->setCursorPosition(S.SelStart + S.SelLength);
        E->cursorBackward(true, S.SelLength);
    } else {
        E->setCursorPosition(S.Caret);
    }
}

// Counterpart of applyState. With a selection, Caret may be at either end of it, depending on the
// direction in which it was made.
TTextEditState stateOf(const QLineEdit *E)
{
    TTextEditState s;
    s.Text = E->text();
    s.Caret = E->cursorPosition();
    if (E->hasSelectedText()) {
        s.SelStart = E->selectionStart();
        s.SelLength = int(E->selectedText().size());
    } else {
        s.SelStart = s.Caret;
    }
    return s;
}

// Recognises the phone fields by object name; null and all other widgets give pfNone.
TPhoneField phoneFieldOf(const QWidget *W)
{
    const QString n = W ? W->objectName() : QString();
    if (n == QLatin1String("txtTelefon1"))
        return pfTelefon1;
    if (n == QLatin1String("txtTelefon2"))
        return pfTelefon2;
    if (n == QLatin1String("txtFax"))
        return pfFax;
    if (n == QLatin1String("txtFax2"))
        return pfFax2;
    return pfNone;
}

// The order has to match the values of TPhoneField, since AdrPhoneKeyPress uses those values as
// indexes into the array it fills from these names.
const char *const PhoneFieldNames[4] = {"txtTelefon1", "txtTelefon2", "txtFax", "txtFax2"};
} // namespace

// ---------------------------------------------------------------- salutations
void SuggestAnrede(TfrmAdrWork *Window, const QString &Vorname)
{
    if (!Window)
        return;
    // No suggestion leaves the present head as it is. A suggestion replaces it even if it is
    // filled, so callers that must keep a chosen head have to test for that beforehand.
    const std::optional<QString> head = SuggestedAnredeKopf(Session().AdrList, Vorname, Window->txtName->text());
    if (head)
        SetComboText(Window->cboAnredeKopf, *head);
}

// Asks the stored addresses first, through SuggestAnrede; only if the head is still empty
// afterwards does AnredeFromVorname decide from the first name alone.
void AnredeFromVornameCommand(TfrmAdrWork *Window)
{
    const QString vorname = Window->txtVorname->text();
    SuggestAnrede(Window, vorname);
    if (Window->cboAnredeKopf->currentText().isEmpty())
        SetComboText(Window->cboAnredeKopf, AnredeFromVorname(vorname));
}

// Rebuilds the list of salutations from the present contents of the window. The typed text is read
// into the input before the list is cleared, because clearing would wipe it as well.
void FillSalutations(TfrmAdrWork *Window)
{
    QComboBox *c = Window->cboAnrede;
    TSalutationInput in;
    in.Titel = textOf(Window, "txtTitel");
    in.Kategorie = Window->txtKategorie->text();
    in.Vorname = Window->txtVorname->text();
    in.Name = Window->txtName->text();
    in.Name2 = textOf(Window, "txtName2");
    in.Name3 = textOf(Window, "txtName3");
    in.Zusatz = Window->txtZusatz->text();
    in.AnredeKopf = Window->cboAnredeKopf->currentText();
    in.Anrede = c->currentText();
    in.Templates = Window->AnredeTextList.ToStringList();
    const TSalutationChoices choices = SalutationChoices(in);
    {
        // The combo box emits no signals while it is refilled, so its passing empty state is not
        // taken for an edit. The typed text is put back before the block ends.
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(choices.Items);
        c->setCurrentIndex(-1);
        c->setEditText(in.Anrede);
    }
    // This selection happens outside the block, so the combo box does announce it. The whole text
    // is then selected, so that typing replaces the proposal.
    if (choices.Selected >= 0) {
        c->setCurrentIndex(choices.Selected);
        if (c->lineEdit())
            c->lineEdit()->selectAll();
        // Passes on the field that was altered, as the date keys and the internet menu do after
        // their changes.
        Window->txtKategorieChange(c);
    }
}

// ---------------------------------------------------------------- e-mail
void FillMailSuggestions(TfrmAdrWork *Window)
{
    const QStringList items = MailSuggestions(Window->txtVorname->text(), Window->txtName->text(), Options().OptMailLowercase);
    for (QComboBox *c : {Window->txteMail, Window->txteMail2}) {
        const QSignalBlocker block(c);
        // Saved for each combo box separately, since both receive the same suggestions but keep
        // their own text.
        const QString text = c->currentText();
        c->clear();
        c->addItems(items);
        c->setCurrentIndex(-1);
        c->setEditText(text);
    }
}

void CompleteEmailDomain(QComboBox *Combo)
{
    QLineEdit *e = Combo ? Combo->lineEdit() : nullptr;
    if (!e)
        return;
    // The armed flag comes from the last key InputAidsKey saw in a mail field; after Delete or
    // Backspace it is False. No result means that text and caret stay untouched.
    const std::optional<TTextEditState> done = CompleteMailDomain(e->text(), e->cursorPosition(), Session().MailDomainList, MailCompletionArmed);
    if (!done)
        return;
    // Keeps the combo box from reporting the completed text as a new edit, which could start the
    // completion again.
    const QSignalBlocker block(Combo);
    applyState(e, *done);
}

// ---------------------------------------------------------------- town
void FillTownFromPostcode(TfrmAdrWork *Window)
{
    const QString plz = Window->txtPLZ->text();
    QComboBox *ort = Window->txtOrt;
    // A town already entered is not replaced, and without a postcode there is nothing to look up.
    if (plz.isEmpty() || !ort->currentText().isEmpty())
        return;
    const QStringList towns = TownsForPostcode(textOf(Window, "txtLand"), plz, ProgramPostcodeLists(), Session().ViewList, Session().AdrList);
    {
        const QSignalBlocker block(ort);
        // The old entries go even when the search found nothing, so that towns of an earlier
        // postcode are not offered for the new one.
        ort->clear();
        ort->setEditText(QString());
    }
    if (towns.isEmpty())
        return;
    ort->addItems(towns);
    // The first town is entered at once; if the postcode has several, the others can be chosen
    // from the list.
    ort->setCurrentIndex(0);
}

// ---------------------------------------------------------------- phone keys
bool AdrPhoneKeyPress(TfrmAdrWork *Window, QWidget *Focus, QChar Key)
{
    const TPhoneField focus = phoneFieldOf(Focus);
    if (focus == pfNone)
        return false;
    QLineEdit *fields[4];
    QString texts[4];
    // All four fields must be there, because the key is judged from the texts of all of them and
    // the result may go to a field other than the focused one.
    for (int i = 0; i < 4; ++i) {
        fields[i] = Window->Control<QLineEdit>(QLatin1String(PhoneFieldNames[i]));
        if (!fields[i])
            return false;
        texts[i] = fields[i]->text();
    }
    const TPhoneKeyResult r = PhoneFieldKey(Key, focus, texts, fields[focus]->cursorPosition());
    // Target and Consumed are independent results: a key can count as handled without any field
    // being changed.
    if (r.Target != pfNone) {
        QLineEdit *target = fields[r.Target];
        target->setText(r.Value);
        target->setFocus();
        target->setCursorPosition(int(r.Value.size()));
    }
    return r.Consumed;
}

// ---------------------------------------------------------------- clipboard
void AdrFromClipboard(TfrmAdrWork *Window)
{
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // CR LF comes first in the pattern; otherwise the pair would be split twice and produce an
    // empty line in between.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        // A line is compared with all labels without stopping at a match, so it can fill more than
        // one control.
        for (const TLabelTarget &t : ClipboardLabels()) {
            if (const std::optional<QString> v = TakeLabelledValue(QLatin1String(t.Label), line))
                setFieldText(Window->Control(QLatin1String(t.Control)), *v);
            // The suggestion is repeated for every line, not just for the one with the first name,
            // so it uses the names as far as they have been read by then.
            if (qstrcmp(t.Control, "txtVorname") == 0)
                SuggestAnrede(Window, Window->txtVorname->text());
        }
    }
}

// ---------------------------------------------------------------- insertion
void InsertFieldText(QWidget *Control, const QString &Text)
{
    if (auto *m = qobject_cast<QPlainTextEdit *>(Control)) {
        QTextCursor c = m->textCursor();
        // The text goes in front of a selection instead of replacing it, and the caret ends up
        // before the inserted text.
        const int p = c.selectionStart();
        c.clearSelection();
        c.setPosition(p);
        c.insertText(Text);
        c.setPosition(p);
        m->setTextCursor(c);
        return;
    }
    QLineEdit *e = lineEditOf(Control);
    if (!e)
        return;
    TTextEditState s = stateOf(e);
    // The caret may stand at the end of the selection; moving it to the start gives the same
    // insertion point as in the multi-line case above.
    if (s.SelLength > 0)
        s.Caret = s.SelStart;
    applyState(e, InsertFieldTextAt(s, Text));
}

// True means that the key is used up, False that the caller may go on with it. Keys without a date
// or time text, a null control and unsupported widgets give False.
bool InsertDateTimeKey(QWidget *Control, QChar Key)
{
    const std::optional<QString> text = DateTimeKeyText(Key, QDateTime::currentDateTime());
    if (!text || !Control)
        return false;
    if (auto *grid = qobject_cast<QTableWidget *>(Control)) {
        // Without a current cell nothing is written, yet the key still counts as handled.
        if (grid->currentRow() < 0 || grid->currentColumn() < 0)
            return true;
        QTableWidgetItem *it = grid->item(grid->currentRow(), grid->currentColumn());
        // A cell that was never filled has no item; the new one belongs to the table after
        // setItem. The text then replaces the whole content of the cell.
        if (!it)
            grid->setItem(grid->currentRow(), grid->currentColumn(), it = new QTableWidgetItem);
        it->setText(*text);
        return true;
    }
    if (auto *m = qobject_cast<QPlainTextEdit *>(Control)) {
        QTextCursor c = m->textCursor();
        // A selection from the very beginning, such as the whole text, is not overwritten: the
        // date goes in front of it. A selection that starts later is replaced.
        if (c.selectionStart() == 0) {
            c.clearSelection();
            c.setPosition(0);
        }
        c.insertText(*text);
        m->setTextCursor(c);
        return true;
    }
    QLineEdit *e = lineEditOf(Control);
    if (!e)
        return false;
    applyState(e, ApplyDateTimeText(stateOf(e), *text, qobject_cast<QComboBox *>(Control) != nullptr));
    return true;
}

// ---------------------------------------------------------------- hooks of the window
void InputAidsFieldEnter(TfrmAdrWork *Window, QWidget *Field)
{
    if (Field == Window->txtOrt)
        FillTownFromPostcode(Window);
    else if (Field == Window->cboAnrede)
        FillSalutations(Window);
    else if (Field == Window->txteMail || Field == Window->txteMail2)
        FillMailSuggestions(Window);
}

void InputAidsFieldExit(TfrmAdrWork *Window, QWidget *Field)
{
    // A first name typed into a new card brings its salutation head along, as the popup item
    // of the head does; a head the user chose is never replaced.
    if (Field == Window->txtVorname && Window->cboAnredeKopf->currentText().isEmpty() && !Window->txtVorname->text().trimmed().isEmpty())
        AnredeFromVornameCommand(Window);
}

bool InputAidsKey(TfrmAdrWork *Window, QWidget *Field, int Key, Qt::KeyboardModifiers Mods)
{
    // Runs for any key in the mail fields, before the test for control keys, so the next ordinary
    // character arms the completion again.
    if (Field == Window->txteMail || Field == Window->txteMail2)
        MailCompletionArmed = Key != Qt::Key_Delete && Key != Qt::Key_Backspace;
    const QChar ch = ControlKeyChar(Key, (Mods & Qt::ControlModifier) != 0);
    if (ch.isNull())
        return false;
    if (ch.unicode() == 9) {
        AdrFromClipboard(Window);
        return true;
    }
    // The fax and phone characters, 6 and 14, are handled whatever field has the focus;
    // AdrPhoneKeyPress returns False if it is no phone field.
    if (ch.unicode() == 14 || ch.unicode() == 6)
        return AdrPhoneKeyPress(Window, Field, ch);
    // What arrives here is the character 4 or 20. Field is used without a check from here on and
    // must not be null.
    const QString n = Field->objectName();
    const bool dateField = n == QLatin1String("txtGeboren") || Field == Window->txtInfo || n.startsWith(QLatin1String("txtFeld"));
    if (dateField && InsertDateTimeKey(Field, ch)) {
        // The change is passed on by hand just for the txtFeld controls, not for txtGeboren or
        // txtInfo.
        if (n.startsWith(QLatin1String("txtFeld")))
            Window->txtKategorieChange(Field);
        return true;
    }
    return false;
}

void InputAidsSetup(TfrmAdrWork *Window)
{
    // The domain completion is the e-mail fields' own; the list's inline completion would fight it.
    for (QComboBox *c : {Window->txteMail, Window->txteMail2})
        c->setCompleter(nullptr);
    QLineEdit *head = Window->cboAnredeKopf->lineEdit();
    // The action belongs to the window and is shared by all the context menus created below, so it
    // outlives each of them.
    auto *item = new QAction(QStringLiteral("Anrede / Geschlecht anhand von Vornamen ermitteln"), Window);
    item->setObjectName(QStringLiteral("AnredeGeschlechtanhandvonVornamenermitteln1"));
    QObject::connect(item, &QAction::triggered, Window, [Window] { AnredeFromVornameCommand(Window); });
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(head, &QWidget::customContextMenuRequested, Window, [head, item](const QPoint &At) {
        // Qt leaves the menu to the caller, and a new one is created for every click; deleting it
        // on close keeps them from piling up.
        QMenu *menu = head->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        menu->addAction(item);
        menu->popup(head->mapToGlobal(At));
    });

    // The menus are children of the window and are known by object name only, which is how the
    // commands find them later. Run receives the caption, so the captions themselves carry the
    // data.
    auto makeMenu = [Window](const char *Name, const QStringList &Items, auto Run) {
        auto *m = new QMenu(Window);
        m->setObjectName(QLatin1String(Name));
        for (const QString &s : Items) {
            QAction *a = m->addAction(s);
            QObject::connect(a, &QAction::triggered, Window, [Window, a, Run] { Run(Window, a->text()); });
        }
        return m;
    };
    makeMenu("PopWahl",
             {QStringLiteral("0049 (Deutschland)"), QStringLiteral("0048 (Polen)"), QStringLiteral("0047 (Norwegen)"),
              QStringLiteral("0046 (Schweden)"), QStringLiteral("0045 (Dänemark)"), QStringLiteral("0044 (Großbritanien)"),
              QStringLiteral("0043 (Österreich)"), QStringLiteral("0041 (Schweiz)"), QStringLiteral("0030 (Griechenland)"),
              QStringLiteral("0031 (Niederlande)"), QStringLiteral("0032 (Belgien)"), QStringLiteral("0033 (Frankreich)"),
              QStringLiteral("0034 (Spanien)"), QStringLiteral("0039 (Italien)"), QStringLiteral("00352 (Luxemburg)"),
              QStringLiteral("00353 (Irland)"), QStringLiteral("0090 (Türkei)"), QStringLiteral("001 (USA)")},
             [](TfrmAdrWork *W, const QString &Caption) {
                 // The code is the caption up to the blank in front of "(".
                 const QString code = Caption.left(Caption.indexOf(QLatin1Char('(')) - 1);
                 // The target is the control the window noted in LastComboControl; if that has no
                 // line edit, the choice has no effect.
                 QLineEdit *e = lineEditOf(W->LastComboControl);
                 if (!e)
                     return;
                 W->LastComboControl->setFocus();
                 // The code is put in front of what is there: "0049" and "30123" give "004930123",
                 // with the caret after the code, at 4.
                 e->setText(code + e->text());
                 e->setCursorPosition(int(code.size()));
             });
    makeMenu("PopInternet",
             {QStringLiteral("Text: https://"), QStringLiteral("Text: https://www"), QStringLiteral("Text: https://www..de"),
              QStringLiteral("Text: https://www..com")},
             [](TfrmAdrWork *W, const QString &Caption) {
                 // Cuts off "Text: ", which is six characters long.
                 const QString text = Caption.mid(6);
                 QComboBox *c = W->txtInternet;
                 c->setFocus();
                 c->setEditText(text);
                 c->lineEdit()->setCursorPosition(text.contains(QLatin1Char('.')) ? 12 : int(text.size()));
                 W->txtKategorieChange(c);
             });
}

void InstallInputAidCommands()
{
    // Climbs from the sender through its parents to the window that contains it, and falls back to
    // the global window, which may be null; hence the checks in the handlers.
    auto window = [](QObject *Sender) -> TfrmAdrWork * {
        for (QObject *o = Sender; o; o = o->parent())
            if (auto *w = qobject_cast<TfrmAdrWork *>(o))
                return w;
        return AppWindows.frmAdrWork;
    };
    RegisterAdrWorkCommand(QStringLiteral("bnInsertVorwahlClick"), [window](QObject *Sender) {
        TfrmAdrWork *w = window(Sender);
        if (w)
            PopupMenuAtControl(w->Control(QStringLiteral("bnInsertVorwahl")), w->findChild<QMenu *>(QStringLiteral("PopWahl")), false);
    });
    RegisterAdrWorkCommand(QStringLiteral("bnInernetClick"), [window](QObject *Sender) {
        TfrmAdrWork *w = window(Sender);
        if (w)
            PopupMenuAtControl(w->bnInternet, w->findChild<QMenu *>(QStringLiteral("PopInternet")), false);
    });
    // The two menu items send their key to the focused field.
    for (auto [handler, key] : {std::pair{"bnFaxClick", 6}, std::pair{"bnTelClick", 14}}) {
        // The same characters that ControlKeyChar gives for Ctrl+F and Ctrl+N, so menu and
        // keyboard take the same path through AdrPhoneKeyPress.
        const QChar ch(key);
        RegisterAdrWorkCommand(QLatin1String(handler), [window, ch](QObject *Sender) {
            if (TfrmAdrWork *w = window(Sender))
                AdrPhoneKeyPress(w, w->LastComboControl, ch);
        });
    }
}
