/*
 * Links documents to addresses by looking for each address in the text of the files found in a
 * chosen folder. The wizard's pages collect the scope, folder and period; bnWeiterClick turns the
 * pages and, on the last one, starts Run. Run gathers addresses and files, removes duplicate
 * links, then tests each readable file against the addresses and appends a path with its date to
 * DocFiles. It works in the GUI thread and lets events through now and then, so the cancel button
 * can set m_abort while m_running is true. Changes go to the server one record at a time in
 * network mode; otherwise the file is flagged as modified.
 */
#include "frm_link.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "autolink.h"
#include "docpage.h"
#include "frm_linkfiles.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "linkfields.h"
#include "main_view.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using formparts::named;

// Formats milliseconds as hh:mm:ss, dropping fractions of a second and showing negative values as
// zero. 3725000 ms gives 3725 s, hence 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05".
// Hours are not wrapped at 24.
QString hms(qint64 Ms)
{
    const qint64 s = qMax<qint64>(0, Ms / 1000);
    return QStringLiteral("%1:%2:%3").arg(s / 3600, 2, 10, QLatin1Char('0')).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Builds the request that goes with a changed record: the command, the open file and the address
// ID, joined with SepKeyValue.
QString netRequest(int ID)
{
    return JoinSepFields({QStringLiteral("cmd=UpdateAndReleaseRecord"), QStringLiteral("File=") + Session().CurrentFileName,
                          QStringLiteral("AdrID=") + QString::number(ID)},
                         SepKeyValue);
}

} // namespace

