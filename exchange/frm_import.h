#pragma once
// The six-step import wizard: file, separator, special format, field assignment, start, and
// the records read for checking; "Fertig" takes them into the open file.
#include "delimited_reader.h"
#include "exchange_support.h"
#include "import_builder.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTableWidget;

// The result grid: a view over ImportAdrList (no copy of the values); row 0 of the grid is
// the header, so the model's rows are the records.
class TImportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    // The list changed; Captions are the extra-field names the header shows.
    void Reset(const QString &Captions);

private:
    QString m_captions;
};

class TF_Import : public TExchangeWizard {
    Q_OBJECT
public:
    explicit TF_Import(QWidget *Owner = nullptr);
    ~TF_Import() override;

    QLineEdit *txtDateiName = nullptr;
    QPushButton *bnSearch = nullptr;
    QCheckBox *cbInfoMultiLineCheck = nullptr;
    QComboBox *cbFormat = nullptr;
    QCheckBox *chkOEM_Ansi = nullptr;
    QCheckBox *cbAnfuehrung = nullptr;
    QListWidget *lbImportFields = nullptr;
    QTableWidget *sgAssign = nullptr;
    QPushButton *sbAssign = nullptr;
    QPushButton *sbFree = nullptr;
    QPushButton *sbFreeAll = nullptr;
    QPushButton *sbAssignAll = nullptr;
    QPushButton *bnRestoreFields = nullptr;
    QPushButton *bnSaveFields = nullptr;
    QCheckBox *CbSkipFirst = nullptr;
    QCheckBox *cbTakeImportNamesForExtraFields = nullptr;
    QTableWidget *sgData = nullptr;
    QTableView *sgImport = nullptr;
    TImportModel *ImportModel = nullptr;
    // Below the result: the columns of the file that no field takes.
    QLabel *lbNotTaken = nullptr;
    // Beside the preview: the encoding the file is read in, as found or as chosen; below it a
    // note when the encoding was guessed.
    QComboBox *cbEncoding = nullptr;
    QLabel *lbEncodingNote = nullptr;
    // A file that holds vCards: the user chose to import it as such; the wizard has closed and
    // its caller imports the cards.
    QString VCardFile;

    void bnSearchClick();
    void sbAssignClick();
    void sbFreeClick();
    void sbFreeAllClick();
    void sbAssignAllClick();
    void bnSaveFieldsClick();
    void bnRestoreFieldsClick();
    // Selects the preview column of the clicked import-field item.
    void lbImportFieldsClick();
    // Types a character into the assignment grid: the next row whose field id begins with it.
    void sgAssignKeyPress(QChar Key);
    // Turns one line into a record of ImportAdrList.
    bool AddToDataBase(const QString &Line, QChar Sep);
    // The assignment rows (field id, "+"-joined items).
    QList<TAssignmentRow> Assignment() const;
    // The extra-field names the import will give at "Fertig" (16 names each followed by "#");
    // empty when none are taken.
    QString PendingCaptions() const { return m_pendingCaptions; }
    // The longest record (in characters) the wizard reads; a longer one stops the reading.
    qsizetype MaxRecordChars = DefaultMaxRecordChars;

private:
    void bnWeiterClick() override;
    void bnBackClick() override;
    void showStep();
    // SameFile: the columns are the same as before (another encoding): assignments follow them
    // by their numbers. The lines are read off the window's thread while the window waits;
    // false when they could not be read or the wizard was closed meanwhile.
    bool readPreview(bool SameFile = false);
    void cbEncodingChange();
    void showEncoding(const TFoundEncoding &Found);
    void bnStart();
    void finish();
    QString takeExtraFieldNames() const;
    void assignItem(int Row, const QString &Item);
    TDelimitedOptions readOptions() const;
    QString m_fileName;
    QChar m_sep = QLatin1Char(';');
    QString m_special;
    bool m_oemText = false;
    QString m_encoding; // chosen in cbEncoding; empty: as the reader finds it
    QString m_pendingCaptions;
    QString m_importCategory; // chosen in the category step; empty when none is imposed
    std::unique_ptr<TImportAssignment> m_assignment;
    QString m_now;
};
