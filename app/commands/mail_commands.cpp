/*
 * Passes the current address on to other programs: mail, browser, phone, invoicing and letters.
 * InstallMailCommands binds handler names to the functions, which then receive the triggering
 * object as Sender. Sender matters for mail and dialling: the button bnMail takes its recipient
 * from the address record, while menu items carry the recipient or number in their caption.
 * Letters run through SettingsLists.WordProcessorList, which NewLetter and PopWordProcessors both
 * index, with the last choice kept in CurrentWPIndex. Where a program cannot be started, the user
 * is told in a message.
 */
#include "mail_commands.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "fnewmail.h"
#include "frm_listeditor.h"
#include "frm_phone.h"
#include "frm_options.h"
#include "ftvtemplate.h"
#include "exchange_support.h"
#include "handoff.h"
#include "mail_links.h"
#include "options.h"
#include "tw_inifile.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

namespace {

// The word processor of the last letter command (index into WordProcessorList) and its template
// folder, which the letter window shows.
int CurrentWPIndex = 0;
QString WPTemplateFolder;

// The index refers to AdrList, not to the filtered ViewList. An index outside 0 to Count - 1, as
// with an empty list, gives null, so callers test the result before they use it.
TAdresse *CurrentAdr()
{
    const int i = Session().CurrentAdrIndex;
    return i >= 0 && i < Session().AdrList.Count() ? Session().AdrList.Items(i) : nullptr;
}

// Works for menu actions and for buttons. A null Sender or an object of another type gives an
// empty string, because qobject_cast returns null for both.
QString CaptionOf(const QObject *Sender)
{
    if (const auto *a = qobject_cast<const QAction *>(Sender))
        return a->text();
    if (const auto *b = qobject_cast<const QAbstractButton *>(Sender))
        return b->text();
    return {};
}

// Decides by object name, so renaming the button would make Action_sendmail read its caption as
// the recipient. Null counts as no mail button.
bool IsMailButton(const QObject *Sender)
{
    return Sender && Sender->objectName() == QLatin1String("bnMail");
}

// Hands a main-window link over and says so when it could not be.
void HandOverAndReport(const QString &Link)
{
    const QString program = Options().OptMailProgName;
    // by name (user-named): the mail program the user set in his own settings (else the desktop's), given the mail
    //   address
    if (HandOverMailLink(Link, program) == HandOverDone)
        return;
    // An empty program name means the link went to the desktop, so the message can name a program
    // only in the other case.
    ShowMsg(program.isEmpty() ? MailtoFailedText : ProgramStartFailedText(program));
}

// Builds the link from the recipient given, which may be either of the two mail fields, while
// display name and salutation come from the address record.
QString MainLinkFor(const TAdresse *A, const QString &Recipient)
{
    return MainWindowMailLink(Recipient, MailDisplayName(A), GetAdrFieldValue(QStringLiteral("Anrede"), A),
                              Options().OptMailWithNames);
}

// Puts the two mail fields of the current address into the popup just before it opens. The texts
// are more than labels: Action_sendmail takes the clicked item's caption as the recipient, so
// nothing else may be added to them. An empty field hides its item.
void PopMailPopup()
{
    if (!AppWindows.frm_Main || Session().AdrList.Count() == 0 || Session().ViewList.Count() == 0)
        return;
    const TAdresse *A = CurrentAdr();
    QAction *m1 = AppWindows.frm_Main->Action(QStringLiteral("Mail11"));
    QAction *m2 = AppWindows.frm_Main->Action(QStringLiteral("Mail21"));
    if (!A || !m1 || !m2)
        return;
    m1->setText(A->eMail);
    m1->setVisible(!A->eMail.isEmpty());
    m2->setText(A->eMail2);
    m2->setVisible(!A->eMail2.isEmpty());
}

// Asks which address to use only when both mail fields are filled; otherwise Action_sendmail can
// decide alone. Does nothing while the list or the current view is empty.
void bnMailClick(QObject *Sender)
{
    if (Session().AdrList.Count() == 0 || Session().ViewList.Count() == 0)
        return;
    const TAdresse *A = CurrentAdr();
    if (!A)
        return;
    if (!A->eMail.isEmpty() && !A->eMail2.isEmpty() && AppWindows.frm_Main) {
        QMenu *pop = AppWindows.frm_Main->PopupMenu(QStringLiteral("PopMail"));
        QWidget *bn = AppWindows.frm_Main->Control(QStringLiteral("bnMail"));
        // The popup is placed at the button, so with the button hidden the choice is skipped.
        // Action_sendmail then runs, and for bnMail as Sender it takes the first mail field.
        if (pop && bn && bn->isVisible()) {
            PopMailPopup();
            PopupMenuAtControl(bn, pop, false);
            return;
        }
    }
    Action_sendmail(Sender);
}

// The compose window for Recipient; after a hand-over it starts the mail program when asked to.
void RunComposeWindow(const QString &Recipient)
{
    // exec() runs its own event loop, in which the main window, and with it this child dialog, can
    // be destroyed. The QPointer turns null in that case, and the check after exec() keeps the
    // code from touching or deleting the dialog again.
    QPointer<Tf_NewMail> dlg = new Tf_NewMail(AppWindows.frm_Main);
    dlg->UseMail = Recipient;
    const int rc = dlg->exec();
    if (!dlg)
        return;
    // The check box belongs to the dialog, so its state is read before the dialog is deleted.
    const bool startProgram = rc == mrOk && dlg->cbStartMailProg->isChecked();
    delete dlg.data();
    if (!startProgram)
        return;
    const QString program = Options().OptMailProgName;
    if (program.isEmpty())
        ShowMsg(QStringLiteral("Sie müssen zunächst unter dem Menü \"Extras\", \"Optionen\" im Register \"e-Mail\" das benutze "
                               "e-Mail Programm angeben!"));
    // by name (user-named): the mail program the user set in his own settings
    else if (StartProgramWith(program, {}) != HandOverDone)
        ShowMsg(ProgramStartFailedText(program));
}

} // namespace

