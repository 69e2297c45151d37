/*
 * Closes the open address file and prepares the end of the program, asking about unsaved changes
 * on the way. CloseAdrFile and CheckBeforeExit first call StoreStartView, then settle the question
 * through askSaveChanges; CloseAdrFileSilently skips both. closeFile then resets the shared
 * globals of the open file, so anything that needs the old name, view or address must run before
 * it. CheckBeforeExit does not call closeFile: it writes the settings while the lists are still
 * filled and reports through CanClose whether the program may end.
 */
#include "adr_close.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_load.h"
#include "adr_recordline.h"
#include "adr_save.h"
#include "file_commands.h"
#include "lockfile.h"
#include "session_hooks.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QFileInfo>

const QString SaveQuestionText =
    QStringLiteral("Letzte Änderungen noch nicht gespeichert. Änderungen können sich sowohl auf Adressen als auch auf "
                   "Änderungen von Programmeinstellungen beziehen!") +
    QStringLiteral("\r\r") + QStringLiteral("Diese gehen verloren, wenn Sie jetzt nicht speichern!");

namespace {

// Returns 1 for save, 2 for discard and 4 for cancel. A hook replaces the dialog completely, so it
// has to answer with the same codes. Closing the dialog without choosing Yes or No counts as 4.
int askSaveChanges(const QString &Caption)
{
    if (SessionHooks().AskSaveChanges)
        return SessionHooks().AskSaveChanges(Caption, SaveQuestionText);
    switch (MsgDlg(SaveQuestionText, mtConfirmation, mbYesNoCancel, 0)) {
    case mrYes:
        return 1;
    case mrNo:
        return 2;
    default:
        return 4;
    }
}

// The save behind "&Speichern" of the question: "Kopie speichern unter" while the file is read-only.
void saveForQuestion()
{
    if (SessionReadOnlyBannerVisible())
        SaveCopyAs();
    else
        SaveCurrentFile();
}

// The address at CurrentAdrIndex, or nullptr when there is none.
const TAdresse *currentAdr()
{
    // With 3 addresses the indexes 0 to 2 pass; -1, the value closeFile leaves behind, and 3 both
    // give nullptr.
    if (CurrentAdrIndex < 0 || CurrentAdrIndex >= AdrList.Count())
        return nullptr;
    return AdrList[CurrentAdrIndex];
}

// Asks nothing and saves no addresses; callers settle unsaved changes first. CurrentFileName must
// stay set until the network and settings steps are done, because both test it and pass it on.
void closeFile()
{
    // 3 - 5
    LoadFromNetStream = false;
    if (SessionHooks().ClearMainView)
        SessionHooks().ClearMainView();
    AdrList.Clear();
    HighestAdrID = 0;
    ViewList.Clear();
    ViewList.ItemIndex = -1;
    CurrentAdrIndex = -1;
    FileInfo.Password.clear();
    FileInfo.PassWordUtf8.clear();
    FilterList.Clear();
    AdrBrowseHistory.Clear();
    AdrBrowsePos = -1;
    for (int p : {0, 2, 4, 5, 9})
        SessionSetStatusPanel(p, QString());
    SessionSetStatusPanel(1, QStringLiteral("0 ma"));
    CategoryFilter.clear();
    // From here the view of the closed file is lost, which is why CloseAdrFile stores it
    // beforehand.
    StartViewSetting = DefaultStartView;
    // 6
    if (NetworkMode && !CurrentFileName.isEmpty()) {
        // An installed hook takes over the network close; the three flags are reset here only
        // without one.
        if (SessionHooks().NetCloseFile) {
            SessionHooks().NetCloseFile(CurrentFileName);
        } else if (NetConnected) {
            NetUsePolling = false;
            NetworkMode = false;
            NetConnected = false;
        }
    }
    // 7 - 8
    if (!CurrentFileName.isEmpty()) {
        // The entries are keyed by the file name without its folder, unlike those in "LoadKat" and
        // "Suchfilter", which use the name as it is passed.
        const QString name = QFileInfo(CurrentFileName).fileName();
        if (SessionHooks().GridSettingsText)
            IniWriteStringTo(GridSettingsIniFile, name, GridSettingsKey, SessionHooks().GridSettingsText());
        IniWriteInteger(QStringLiteral("LetzteKategorie"), name, CurrentKatIndex);
    }
    // 9 - 11
    ReleaseFileLock();
    CurrentFileName.clear();
    SessionSetCaption(SessionProgramTitle());
    SessionSetStatusPanel(2, QStringLiteral("0 kb"));
    SessionSetCategories({}, -1);
    TableDefList.Clear();
    SessionUpdateAdrView(false);
    SessionSelectFunctionTab(false);
    FileInfo.Password.clear();
    FileInfo.PassWordUtf8.clear();
    AdrFileModified = false;
    LoadedFileSize = -1;
}

} // namespace

