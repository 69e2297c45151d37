/*
 * Runs the update dialog: it fetches a check file, compares its version with the installed one and
 * downloads the new archive on request. A successful CheckVersionFile fills the Available members
 * and the labels, after which bnManualCheckClick unlocks the download button and reports the
 * verdict. The download starts from the same UpdateCheckURL as the check. Interval, kind of
 * update, date of the last check and the optional address override share one section of the
 * settings file.
 */
#include "frm_update.h"

#include "exchange_support.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString Section = QStringLiteral("Updates");
// The size bound given to FetchUpdateData for the check file: 1,048,576 bytes.
constexpr qint64 MaxCheckFile = 1024 * 1024;
// Days between checks, in the order of the entries of cbInterval; 0 stands for manual checks. The
// settings file holds the days and not the index, so the third entry is stored as 7. A new entry
// needs its place in both lists and in the loop of the constructor.
const int Intervals[] = {0, 1, 7, 30};

using formparts::label;

} // namespace

// The address is read once, when the dialog is created, and is constant afterwards. A changed
// "CheckURL" setting therefore takes effect with the next dialog.
TF_Update::TF_Update(QWidget *Owner)
    : QDialog(Owner), UpdateCheckURL(IniReadString(Section, QStringLiteral("CheckURL"), UpdateCheckFileURL))
{
    setObjectName(QStringLiteral("F_Update"));
    setWindowTitle(QStringLiteral("Update-Prüfung..."));
    // Set before the dialog is visible, because Qt hides a visible window when its flags change.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *main = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    main->addWidget(PageControl1, 1);

    auto *info = new QWidget;
    {
        auto *g = new QGridLayout(info);
        lbCurrent = label("lbCurrent", QStringLiteral("Aktuelle Version:"), info);
        lbVerCurrent = label("lbVerCurrent", CurrentVersion + QStringLiteral(" (") + CurrentVersionDate + QStringLiteral(")"), info);
        lbAVailable = label("lbAVailable", QStringLiteral("Verfügbare Version:"), info);
        lbVerAv = label("lbVerAv", QStringLiteral("-"), info);
        g->addWidget(lbCurrent, 0, 0);
        g->addWidget(lbVerCurrent, 0, 1);
        g->addWidget(lbAVailable, 1, 0);
        g->addWidget(lbVerAv, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("Beschreibung:"), info), 2, 0, 1, 2);
        mInfo = ExchangeMemo("mInfo", QString(), info);
        mInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        g->addWidget(mInfo, 3, 0, 1, 2);
        lbDownLoadInfo = label("lbDownLoadInfo", QStringLiteral("Programm wird geladen, bitte einen Moment warten...."), info);
        lbDownLoadInfo->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        // Made visible by bnDownLoadInstallClick for the duration of a download.
        lbDownLoadInfo->hide();
        g->addWidget(lbDownLoadInfo, 4, 0, 1, 2);
        auto *row = new QHBoxLayout;
        bnManualCheck = ExchangeButton("bnManualCheck", QStringLiteral("Auf Update prüfen"), info);
        bnDownLoadInstall = ExchangeButton("bnDownLoadInstall", QStringLiteral("Neue Version laden und installieren"), info);
        // Stays locked until a check file has been obtained in this dialog; bnManualCheckClick
        // unlocks it.
        bnDownLoadInstall->setEnabled(false);
        row->addWidget(bnManualCheck);
        row->addWidget(bnDownLoadInstall);
        row->addStretch(1);
        g->addLayout(row, 5, 0, 1, 2);
        g->setColumnStretch(1, 1);
        g->setRowStretch(3, 1);
    }
    PageControl1->addTab(info, QStringLiteral("Information"));

    auto *settings = new QWidget;
    {
        auto *l = new QVBoxLayout(settings);
        // Room above each question, so that an umlaut at the start of a line ("Über") is not cut.
        const auto question = [settings](const QString &Text) {
            auto *q = new QLabel(Text, settings);
            q->setContentsMargins(0, 4, 0, 0);
            // Line height plus 8 pixels: a font 16 pixels high gets 24, of which 4 are the margin
            // above.
            q->setMinimumHeight(q->fontMetrics().height() + 8);
            return q;
        };
        l->addWidget(question(QStringLiteral("Wie oft soll nach einer neuen Programmversion gesucht werden?")));
        cbInterval = new QComboBox(settings);
        cbInterval->setObjectName(QStringLiteral("cbInterval"));
        cbInterval->addItems({QStringLiteral("Keine (manuel)"), QStringLiteral("1 Tag"), QStringLiteral("7 Tage"),
                              QStringLiteral("30 Tage")});
        l->addWidget(cbInterval);
        l->addWidget(question(QStringLiteral("Über welche neuen Versionen möchten Sie informiert werden?")));
        cbCheckType = new QComboBox(settings);
        cbCheckType->setObjectName(QStringLiteral("cbCheckType"));
        cbCheckType->addItems({QStringLiteral("Immer (Erweiterungen und Korrekturen)"),
                               QStringLiteral("Nur bei Fehlerkorrekturen")});
        l->addWidget(cbCheckType);
        l->addStretch(1);
    }
    PageControl1->addTab(settings, QStringLiteral("Einstellungen"));

    auto *buttons = new QHBoxLayout;
    bnHelp = ExchangeButton("bnHelp", QStringLiteral("&Hilfe"), this);
    bnClose = ExchangeButton("bnClose", QStringLiteral("Schließen"), this);
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnClose);
    main->addLayout(buttons);

    const int interval = IniReadInteger(Section, QStringLiteral("Interval"), 0);
    // The first entry is the fallback: a stored 30 selects index 3, whereas a stored 5 matches
    // nothing in Intervals and leaves "Keine (manuel)" selected.
    cbInterval->setCurrentIndex(0);
    for (int i = 0; i < 4; ++i)
        if (Intervals[i] == interval)
            cbInterval->setCurrentIndex(i);
    // A missing value counts as "All". Any other text than exactly "All" selects the second entry,
    // not just the "Bugfix" that writeCheckType stores.
    cbCheckType->setCurrentIndex(IniReadString(Section, QStringLiteral("Update-Type"), QStringLiteral("All")) ==
                                         QLatin1String("All")
                                     ? 0
                                     : 1);

    connect(bnManualCheck, &QPushButton::clicked, this, &TF_Update::bnManualCheckClick);
    connect(bnDownLoadInstall, &QPushButton::clicked, this, &TF_Update::bnDownLoadInstallClick);
    // activated is emitted for a choice made by the user, not for setCurrentIndex in code. Each
    // choice is stored at once, so it survives even when the window is closed by its frame or with
    // Escape.
    connect(cbInterval, &QComboBox::activated, this, [this] { writeInterval(); });
    connect(cbCheckType, &QComboBox::activated, this, [this] { writeCheckType(); });
    // Writes both values once more, which also puts the displayed defaults into the settings file
    // when the user has not touched the lists.
    connect(bnClose, &QPushButton::clicked, this, [this] {
        writeInterval();
        writeCheckType();
        accept();
    });
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("AutoUpdates.htm")); });
    resize(640, 420);
    WinMan.InitRescale(this);
}

