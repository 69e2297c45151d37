#pragma once
// The favourite address files on the window side: the dialog "Datei aus Favoritenliste öffnen"
// (TF_Favorites) with its two pages, the options of a network entry (TF_OpenOptions), the
// favourites bar pcFiles of the main window and the commands that open and edit a favourite.
#include <QDialog>
#include <QString>

#include "favorites.h"
#include "file_menu_netstart.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class QTabWidget;
class TtwInput;

class TF_OpenOptions : public QDialog {
    Q_OBJECT
public:
    explicit TF_OpenOptions(QWidget *parent = nullptr);
    ~TF_OpenOptions() override;
    QLineEdit *edLoadFile;
    QLineEdit *edStartfileServer;
    QCheckBox *cbNoPasswNeeded;
    QCheckBox *cbShowInFavFiles;
    QCheckBox *cbHideStartDlg;
    QCheckBox *cbUsePolling;
    QPushButton *bnOK;
    QPushButton *bnESC;
    QPushButton *bnHelp;
    void bnOKClick();
    void SetFavorite(const TNetFavorite &Fav);
    TNetFavorite Favorite() const;
};

class TF_Favorites : public QDialog {
    Q_OBJECT
public:
    explicit TF_Favorites(QWidget *parent = nullptr);
    ~TF_Favorites() override;

    QTabWidget *PageControl1;
    QListWidget *lbLocal;
    QListWidget *lbNet;
    QLabel *pnStatus;

    // Rebuilds both lists from FavoritesList; each item carries its entry's index.
    void SetFavlistboxes();

    void bnOpenLocalClick();
    void bnAddLocalFileClick();
    void bnEditLocalFileClick();
    void bnRemoveClick(QListWidget *List);
    void MoveClick(QListWidget *List, bool Up);
    void bnAddNetFileClick();
    void bnEditNetfileClick();
    void bnOpenNetClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    static int EntryIndex(QListWidget *List, int Row);
    void SaveAndRefresh();
};

// ---------------------------------------------------------------- commands
// Opens the local file of a favourite entry ("name"), closing the open file first.
void OpenFavoriteFile(const QString &Entry);
// Edits a local favourite through the input dialog in file mode; true when the entry changed.
bool EditLocalFavorite(QString &Entry, bool &ShowInBar);
// Opens a server favourite (the network start with the entry's values). FromBar picks the texts
// of the favourites bar, otherwise those of the favourites dialog.
void OpenNetFavorite(const QString &Entry, bool FromBar);
// Saves FavoritesList and rebuilds the bar; a failed save is shown, the list in memory stays.
void SaveFavoritesAndRefreshBar();

// Rebuilds the tabs of the favourites bar from FavoritesList.
void RefreshFavoritesBar();
// Opens the favourite of a tab of the bar (closing the open file first).
void OpenFavoriteOfTab(int Index);
void ShowFavoritesDialog();
// Shows or hides the bar and remembers it.
void bnShowFavFilesClick();

// The texts of the server favourites: the dialog's and the bar's failure texts differ.
QString FavNetMissingText(const QString &Name);
inline const QString FavDialogFetchFailedText = NetStartFetchFailedText;
inline const QString FavBarFetchFailedText =
    QStringLiteral("Datei existiert nicht (mehr) auf dem Server oder es besteht kein Zugriff!\r\n\r\nMöglicherweise war "
                   "auch die Eingabe eines Passworts erforderlich!\r\n\r\nBitte wenden Sie sich an Ihren "
                   "Netzwerkadministrator für weitere Unterstützung.");

// Dialog hooks for tests. Empty: exec().
using TFavoritesDialogFn = std::function<void(TF_Favorites &Dialog)>;
TFavoritesDialogFn &FavoritesDialogHook();
using TOpenOptionsDialogFn = std::function<int(TF_OpenOptions &Dialog)>;
TOpenOptionsDialogFn &OpenOptionsDialogHook();
using TFavoriteInputFn = std::function<int(TtwInput &Dialog)>;
TFavoriteInputFn &FavoriteInputHook();

void InstallFavoriteCommands();
void UninstallFavoriteCommands();
