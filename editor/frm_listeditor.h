#pragma once
// The list editor: one modal dialog for every short list of texts the user maintains (categories,
// value lists of the address window, subject and reference lists). The caller fills lbKat, sets
// the caption and the dialog's KatverwSection, KatverwIniFile and KatverwOnRename, shows the
// dialog and reads lbKat back after OK. When KatverwIniFile names a file, OK writes the list into
// its section KatverwSection ("NrOf" and "Kat1" ... "KatN"), erasing the section first.
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;

// Says why Text cannot be the name of a category (a control character, or the "+" that joins the
// categories of an address) and returns true; false for a name that can be taken.
bool RefusedCategoryName(const QString &Text);

class Tfrm_Katverw : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Katverw(QWidget *Owner = nullptr);
    ~Tfrm_Katverw() override;

    QListWidget *lbKat = nullptr; // sorted; an entry shows its text up to the first "|"
    QPushButton *bnNew = nullptr;
    QPushButton *bnEdit = nullptr;
    QPushButton *bnDel = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnEsc = nullptr;
    QCheckBox *cbSpalten = nullptr;
    QPushButton *bnHelpInfo = nullptr; // its tool tip chooses the help topic

    // Set by the caller before the dialog is shown.
    QString KatverwSection;
    QString KatverwIniFile;
    // Consulted before an entry is renamed; False keeps the entry. Empty: every rename is taken.
    std::function<bool(const QString &OldName, const QString &NewName)> KatverwOnRename;
    // The text question of New and Edit (caption, prompt, value in and out); True on OK. Empty:
    // the platform's standard text input dialog; tests answer it here.
    std::function<bool(const QString &Caption, const QString &Prompt, QString &Value)> KatverwInputQuery;

    // The entries in list order.
    QStringList Items() const;
    void SetItems(const QStringList &Items);

    void bnNewClick();
    void bnEditClick();
    void bnDelClick();
    void bnOkClick();
    void bnHelpInfoClick();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    bool refusedCategoryText(const QString &Text);
    void addSorted(const QString &Text);
    bool m_posSaved = false;
};