TF_Update::~TF_Update()
{
    // Takes the dialog out of the window manager again, where InitRescale in the constructor had
    // entered it.
    WinMan.RemoveFrm(this);
}

void TF_Update::writeInterval()
{
    // An empty selection has the index -1, which would read in front of the array; in that case
    // the stored value is left alone.
    if (cbInterval->currentIndex() >= 0)
        IniWriteInteger(Section, QStringLiteral("Interval"), Intervals[cbInterval->currentIndex()]);
}

void TF_Update::writeCheckType()
{
    if (cbCheckType->currentIndex() >= 0)
        IniWriteString(Section, QStringLiteral("Update-Type"),
                       cbCheckType->currentIndex() == 0 ? QStringLiteral("All") : QStringLiteral("Bugfix"));
}

// The result tells whether the file was fetched, not whether it could be read. If ParseCheckFile
// yields nothing, the Available members and the labels keep their former content and the result is
// still true.
bool TF_Update::CheckVersionFile(const QString &URL, bool ShowErrors)
{
    QByteArray body;
    QString error;
    if (!FetchUpdateData(QUrl(URL), MaxCheckFile, body, error)) {
        // With ShowErrors off a failure shows up in the return value alone, which suits a check
        // the user did not ask for.
        if (ShowErrors)
            ShowMsg(QStringLiteral("Konnte Prüfdatei ") + URL + QStringLiteral(" nicht laden") + QLatin1Char('\n') + error);
        return false;
    }
    if (const auto info = ParseCheckFile(body)) {
        AvailableVersion = info->Version;
        AvailableVersionDate = info->Date;
        AvailableUpdateType = info->Type;
        AvailableDescription = info->Description;
        lbVerAv->setText(AvailableVersion + QStringLiteral(" (") + AvailableVersionDate + QStringLiteral(")"));
        mInfo->setPlainText(AvailableDescription);
    }
    return true;
}