// Sends to the recipient that Sender stands for: the button bnMail means the address's own mail
// field, any other object its caption. With eMail empty and eMail2 filled, the button therefore
// writes to eMail2.
void Action_sendmail(QObject *Sender)
{
    const TAdresse *A = CurrentAdr();
    if (!A)
        return;
    if (A->eMail.isEmpty() && A->eMail2.isEmpty()) {
        ShowMsg(QStringLiteral("Adresse enthält keine e-Mail-Einträge!"));
        return;
    }
    // An address with only its second e-mail field filled is written to that one.
    const QString recipient = IsMailButton(Sender) ? (A->eMail.isEmpty() ? A->eMail2.value() : A->eMail.value()) : CaptionOf(Sender);
    TOptions &o = Options();
    // The link goes out directly only when OptMailto is on and OptOwnMailEditor is off; the other
    // three combinations open the compose window.
    if (o.OptOwnMailEditor || !o.OptMailto) {
        RunComposeWindow(recipient);
        return;
    }
    HandOverAndReport(MainLinkFor(A, recipient));
}

// Serves items whose caption has a label in front of the recipient, unlike Action_sendmail, which
// uses the whole caption. It never opens the compose window and does nothing when OptMailto is
// off.
void Action_MailTo(QObject *Sender)
{
    if (!Options().OptMailto)
        return;
    const TAdresse *A = CurrentAdr();
    if (!A)
        return;
    const QString caption = CaptionOf(Sender);
    const qsizetype colon = caption.indexOf(QLatin1Char(':'));
    // Skips the colon and the one character after it. In "e-Mail: abc" the colon is at index 6, so
    // the text from index 8, "abc", is taken, up to 255 characters. Without a colon the recipient
    // is empty and the link is still handed over.
    const QString recipient = colon < 0 ? QString() : caption.mid(colon + 2, 255);
    HandOverAndReport(MainLinkFor(A, recipient));
}

// Opens the address's web entry in the browser set in the options, or through the desktop when
// none is set. WebAddressUrl has to accept the entry and fill url before either way is taken.
void Action_Internet()
{
    const TAdresse *A = CurrentAdr();
    if (!A)
        return;
    if (A->Internet.isEmpty()) {
        ShowMsg(QStringLiteral("Aktuelle Adresse enthält keine Internetadresse!"));
        return;
    }
    QUrl url;
    if (!WebAddressUrl(A->Internet, url)) {
        // Only web addresses go to the desktop: a path or a "file:" address would start a program.
        ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Die Internetadresse<cr><cr><tx1><cr><cr>wird nicht geöffnet: Es "
                                                     "können nur Adressen mit http://, https:// oder ftp:// aufgerufen werden."),
                                      {A->Internet}));
        return;
    }
    const QString program = Options().OptInternetProgName;
    if (!program.isEmpty()) {
        // by name (user-named): the internet program the user set in his own settings, given the address as an
        //   argument
        if (StartProgramWith(program, {url.toString(QUrl::FullyEncoded)}) != HandOverDone)
            ShowMsg(ProgramStartFailedText(program));
    // by name (user-named): the address the user chose, opened by the desktop's program
    } else if (OpenLinkWithDesktop(url) != HandOverDone) {
        ShowMsg(LinkOpenFailedText(url.toString()));
    }
}