// Replaces only fields of StartViewSetting that already hold something: field 1 takes the category
// text, field 4 the ID of the current address. An empty field stays empty.
void StoreStartView(const QString &FileName, const QString &ViewText)
{
    if (FileName.isEmpty() || FileName == QLatin1String("unbenannt"))
        return;
    if (!GetSepField(QLatin1Char('#'), StartViewSetting, 1).isEmpty())
        SetSepField(QLatin1Char('#'), StartViewSetting, ViewText, 1);
    // With an empty view nothing is written to the settings, though field 1 may already have
    // changed in memory.
    if (ViewList.Count() == 0)
        return;
    if (!GetSepField(QLatin1Char('#'), StartViewSetting, 4).isEmpty()) {
        // Without a current address the stored one stays.
        if (const TAdresse *a = currentAdr())
            SetSepField(QLatin1Char('#'), StartViewSetting, QString::number(a->ID), 4);
    }
    IniWriteString(QStringLiteral("LoadKat"), FileName, StartViewSetting);
}

// Returns false when the file stays open, so a caller must not go on to load another one then. In
// network mode no question is asked.
bool CloseAdrFile()
{
    StoreStartView(CurrentFileName, SessionCategoryText());
    if (!NetworkMode && AdrFileModified) {
        switch (askSaveChanges(QStringLiteral("Rückfrage vor schließen"))) {
        case 1:
            saveForQuestion();
            // A flag still set after saving means the changes were not stored, so the file stays
            // open rather than losing them.
            if (AdrFileModified)
                return false;
            break;
        case 2:
            break;
        default:
            return false;
        }
    }
    closeFile();
    return true;
}

// Drops unsaved changes without asking and does not store the start view; closeFile still writes
// the grid settings and the last category.
void CloseAdrFileSilently()
{
    AdrFileModified = false;
    closeFile();
}

void CheckBeforeExit(bool &CanClose)
{
    if (!CurrentFileName.isEmpty())
        StoreStartView(CurrentFileName, SessionCategoryText());
    // When this save clears the flag, the question below is skipped; otherwise the user is still
    // asked.
    if (OptAutoSaveAtEnd && AdrFileModified && !NetworkMode)
        SaveCurrentFile();
    if (AdrFileModified && !NetworkMode) {
        if (SessionHooks().Beep)
            SessionHooks().Beep();
        switch (askSaveChanges(QStringLiteral("Rückfrage vor beenden"))) {
        case 1:
            SaveCurrentFile();
            if (AdrFileModified) {
                CanClose = false;
                return;
            }
            CanClose = true;
            break;
        case 2:
            CanClose = true;
            break;
        // Cancelling leaves before any settings are written, the network is shut down or the lock
        // is released, so work can continue.
        case 4:
            CanClose = false;
            return;
        default:
            break;
        }
    }
    QString error;
    // A failure here is only collected in error, so the remaining shutdown steps still run and the
    // message comes at the end.
    try {
        TIniFile ini(IniFileName);
        if (SessionHooks().WriteWindowSettings)
            SessionHooks().WriteWindowSettings(ini);
        if (!CurrentFileName.isEmpty())
            ini.WriteString(QStringLiteral("Suchfilter"), CurrentFileName,
                            SortField1 + QLatin1Char('#') + SortField2 + QLatin1Char('#') + SortField3);
        if (ViewList.Count() > 0) {
            // Only a valid current row names an address.
            const int row = ViewList.ItemIndex;
            if (row >= 0 && row < ViewList.Count()) {
                // The view stores indexes into AdrList, not records, so the value is checked
                // against the list before use.
                const int idx = ViewList.Objects(row);
                if (idx >= 0 && idx < AdrList.Count())
                    ini.WriteInteger(QStringLiteral("Start"), QStringLiteral("LastAdrID"), AdrList[idx]->ID);
            }
        }
        const QString kat = SessionCategoryText();
        if (!kat.isEmpty())
            ini.WriteString(QStringLiteral("Start"), QStringLiteral("LastKat"), kat);
        ini.WriteString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), LastFileName);
        if (!CurrentFileName.isEmpty())
            ini.WriteInteger(QStringLiteral("LetzteKategorie"), QFileInfo(CurrentFileName).fileName(), CurrentKatIndex);
        ini.UpdateFile();
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // Has its own try block so that the grid settings are attempted even when the block above
    // failed; its note is appended to the earlier error.
    if (!CurrentFileName.isEmpty() && SessionHooks().GridSettingsText) {
        try {
            IniWriteStringTo(GridSettingsIniFile, QFileInfo(CurrentFileName).fileName(), GridSettingsKey,
                             SessionHooks().GridSettingsText());
        } catch (...) {
            error += QStringLiteral(" (SaveFileIniStr) ");
        }
    }
    if (SessionHooks().NetShutdown)
        SessionHooks().NetShutdown();
    // When no question was asked, CanClose still has the value the caller passed in, and that
    // decides whether the lock is released.
    if (CanClose) {
        ReleaseFileLock();
        FreeUsageTimer();
    }
    ProgramClosing = true;
    if (!error.isEmpty() && InstallMode != QLatin1String("Mobile"))
        ShowMsg(QStringLiteral("In \"Prog_CloseQuery\": Die Programmeinstellungen konnten nicht vollständig gespeichert "
                               "werden.") +
                LineBreaks(2) + error + LineBreaks(2) + QStringLiteral("Das Programm wird aber dennoch beendet."));
}
