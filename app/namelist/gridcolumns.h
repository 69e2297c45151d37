#pragma once
// Field-by-field bindings between the address data and the windows: the columns of the name
// list and the dialog that chooses the visible ones (Tf_SelectSGFields), and for the address
// window the captions of its extra-field labels, the row layout of its panels and the filling
// of its controls from a record.
//
// Address window controls are found by name without regard to letter case, in creation order:
// "txt" + field name, else "cbo" + field name, else "clb" + field name.
#include "tw_settings.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QListWidget;
class QTableView;
class QWidget;
struct TAdresse;

// The name list's default column width.
inline constexpr int NameListDefaultColWidth = 105;

// Sets the name list's columns up from the field list (one per field, NEXTREMIND without a header)
// and makes GridColumnFields the ids that can become columns (all but NEXTREMIND).
void SetupAdrGridColumns();
// Stacks the controls of a container in rows by their "Tag" property, below LayoutTopMargin
// (the address window asks for 7 while it arranges its panels).
void ArrangeEditRows(QWidget *Container, int LayoutTopMargin = 0);
// Captions of the labels lbFeld1 .. lbFeld16 of a window from "#"-separated captions.
void SetFieldCaptions(QWidget *Form, const QString &Captions);

// The first control below Root (in creation order) whose object name equals Name without regard
// to case; nullptr when there is none.
QWidget *FindControlByName(QWidget *Root, const QString &Name);
// Fills the address window from a record (fields by control name, the memo, the category box,
// the table frames and the table page captions).
void SetMaskFieldsToEditFields(const TAdresse *Adr, QWidget *AdrWork);
// The same for the current address (CurrentAdrIndex); an index outside AdrList raises.
void SetMaskFieldsToEditFields(QWidget *AdrWork);
// A table frame of the address window is filled by Seams.FillTableFrame (tw_settings.h).

// The column dialog "Anzuzeigende Felder auswählen".
class Tf_SelectSGFields : public QDialog {
    Q_OBJECT
public:
    Tf_SelectSGFields(QWidget *Owner, QTableView *Grid);
    ~Tf_SelectSGFields() override;

    QTableView *SG;
    QListWidget *clbFields;
    QComboBox *cbSaveType;
    class QPushButton *bnOK, *bnCancel, *bnRestoreGridStandard, *bnRestoreFactorySettings;
    class QMenu *popSelFields;

    void FormCreate();
    void bnOKClick();
    void bnRestoreGridStandardClick();
    void bnRestoreFactorySettingsClick();
    void Alleabwhlen1Click();
    void Alleauswhlen1Click();

private:
    void Restore(const QString &Text);
};

// Shows the column dialog for sgNames modally and frees it.
void ShowSelectGridFields();
// Wires the column commands (called by InstallNameListParts).
void InstallGridColumns(class Tfrm_Main *Form);
