#pragma once
// The list layout dialog "Layout festlegen": name, headline, margins, paper, index letters,
// numbering, ruling lines, font and (for the user's own lists) the table columns with their titles
// and widths. The print dialog fills it, shows it and reads the layout back from the settings
// section after OK; the dialog writes only on OK.
#include "print_state.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

class Tf_Layout : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Layout(QWidget *Owner = nullptr);
    ~Tf_Layout() override;

    QLabel *lbInfo;
    QTabWidget *pcLayout;
    QWidget *tsGlobal, *tsPage, *tsFont, *tsFields;
    QLineEdit *edDescr;
    QCheckBox *cbIndexInText, *cbIndexRight, *cbIndexNewPage, *CbNumering;
    QLabel *lbIndexBuchstaben;
    QCheckBox *cbHorzLine, *cbVertLine;
    QLineEdit *edTitle;
    QComboBox *cbPaperSize, *cbOrientation;
    QLineEdit *edLeft, *edRight, *edTop, *edBottom;
    QComboBox *CbFont;
    QSpinBox *seFontSize;
    QLabel *lbReciever;
    QTableWidget *sgListFields;
    QComboBox *cbFields;
    QPushButton *sbAdd, *sbRemove;
    QLabel *lbWidth;
    QPushButton *bnOk, *bnESC, *bnHelp;

    // The settings section the layout is written to.
    QString Section;

    // The controls from a layout (paper, orientation, margins, index boxes, lines, font).
    void SetLayout(const TListLayout &L);
    // Hides the pages of the user's own lists for a standard list: paper, orientation and lines
    // fixed; from the fourth standard list on (LimitedOptions) also the index boxes and margins.
    void SetStandardList(bool LimitedOptions);
    bool IsTabShown(QWidget *Page) const;

    // What showing the dialog does: the numbering box and the field table of the visible pages.
    void FormShow();
    // The field combo and the column table from a settings section.
    void SetFieldList(const QString &IniSecName);
    // "Textbreite: N mm,  Rest: M mm" for the paper, the margins and the column widths.
    void FieldsCalcWidth();
    void sbAddClick();
    void sbRemoveClick();
    // Writes the layout to Section and closes with OK; refuses an empty name and margins or
    // column widths that are no whole numbers.
    void bnOkClick();

    // The column title a field gets when it is added: its name, or for an extra field the file's
    // caption of it (empty when the file names none).
    static QString FieldTitle(const QString &Field);
    // The columns as "@" lists, each cell followed by "@" (row 0 fields, 1 titles, 2 widths).
    QString ColumnList(int Row) const;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void applySampleFont();
    bool m_shown = false;
};
