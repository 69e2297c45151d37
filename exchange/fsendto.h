#pragma once
// The recipient picker "E-Mail Empfänger auswählen...": the e-mail addresses of the shown
// addresses, searched by name and moved into the To, Cc and Bcc lists, which can be kept as a
// named group file ("*.grp" in the data folder).
#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QTableView;
class QToolButton;
class TAdrList;
class TMyStrList;

// One candidate of the picker: "Name,Vorname" (or "Name"), " (2)" appended for the second e-mail.
struct TMailCandidate {
    QString Text;
    int AdrIndex = -1;
    bool Second = false;
};
// The candidates of the shown addresses, sorted by text without regard to letter case.
QList<TMailCandidate> BuildMailCandidates(const TAdrList &List, const TMyStrList &Shown);
// The row the name search selects (Current when nothing matches): the first candidate beginning
// with the text before the first blank; with a text after the blank, the first from there on whose
// text after its own first blank (the whole text when it has none) contains it too.
int FindMailCandidate(const QList<TMailCandidate> &Candidates, const QString &Search, int Current);

// A group name is a plain file name: no folder parts, no "<", ">", ":", no control characters.
bool IsPlainGroupName(const QString &Name);
// Appends the entries of a group file ("to:", "cc:", "bcc:" switch the list; lines before the
// first marker are ignored; a byte-order mark is skipped). False when the file cannot be read.
bool ReadGroupFile(const QString &FileName, QStringList &To, QStringList &Cc, QStringList &Bcc);
// Writes a group file (UTF-8 with byte-order mark) through a work file. False on failure.
bool WriteGroupFile(const QString &FileName, const QStringList &To, const QStringList &Cc, const QStringList &Bcc);

class Tf_SendTo : public QDialog {
    Q_OBJECT
public:
    explicit Tf_SendTo(QWidget *owner = nullptr);
    ~Tf_SendTo() override;

    void SetTargets(const QStringList &To, const QStringList &Cc, const QStringList &Bcc);
    void Targets(QStringList &To, QStringList &Cc, QStringList &Bcc) const;
    void SetCounter();
    // Moves the selected candidates into Target.
    void MoveSelected(QListWidget *Target);
    void LoadGroup(const QString &Name);
    void SaveGroup();
    void SelectRow(int Row);
    int CandidateCount() const { return int(m_candidates.size()); }

    QComboBox *cbGroup;
    QToolButton *sbSaveGroup;
    QLineEdit *Edit1;
    QTableView *sgMails;
    QLabel *pnInfo, *lbAllCount, *lbToCount, *lbCCCount, *lbBCCCount, *lbDirInfo;
    QToolButton *bnTo, *bncc, *bnbcc;
    QListWidget *lbTo, *lbcc, *lbbcc;
    QCheckBox *cbAddNames;
    QMenu *popListEdit;
    QAction *removeItem, *AlleEintrgeentfernen1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3;

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    QString MailOf(const TMailCandidate &C) const;
    QList<TMailCandidate> m_candidates;
    QListWidget *m_aktlb = nullptr;
};