// The order in which the pages are added is the order of the wizard. "Start" has to stay last,
// because bnWeiterClick offers the run on whichever page has the highest index.
Tf_Link::Tf_Link(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("f_Link"));
    setWindowTitle(QStringLiteral("Automatische Dateizuordnung..."));
    auto *col = new QVBoxLayout(this);
    nbLink = named(new QStackedWidget(this), "nbLink");
    col->addWidget(nbLink, 1);

    auto *pUmfang = named(new QWidget(nbLink), "Umfang");
    auto *c1 = new QVBoxLayout(pUmfang);
    cboAdress = named(new QComboBox(pUmfang), "cboAdress");
    // Run goes by the position of these entries: 0 takes all, 1 the marked ones, 2 the current
    // one. Reordering them changes what is searched.
    cboAdress->addItems({QStringLiteral("Alle Adressen"), QStringLiteral("Markierte Adressen"), QStringLiteral("Aktuelle Adresse")});
    cboFileType = named(new QComboBox(pUmfang), "cboFileType");
    // The user may type a pattern of their own; Run therefore reads the text and not the index.
    cboFileType->setEditable(true);
    cboFileType->addItems({QStringLiteral("*.doc"), QStringLiteral("*.docx"), QStringLiteral("*.odt"), QStringLiteral("*.rtf"),
                           QStringLiteral("*.sdw"), QStringLiteral("*.txt"), QStringLiteral("*.rvf"), QStringLiteral("*.xls")});
    c1->addWidget(new QLabel(QStringLiteral("Welche Adressen sollen geprüft werden?"), pUmfang));
    c1->addWidget(cboAdress);
    c1->addWidget(new QLabel(QStringLiteral("Welche Dateien sollen durchsucht werden?"), pUmfang));
    c1->addWidget(cboFileType);
    c1->addStretch(1);
    nbLink->addWidget(pUmfang);

    auto *pDir = named(new QWidget(nbLink), "Verzeichnis");
    auto *c2 = new QVBoxLayout(pDir);
    auto *dirRow = new QHBoxLayout;
    Edit1 = named(new QLineEdit(pDir), "Edit1");
    SpeedButton1 = named(new QToolButton(pDir), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("..."));
    dirRow->addWidget(Edit1, 1);
    dirRow->addWidget(SpeedButton1);
    cbSubDirs = named(new QCheckBox(QStringLiteral("Auch Unterverzeichnisse durchsuchen"), pDir), "cbSubDirs");
    c2->addWidget(new QLabel(QStringLiteral("In welchem Verzeichnis sollen die Dateien gesucht werden?"), pDir));
    c2->addLayout(dirRow);
    c2->addWidget(cbSubDirs);
    c2->addStretch(1);
    nbLink->addWidget(pDir);

    auto *pTime = named(new QWidget(nbLink), "Zeitraum");
    auto *c3 = new QVBoxLayout(pTime);
    rbAllFiles = named(new QRadioButton(QStringLiteral("Alle Dateien durchsuchen"), pTime), "rbAllFiles");
    rbLastTime = named(new QRadioButton(QStringLiteral("Alle Dateien, die nach dem Datum der letzten Zuordnung erstellt wurden"), pTime), "rbLastTime");
    rbChoiceTime = named(new QRadioButton(QStringLiteral("Alle Dateien, die nach folgendem Datum erstellt wurden:"), pTime), "rbChoiceTime");
    DT1 = named(new QDateTimeEdit(pTime), "DT1");
    DT1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DT1->setCalendarPopup(true);
    lbLastLink = named(new QLabel(pTime), "lbLastLink");
    for (QWidget *w : std::initializer_list<QWidget *>{rbAllFiles, rbLastTime, rbChoiceTime, DT1, lbLastLink})
        c3->addWidget(w);
    c3->addStretch(1);
    nbLink->addWidget(pTime);

    auto *pStart = named(new QWidget(nbLink), "Start");
    auto *c4 = new QVBoxLayout(pStart);
    lbInfo = named(new QLabel(QStringLiteral("Klicken Sie auf \"Start\", um die Zuordnung zu beginnen."), pStart), "lbInfo");
    lbFile = named(new QLabel(pStart), "lbFile");
    lbCount = named(new QLabel(pStart), "lbCount");
    Pglink = named(new QProgressBar(pStart), "Pglink");
    pbAdress = named(new QProgressBar(pStart), "pbAdress");
    lbTime = named(new QLabel(pStart), "lbTime");
    lbTimeUsed = named(new QLabel(pStart), "lbTimeUsed");
    mInfo = named(new QPlainTextEdit(pStart), "mInfo");
    mInfo->setReadOnly(true);
    for (QWidget *w : std::initializer_list<QWidget *>{lbInfo, lbFile, lbCount, Pglink, pbAdress, lbTime, lbTimeUsed, mInfo})
        c4->addWidget(w);
    // These appear only once Run needs them, mInfo only when a file could not be opened.
    for (QWidget *w : std::initializer_list<QWidget *>{lbTimeUsed, lbFile, Pglink, mInfo})
        w->setVisible(false);
    nbLink->addWidget(pStart);

    auto *buttons = new QHBoxLayout;
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    bnBack = named(new QPushButton(QStringLiteral("<< Zurück"), this), "bnBack");
    bnWeiter = named(new QPushButton(QStringLiteral("Weiter >>"), this), "bnWeiter");
    BitBtn2 = named(new QPushButton(QStringLiteral(" &Abbrechen"), this), "BitBtn2");
    bnBack->setEnabled(false);
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnBack);
    buttons->addWidget(bnWeiter);
    buttons->addWidget(BitBtn2);
    col->addLayout(buttons);
    resize(560, 400);

    Edit1->setText(IniReadString(QStringLiteral("AutoLinkFiles"), QStringLiteral("LinkPath"), QString()));
    // Kept in a member because Run overwrites the stored date with today's before it works out the
    // period to search.
    m_lastTime = IniReadString(QStringLiteral("AutoLinkFiles"), QStringLiteral("LastTime"), QString());
    // A missing or malformed date makes the "last time" option unavailable and preselects all
    // files, so Run never builds its period from an invalid stored date.
    const bool known = QDate::fromString(m_lastTime, QStringLiteral("dd.MM.yyyy")).isValid();
    lbLastLink->setText(known ? QStringLiteral("Letzte Zuordnung am: ") + m_lastTime : QStringLiteral("Kein Zuordnungsdatum bekannt."));
    rbLastTime->setEnabled(known);
    (known ? rbLastTime : rbAllFiles)->setChecked(true);
    // Preset to 1 January of the current year. This has to happen before the dateTimeChanged
    // connection below, which would otherwise select rbChoiceTime while the dialog is being built.
    DT1->setDateTime(QDateTime(QDate(QDate::currentDate().year(), 1, 1), QTime(0, 0)));

    connect(bnWeiter, &QPushButton::clicked, this, [this] { bnWeiterClick(bnWeiter); });
    connect(bnBack, &QPushButton::clicked, this, [this] { bnWeiterClick(bnBack); });
    // During a run the button only raises the flag; the loops in Run notice it and finish in the
    // normal way, keeping the links made so far. Closing the dialog at this point would pull it
    // away from under Run.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_abort = true;
        else
            reject();
    });
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Automatische_Dateizuordnung.htm")); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        const QString f = ChooseLinkFolder(this, QStringLiteral("Wählen Sie ein Verzeichnis aus:"));
        if (!f.isEmpty())
            Edit1->setText(f);
    });
    connect(DT1, &QDateTimeEdit::dateTimeChanged, this, [this] { rbChoiceTime->setChecked(true); });
    WinMan.InitRescale(this);
}