// An empty Number opens the window without choosing one. The dialog lives on the heap behind a
// QPointer because it may be destroyed with its parent during exec(); deleting the null pointer
// left over then has no effect.
void ShowPhoneDialog(const QString &Number)
{
    QPointer<Tfrm_Phone> dlg = new Tfrm_Phone(AppWindows.frm_Main, CurrentAdr());
    if (!Number.isEmpty()) {
        dlg->SelectNumber(Number);
        // The change handler is run by hand after the selection, so the window has dealt with the
        // new number before it is shown.
        dlg->cboPhoneChange(nullptr);
    }
    dlg->exec();
    delete dlg.data();
}

// Words the notice for the status bar. Any marker other than InvoiceBillMarker is described as an
// offer. Without an address the text says that only the marker was copied.
QString InvoiceCopiedText(const QString &Marker, const TAdresse *Adr)
{
    const QString what = Marker == InvoiceBillMarker ? QStringLiteral("eine neue Rechnung") : QStringLiteral("ein neues Angebot");
    if (!Adr)
        return QStringLiteral("Keine Adresse gewählt: Nur die Kennung für ") + what +
               QStringLiteral(" wurde in die Zwischenablage kopiert.");
    // An address without a person's name is named by its company, else by its e-mail address.
    QString name = (Adr->Vorname.value() + QLatin1Char(' ') + Adr->Name.value()).trimmed();
    // Stops replacing the name once one is found, so the order of the list is the order of
    // preference. With both name fields empty, the joined text is a single space, which trimmed()
    // makes empty; Name2 is then tried first, and a field of blanks is passed over in the same
    // way.
    for (const QString &other : {Adr->Name2.value(), Adr->Name3.value(), Adr->eMail.value(), Adr->eMail2.value()})
        if (name.isEmpty())
            name = other.trimmed();
    const QString which = name.isEmpty() ? QStringLiteral("Die Adresse ohne Namen") : QStringLiteral("Die Adresse \"") + name + QLatin1Char('"');
    return which + QStringLiteral(" wurde für ") + what + QStringLiteral(" in die Zwischenablage kopiert; fügen Sie sie in Tallybrook ein.");
}

// Copies marker and address as one text. The address may be null, which InvoiceCopiedText covers.
// The notice is shown only after the clipboard took the text, so it never reports a copy that
// failed.
void CopyAdrForInvoice(const QString &Marker)
{
    const TAdresse *adr = CurrentRowAddress();
    if (!PutTextOnClipboard(InvoiceClipboardText(Marker, adr), 10, 400)) {
        ShowMsg(QStringLiteral("Die Zwischenablage ist belegt; die Adresse konnte nicht für Tallybrook kopiert werden."));
        return;
    }
    // The invoicing program is not started here: the status bar says where the address went.
    if (AppWindows.frm_Main && AppWindows.frm_Main->statusBar())
        AppWindows.frm_Main->statusBar()->showMessage(InvoiceCopiedText(Marker, adr), InvoiceNoticeMs);
}