// A failed fetch has already been reported by CheckVersionFile, so this ends early and leaves the
// download button and the date of the last check unchanged.
void TF_Update::bnManualCheckClick()
{
    if (!CheckVersionFile(UpdateCheckURL, true))
        return;
    // Depends on the fetch alone and not on the verdict below, so the archive can also be loaded
    // when the installed version is current.
    bnDownLoadInstall->setEnabled(true);
    // Stored as text with day and month padded to two digits; code that reads the value back must
    // use the same pattern.
    IniWriteString(Section, QStringLiteral("LastCheck"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    switch (CompareVersions(CurrentVersion, CurrentVersionDate, AvailableVersion, AvailableVersionDate)) {
    case TVersionVerdict::Newer:
        ShowMsg(QStringLiteral("Eine neuere Programm-Version liegt vor!"));
        break;
    case TVersionVerdict::Current:
        ShowMsg(QStringLiteral("Ihr Programm ist aktuell!"));
        break;
    // No statement can be made about the versions, so no message claims one.
    case TVersionVerdict::Unknown:
        break;
    }
}

// Loads the archive into the user's download folder, reports where it lies and opens that folder.
// On failure the dialog stays usable and the download can be tried again.
void TF_Update::bnDownLoadInstallClick()
{
    lbDownLoadInfo->show();
    // The download below holds up this function, so pending events are handled first; otherwise
    // the notice just shown might not be painted before it ends.
    QApplication::processEvents();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The desktop may name no download folder; the home directory takes its place.
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Receives the reason for a failure, while the failure itself is signalled by an empty file
    // path.
    QString error;
    // by name (user-named): the user's download folder (the desktop's, else his home)
    const QString file = DownloadVerifiedInstaller(
        QUrl(UpdateCheckURL), IniReadString(Section, QStringLiteral("InstallerExt"), QStringLiteral(".tar.gz")), folder, error);
    // Hidden before the result is examined, so the notice disappears on success and failure alike.
    lbDownLoadInfo->hide();
    if (file.isEmpty()) {
        ShowMsg(QStringLiteral("Die neue Programmversion konnte nicht geladen werden.") + QStringLiteral("\n\n") + error);
        return;
    }
    // The archive is only shown, never started: the user installs it after ending the program.
    ShowMsg(QStringLiteral("Die neue Programmversion wurde geladen und ihre Signatur geprüft:") + QStringLiteral("\n\n") +
            file + QStringLiteral("\n\n") +
            QStringLiteral("Beenden Sie Quillmap und installieren Sie die neue Version aus diesem Archiv."));
    // by name (user-named): the folder of the installer just downloaded into the user's download folder, handed to the
    //   desktop
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}