Tf_Link::~Tf_Link()
{
    WinMan.RemoveFrm(this);
}

// Serves both buttons and decides by the caption of the one pressed, so the texts here and in the
// constructor must stay identical. With four pages, Weiter on index 2 leads to index 3, where the
// caption becomes "Start"; going back restores "Weiter >>". Any other caption counts as a step
// back.
void Tf_Link::bnWeiterClick(QPushButton *Pressed)
{
    const QString caption = Pressed->text();
    int page = nbLink->currentIndex();
    if (caption == u"Start") {
        Run();
        return;
    }
    if (caption == u"Weiter >>")
        page = qMin(page + 1, nbLink->count() - 1);
    else
        page = qMax(page - 1, 0);
    nbLink->setCurrentIndex(page);
    bnWeiter->setText(page == nbLink->count() - 1 ? QStringLiteral("Start") : QStringLiteral("Weiter >>"));
    bnBack->setEnabled(page > 0);
}

// Carries out the whole assignment and returns the number of links added. It accepts the dialog at
// the end, after an abort too.
int Tf_Link::Run()
{
    TAdrSession &s = Session();
    // Only the page buttons are locked, so that a second run cannot start from within
    // processEvents. BitBtn2 stays usable for the abort.
    bnBack->setEnabled(false);
    bnWeiter->setEnabled(false);
    mInfo->clear();
    m_running = true;
    m_abort = false;
    const QString folder = Edit1->text().trimmed();
    try {
        IniWriteString(QStringLiteral("AutoLinkFiles"), QStringLiteral("LinkPath"), folder);
        IniWriteString(QStringLiteral("AutoLinkFiles"), QStringLiteral("LastTime"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    } catch (const std::exception &) {
        // The settings only remember the folder and the date for the next time.
    }
    QElapsedTimer slice;
    slice.start();
    // Called from the inner loops, but handles events at most about every 50 ms, so that
    // repainting and the abort click get through without slowing each step. The file search
    // receives it too.
    const auto letEventsThrough = [&] {
        if (slice.elapsed() >= 50) {
            QApplication::processEvents();
            slice.restart();
        }
    };

    lbInfo->setText(QStringLiteral("Ermittle Adressen..."));
    QList<TAdresse *> scope;
    const int which = cboAdress->currentIndex();
    // Without a valid current line the scope stays empty and no address is checked.
    if (which == 2) {
        if (s.ViewList.ItemIndex >= 0 && s.ViewList.ItemIndex < s.ViewList.Count())
            scope << s.AdrList[s.ViewList.Objects(SortedIndex(s.ViewList.ItemIndex))];
    } else {
        // Walks the view list, so "Alle Adressen" means the addresses it currently holds. A
        // position goes through SortedIndex and Objects to become an index into AdrList.
        for (int p = 0; p < s.ViewList.Count(); ++p) {
            TAdresse *a = s.AdrList[s.ViewList.Objects(SortedIndex(p))];
            if (which == 0 || a->Markiert)
                scope << a;
        }
    }

    lbInfo->setText(QStringLiteral("Ermittle die zu prüfenden Dateien..."));
    // Stays invalid when all files are wanted. The other two options set a start: midnight of the
    // previous run's day, taken from m_lastTime, or the value of DT1.
    QDateTime since;
    if (rbLastTime->isChecked())
        since = QDateTime(QDate::fromString(m_lastTime, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
    else if (rbChoiceTime->isChecked())
        since = DT1->dateTime();
    // by name (user-named): the folder the user chose for linking documents
    const QStringList files = FindAllTestFiles(folder, cboFileType->currentText().trimmed(), cbSubDirs->isChecked(), since, letEventsThrough);

    bool changed = false;
    bool sendFailed = false;
    QString refusal; // the server's answer to a change it did not take
    // Does nothing for a local file. A refusal does not stop the run: the latest answer is kept
    // and reported once at the end.
    const auto send = [&](TAdresse *a) {
        if (!s.NetworkMode)
            return;
        const QString reply = NetCom()->ServerSendUpdateData(netRequest(a->ID), a);
        if (reply != QLatin1String("OK")) {
            sendFailed = true;
            refusal = reply;
        }
    };
    pbAdress->setMaximum(qMax(0, int(scope.size()) - 1));
    // Clears repeated entries before new links are added. The work is done on a copy, so a record
    // the user may not edit in network mode stays as it was. This loop does not look at m_abort; a
    // click here takes effect when the file loop is reached.
    for (int i = 0; i < scope.size(); ++i) {
        pbAdress->setValue(i);
        TAdresse *a = scope[i];
        QString docs = a->DocFiles;
        if (!RemoveDuplicateDocEntries(docs))
            continue;
        if (s.NetworkMode && !NetCom()->CanEditAdr(a))
            continue;
        a->DocFiles = docs;
        changed = true;
        send(a);
        letEventsThrough();
    }

    for (QWidget *w : std::initializer_list<QWidget *>{lbTimeUsed, lbFile, Pglink})
        w->setVisible(true);
    Pglink->setMaximum(int(files.size()) + 1);
    lbInfo->setText(QStringLiteral("Überprüfe den Inhalt der Dateien..."));
    // Started after the clean-up, so that the estimate of the remaining time rests on the file
    // loop alone.
    QElapsedTimer started;
    started.start();
    int links = 0;
    for (int j = 0; j < files.size() && !m_abort; ++j) {
        const QString &path = files[j];
        QString text;
        // by name (user-named): a document in the folder the user chose for linking documents
        if (!LoadFileText(path, text)) {
            // An unreadable file is listed for the user and skipped; the run goes on with the next
            // one.
            mInfo->setVisible(true);
            mInfo->appendPlainText(QStringLiteral("Datei ") + path + QStringLiteral(" konnte nicht geöffnet werden!"));
            continue;
        }
        Pglink->setValue(j);
        lbFile->setText(QStringLiteral("Datei: ") + path);
        lbCount->setText(QString::number(j + 1) + QStringLiteral(" von ") + QString::number(files.size()) + QStringLiteral(" Dateien durchsucht."));
        letEventsThrough();
        // Built once per file and reused for every address in the scope.
        const TLinkText index(text);
        // by name (user-named): the document the user links to addresses, chosen in the dialog; its date for the link
        const QString entry = path + LinkDateSep + GetFileDateTime(path).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        for (int i = 0; i < scope.size() && !m_abort; ++i) {
            TAdresse *a = scope[i];
            // An existing link is recognised by its path alone, so a file whose date has changed
            // since does not get a second entry. The edit right is asked for last, only for
            // addresses that would really receive a link.
            if (AddressNamedInText(*a, index) && !FieldHasLinkPath(a->DocFiles, path)) {
                if (s.NetworkMode && !NetCom()->CanEditAdr(a))
                    continue;
                // Counts links, not addresses: one address found in three files adds three.
                ++links;
                QString docs = a->DocFiles;
                AppendSepValueTerm(LinkItemSep, docs, entry);
                a->DocFiles = docs;
                changed = true;
                lbInfo->setText(QString::number(links) + QStringLiteral(" Dateiverknüpfungen hinzugefügt."));
                send(a);
            }
            // Refreshes the display at addresses 0, 50, 100 and so on, rather than at each one.
            if (i % 50 == 0) {
                pbAdress->setValue(i);
                lbTimeUsed->setText(QStringLiteral("Verstrichene Zeit: ") + hms(started.elapsed()));
            }
            letEventsThrough();
        }
        // Average time per file so far, times the number of files, less the time used. After 2 of
        // 10 files in 4000 ms that is 2000 * 10 - 4000 = 16000 ms, shown as "00:00:16".
        const qint64 used = started.elapsed();
        lbTime->setText(QStringLiteral("Verbleibende Zeit (ca): ") + hms(used / (j + 1) * files.size() - used));
        lbTimeUsed->setText(QStringLiteral("Verstrichene Zeit: ") + hms(used));
    }
    // Reset before the closing message, so the cancel button has its ordinary meaning again. The
    // modified flag below concerns local files only; in network mode each change was already sent
    // on its own.
    m_running = false;
    // Any change, the duplicate clean-up included, is a change of the file.
    if (changed && !s.NetworkMode)
        s.AdrFileModified = true;
    if (sendFailed)
        ServerTookChange(refusal);
    MsgBox(nullptr, QStringLiteral("Es wurden ") + QString::number(links) + QStringLiteral(" Adressen mit Textdateien verknüpft."), QString(),
           MB_OK);
    accept();
    return links;
}

// In network mode a call that has a sender needs the right to assign documents and otherwise
// returns silently. A call with nullptr skips that check.
void ShowAutoLinkWizard(QObject *Sender)
{
    if (Session().NetworkMode && Sender && !NetCom()->CanAssignDocs())
        return;
    {
        // The inner block destroys the dialog before the status line and the name list are brought
        // up to date.
        Tf_Link dlg(AppWindows.frm_Main);
        dlg.exec();
    }
    UpdateStatusLine();
    // The hook may be unset. It is called after a cancelled dialog as well, since the result of
    // exec() is not examined.
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(nullptr);
}