// Tries "soffice" first and "libreoffice" second, and returns the full path of the first one
// found. An empty result tells NewLetter that there is nothing to offer.
QString FindLibreOffice()
{
    for (const char *name : {"soffice", "libreoffice"}) {
        // by name (system): a program on the user's PATH
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

namespace {

// No word processor is set: LibreOffice, when installed, is offered and stored as the first one
// (the sample letters lie in the template folder of the data folder). True when it was taken.
bool offerLibreOffice(const QString &program)
{
    if (MsgDlg(QStringLiteral("Es ist noch keine Textverarbeitung angegeben worden.\n\nAuf diesem Rechner ist LibreOffice "
                              "installiert (") +
                   program +
                   QStringLiteral("). Soll es als Textverarbeitung für Briefe eingetragen werden? (Ändern lässt sich das "
                                  "unter Extras, Programm-Optionen, Textverarbeitung.)"),
               mtConfirmation, mbYesNo, 0) != mrYes)
        return false;
    const QString folder = AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen");
    RestoreSampleLetters();
    SettingsLists.WordProcessorList.Clear();
    // The entry has three fields separated by semicolons: name, program, template folder.
    // NewLetter and PopWordProcessors read them back by position, so the order must stay the same
    // in all three places.
    SettingsLists.WordProcessorList.AddStrings(WordProcessorLinesOf({QStringLiteral("LibreOffice;") + program + QLatin1Char(';') + folder}));
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    WriteWordProcessorSettings(ini);
    // by name (private): the settings file
    ini.UpdateFile();
    return true;
}

} // namespace

// Opens the template window for one word processor of the list. SayWhenNone decides what happens
// with an empty list: true gives the LibreOffice offer or a message, false returns without a word.
void NewLetter(int WordProcessorIndex, bool SayWhenNone)
{
    CurrentWPIndex = WordProcessorIndex;
    if (SettingsLists.WordProcessorList.Count() == 0 && SayWhenNone) {
        const QString libreOffice = FindLibreOffice();
        if (libreOffice.isEmpty())
            ShowMsg(QStringLiteral("Es ist noch keine Textverabeitung angegeben worden (siehe unter Extras, Programm-Optionen, "
                                   "Textverarbeitung)."));
        else if (offerLibreOffice(libreOffice))
            WordProcessorIndex = CurrentWPIndex = 0;
    }
    // Also reached after a declined offer, when the list is still empty. The range check further
    // covers a menu item whose index no longer fits because the list became shorter after the menu
    // was filled.
    if (SettingsLists.WordProcessorList.Count() == 0 || WordProcessorIndex < 0 || WordProcessorIndex >= SettingsLists.WordProcessorList.Count())
        return;
    WPTemplateFolder = GetQuotedSepField(QLatin1Char(';'), SettingsLists.WordProcessorList.ValueFromIndex(WordProcessorIndex), 3);
    QPointer<TF_TVTemplate> dlg = new TF_TVTemplate(AppWindows.frm_Main, WPTemplateFolder);
    dlg->exec();
    delete dlg.data();
}

// Rebuilds the popup from the current list on each call, so changed settings show up without a
// restart. NewLetterOnClick decides whether a click opens the letter window at once or only stores
// the choice in CurrentWPIndex.
void PopWordProcessors(QObject *Sender, bool NewLetterOnClick)
{
    if (!AppWindows.frm_Main)
        return;
    QMenu *pop = AppWindows.frm_Main->PopupMenu(QStringLiteral("PopWP"));
    auto *button = qobject_cast<QWidget *>(Sender);
    if (!pop)
        return;
    // Clearing also deletes the actions the menu owns, and their connections go with them, so old
    // entries cannot fire with outdated indexes.
    pop->clear();
    static const std::pair<const char *, int> pictures[] = {{"Microsoft Word", 0}, {"LibreOffice", 1}, {"OpenOffice", 2}, {"StarOffice", 3},
                                                            {"Papyrus", 4},        {"Scribola", 5},    {"Ornapage", 6}};
    for (int i = 0; i < SettingsLists.WordProcessorList.Count(); ++i) {
        const QString value = SettingsLists.WordProcessorList.ValueFromIndex(i);
        QString caption = GetQuotedSepField(QLatin1Char(';'), value, 1);
        // The caption is replaced before the picture is looked up, so such an entry gets index 0
        // from the table as well.
        if (PosWholeWordCI(QStringLiteral("/ Office "), caption) > 0)
            caption = QStringLiteral("Microsoft Word");
        QAction *a = pop->addAction(caption);
        a->setToolTip(GetQuotedSepField(QLatin1Char(';'), value, 2) + QLatin1Char(';') + GetQuotedSepField(QLatin1Char(';'), value, 3));
        a->setProperty("Tag", i);
        int picture = -1;
        // The search is case-sensitive and runs through the whole table, so the last matching word
        // wins. "LibreOffice 7" gets 1; a caption with none of the words keeps -1.
        for (const auto &[word, index] : pictures)
            if (caption.contains(QString::fromUtf8(word)))
                picture = index;
        a->setProperty("ImageIndex", picture);
        // The index is captured by value because the loop variable is gone by the time of the
        // click.
        QObject::connect(a, &QAction::triggered, pop, [i, NewLetterOnClick, a] {
            GuardedCall(a, [i, NewLetterOnClick] {
                if (NewLetterOnClick)
                    NewLetter(i, false);
                else
                    CurrentWPIndex = i;
            });
        });
    }
    // A Sender that is no widget, such as a menu action, leaves the popup filled but not shown.
    if (button)
        PopupMenuAtControl(button, pop, false);
}

// Several handler names share one function, since the same command sits on buttons and in menus.
// The functions look up the current address when they run, not here, so registration needs no open
// address list.
void InstallMailCommands()
{
    RegisterMainCommand(QStringLiteral("bnMailClick"), [](QObject *Sender) { bnMailClick(Sender); });
    // The menu item passes the button instead of itself. Otherwise Action_sendmail would take the
    // menu item's own caption as the recipient.
    RegisterMainCommand(QStringLiteral("NeueeMailerstellen1Click"), [](QObject *) {
        bnMailClick(AppWindows.frm_Main ? AppWindows.frm_Main->Control(QStringLiteral("bnMail")) : nullptr);
    });
    RegisterMainCommand(QStringLiteral("Mail11Click"), [](QObject *Sender) { Action_sendmail(Sender); });
    // The detail pane's items: its second mail item and its three dial items run the same commands.
    for (const char *h : {"mnu_Mail1Click", "mnu_Mail2Click"})
        RegisterMainCommand(QString::fromUtf8(h), [](QObject *Sender) { Action_MailTo(Sender); });
    RegisterMainCommand(QStringLiteral("mnu_InternetClick"), [](QObject *) { Action_Internet(); });
    RegisterMainCommand(QStringLiteral("mnu_DialClick"), [](QObject *) { ShowPhoneDialog(); });
    RegisterMainCommand(QStringLiteral("bnDialClick"), [](QObject *) { ShowPhoneDialog(); });
    // The number starts after the first six characters of the caption: "Tel1: 030 12" gives "030
    // 12". A shorter caption gives an empty text, and the window then opens without a chosen
    // number. The label in front must therefore keep its length.
    for (const char *h : {"mnu_Dial1Click", "mnu_Dial2Click", "mnu_Dial3Click"})
        RegisterMainCommand(QString::fromUtf8(h), [](QObject *Sender) { ShowPhoneDialog(CaptionOf(Sender).mid(6, 255).trimmed()); });
    RegisterMainCommand(QStringLiteral("mnu_PhoneClick"), [](QObject *) {
        const QString program = GetAppDir() + QStringLiteral("QLMPhone");
        // by name (system): whether the phone program lies beside the program
        if (!QFileInfo(program).isFile()) {
            ShowMsg(CommandNotAvailableText);
            return;
        }
        // by name (system): the phone program beside the program
        if (StartProgramWith(program, {QStringLiteral("show")}) != HandOverDone)
            ShowMsg(ProgramStartFailedText(program));
    });
    RegisterMainCommand(QStringLiteral("bnBillClick"), [](QObject *) { CopyAdrForInvoice(InvoiceBillMarker); });
    RegisterMainCommand(QStringLiteral("mnu_NewBillClick"), [](QObject *) { CopyAdrForInvoice(InvoiceBillMarker); });
    RegisterMainCommand(QStringLiteral("NeuesAngebot1Click"), [](QObject *) { CopyAdrForInvoice(InvoiceOrderMarker); });
    RegisterMainCommand(QStringLiteral("mnu_NewOfferClick"), [](QObject *) { CopyAdrForInvoice(InvoiceOrderMarker); });
    // These commands use the first word processor in the list and speak up when there is none; the
    // popup lets the user pick another.
    for (const char *h : {"NeuerBrief1Click", "bnSerBriefXClick", "Serienbriefdrucken1Click"})
        RegisterMainCommand(QString::fromUtf8(h), [](QObject *) { NewLetter(0, true); });
    RegisterMainCommand(QStringLiteral("bnDummySerieClick"), [](QObject *Sender) { PopWordProcessors(Sender, true); });
    RegisterMainCommand(QStringLiteral("bnSelectWordProcessorClick"), [](QObject *Sender) { PopWordProcessors(Sender, false); });
    // Lends the list editor to the exchange code through a hook. Items is both input and output:
    // it changes only when the dialog is confirmed, and the return value says whether that
    // happened. A dialog destroyed during exec() counts as cancelled.
    ExchangeHooks().EditTextList = [](QWidget *Owner, const QString &Caption, const QString &Section, QStringList &Items) {
        QPointer<Tfrm_Katverw> dlg = new Tfrm_Katverw(Owner);
        dlg->KatverwIniFile = IniFileName;
        dlg->KatverwSection = Section;
        dlg->setWindowTitle(Caption);
        dlg->SetItems(Items);
        const int rc = dlg->exec();
        if (!dlg)
            return false;
        // Both codes count as confirmed, since the dialog may end with Qt's own result or with
        // mrOk. Items must be read here, before the dialog is deleted.
        if (rc == QDialog::Accepted || rc == mrOk)
            Items = dlg->Items();
        const bool ok = rc == QDialog::Accepted || rc == mrOk;
        delete dlg.data();
        return ok;
    };
    RegisterMainCommand(QStringLiteral("Tallybrookstarten1Click"), [](QObject *) {
        const QString program = Options().OptInvoiceProgramPath;
        // by name (user-named): the invoice program the user set in his own settings
        if (StartProgramWith(program, {}) != HandOverDone)
            ShowMsg(ProgramStartFailedText(program));
    });
}
