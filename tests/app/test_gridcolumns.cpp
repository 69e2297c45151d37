// The name list's columns, the column dialog and the address window's field bindings.
#include "adr_load.h"
#include "adr_session.h"
#include "gridcolumns.h"
#include "main_view.h"
#include "options.h"
#include "test_namelist_support.h"
#include "tw_msgdlg.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

using namespace nltest;

namespace {

// Each test works on the grid of a window that the base fixture builds. The layout file, the
// FillTableFrame hook and the table list outlive a single test, so TearDown resets them.
class GridColumnsTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the model below is taken from its grid.
        NameListWindowTest::SetUp();
        // The layouts lie beside the settings file (SettingsFolder); SettingsDir, as the data
        // unit sets it, ends without a "/".
        QFile::remove(SettingsFolder() + GridSettingsIniFile);
        // The cast gives null if the grid holds another kind of model. The pointer is fetched
        // once, so the tests rely on layout changes altering this model and not replacing it.
        model = qobject_cast<TNameListModel *>(grid->model());
    }
    void TearDown() override
    {
        QFile::remove(SettingsFolder() + GridSettingsIniFile);
        // The hook may hold a lambda that refers to a test's local variables, which are gone by
        // now.
        Seams.FillTableFrame = nullptr;
        Session().TableDefList.Clear();
        NameListWindowTest::TearDown();
    }
    // Gives 0 for a hidden column, so one number tests both visibility and width.
    int Width(int c) const { return grid->isColumnHidden(c) ? 0 : grid->columnWidth(c); }

    TNameListModel *model = nullptr;
};

TEST_F(GridColumnsTest, SetUpFromTheFieldListAndTheBuiltInLayout)
{
    SetupAdrGridColumns();
    ASSERT_EQ(model->columnCount(), 59);
    EXPECT_EQ(model->ColumnField(0), QStringLiteral("NAME"));
    EXPECT_EQ(model->ColumnField(47), QString()); // NEXTREMIND gets no header
    EXPECT_EQ(model->ColumnField(48), QStringLiteral("PICTUREPATH"));
    // The role holds the position in the field list, not the column number. Column 47 has no field
    // and takes no id, so column 48 carries id 47. That also explains 59 columns against 58
    // fields.
    EXPECT_EQ(model->headerData(48, Qt::Horizontal, GridFieldIdRole).toInt(), 47);
    ASSERT_EQ(GridColumnFields.size(), 58);
    EXPECT_FALSE(GridColumnFields.contains(QStringLiteral("NEXTREMIND")));

    RestoreGridDefaults(DefaultGridSettings());
    // Restoring a layout changes the number of columns as well as their order: 59 become 55, and
    // NAME moves from column 0 to column 2.
    ASSERT_EQ(model->columnCount(), 55);
    EXPECT_EQ(model->ColumnField(0), QStringLiteral("ANREDEKOPF"));
    EXPECT_EQ(model->ColumnField(2), QStringLiteral("NAME"));
    EXPECT_EQ(model->ColumnField(54), QStringLiteral("DSGVOANONYMISIERT"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ANREDEKOPF"));
    // The built-in widths come from another font: a narrower one grows to show its whole
    // heading, a wider one stays as it is.
    const int heading = grid->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("ANREDEKOPF"));
    EXPECT_GT(heading, 53);
    EXPECT_GE(Width(0), heading);
    EXPECT_EQ(Width(10), 171);
    // A layout text written and read again gives the same columns.
    const QString text = GridSettingsToText(grid);
    // The grid is compared through its text, so this covers what the text stores and nothing
    // beyond it.
    RestoreGridDefaults(text);
    EXPECT_EQ(GridSettingsToText(grid), text);
}

TEST_F(GridColumnsTest, DraggedColumnsAreStoredInTheirNewPlace)
{
    RestoreGridDefaults(DefaultGridSettings());
    const QString first = model->ColumnField(0);
    const int w0 = Width(0);
    // By itself Qt would only change the visual order and leave the model alone. The checks below
    // want the move carried into the model: column 2 now holds the field, and the header shows
    // column 2 at place 2 again.
    grid->horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(model->ColumnField(2), first);
    EXPECT_EQ(grid->horizontalHeader()->visualIndex(2), 2);
    EXPECT_EQ(Width(2), w0);
    // The layout text has parts divided by "#". The third part lists the field ids in column
    // order, divided by commas, so its entry 2 belongs to the column just dragged there.
    const QStringList ids = GridSettingsToText(grid).split(QLatin1Char('#')).at(2).split(QLatin1Char(','));
    EXPECT_EQ(ids.at(2), QStringLiteral("13"));
}

TEST_F(GridColumnsTest, ColumnDialogWritesTheLayoutOfTheFile)
{
    RestoreGridDefaults(DefaultGridSettings());
    // Has to happen before the dialog is built, since the dialog takes its check marks from the
    // grid as it finds it.
    grid->setColumnHidden(2, true);
    Tf_SelectSGFields dlg(window.get(), grid);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Anzuzeigende Felder auswählen"));
    ASSERT_EQ(dlg.clbFields->count(), 55);
    // The list shows the field ids as they stand in the headers, not the captions.
    EXPECT_EQ(dlg.clbFields->item(0)->text(), QStringLiteral("ANREDEKOPF"));
    EXPECT_EQ(dlg.clbFields->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg.cbSaveType->currentText(), QStringLiteral("Geladende Datei"));
    EXPECT_TRUE(dlg.cbSaveType->isEnabled());

    dlg.clbFields->item(1)->setCheckState(Qt::Unchecked);
    dlg.clbFields->item(2)->setCheckState(Qt::Checked);
    // This width is set on the grid while the dialog is open. OK must keep it for a column that
    // stays visible, whereas column 2, shown again, gets the default width.
    grid->setColumnWidth(3, 77);
    dlg.bnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Width(1), 0);
    EXPECT_EQ(Width(2), NameListDefaultColWidth); // not the width it had before it was hidden
    EXPECT_EQ(Width(3), 77);
    // The layout of a loaded file is stored in a section named after that file.
    const QString stored = IniReadStringFrom(GridSettingsIniFile, QStringLiteral("Test.qlmap"), GridSettingsKey, QString());
    EXPECT_EQ(stored, GridSettingsToText(grid));
    EXPECT_TRUE(QFileInfo::exists(SettingsFolder() + QStringLiteral("QLMGRIDS.INI")));
    // Saving for one file must leave the user's own standard, kept under QLMAP7 in the main
    // settings, unwritten.
    EXPECT_TRUE(IniReadString(QStringLiteral("QLMAP7"), GridSettingsKey, QString()).isEmpty());
}

TEST_F(GridColumnsTest, WithoutAFileOnlyTheOwnStandardAndItsRestore)
{
    RestoreGridDefaults(DefaultGridSettings());
    const QString factoryText = GridSettingsToText(grid);
    // With no file name there is nothing to store a file layout under, so the dialogs below
    // preselect entry 1 and lock the choice.
    Session().CurrentFileName.clear();
    {
        // Nothing saved yet: the message, and the dialog closes with OK all the same.
        ScopedMsgResponder r;
        Tf_SelectSGFields dlg(window.get(), grid);
        dlg.bnRestoreGridStandard->click();
        // An assertion that ends the test, because the next line takes the first message from the
        // list.
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Messages().first(), QStringLiteral("Es wurde noch keine Standard-Einstellungen gespeichert."));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    Tf_SelectSGFields dlg(window.get(), grid);
    EXPECT_EQ(dlg.cbSaveType->currentIndex(), 1);
    EXPECT_FALSE(dlg.cbSaveType->isEnabled());
    // Unchecks the whole list, so that item 4, checked next, is the one left to show.
    dlg.Alleabwhlen1Click();
    dlg.clbFields->item(4)->setCheckState(Qt::Checked);
    dlg.bnOKClick();
    const QString standard = IniReadString(QStringLiteral("QLMAP7"), GridSettingsKey, QString());
    EXPECT_EQ(standard, GridSettingsToText(grid));
    EXPECT_FALSE(QFileInfo::exists(SettingsFolder() + QStringLiteral("QLMGRIDS.INI")));
    EXPECT_EQ(Width(0), 0);
    EXPECT_GT(Width(4), 0);

    // The factory layout shows every column again; the own standard brings the saved one back.
    Tf_SelectSGFields factory(window.get(), grid);
    // Goes back to the layout the test began with, so the text must equal the one taken before any
    // dialog was opened.
    factory.bnRestoreFactorySettings->click();
    EXPECT_EQ(GridSettingsToText(grid), factoryText);
    // The built-in widths come from another font: a narrower one grows to show its whole
    // heading, a wider one stays as it is.
    const int heading = grid->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("ANREDEKOPF"));
    EXPECT_GT(heading, 53);
    EXPECT_GE(Width(0), heading);
    EXPECT_EQ(Width(10), 171);
    Tf_SelectSGFields own(window.get(), grid);
    // Works without a message this time because the OK above stored a standard. The text also
    // proves that restoring the factory layout did not overwrite it.
    own.bnRestoreGridStandard->click();
    EXPECT_EQ(GridSettingsToText(grid), standard);
}

// A stand-in for the address window with controls named as the editor names them.
struct AdrWorkForm {
    // Owns the controls below through Qt's parent chain. The plain pointers stay valid as long as
    // this struct lives and must not be deleted.
    QWidget form;
    QLineEdit *txtKategorie, *txtDSGVOAnmerkung;
    QComboBox *cboKategorie, *cboAnrede, *txtOrt;
    QListWidget *clb;
    QPlainTextEdit *txtInfo;
    QTabWidget *PCTabelle;
    QWidget *frames[3];

    AdrWorkForm()
    {
        // Some controls sit in this panel and others directly on the form, so a search by name has
        // to go down into nested widgets.
        auto *panel = new QWidget(&form);
        panel->setObjectName("pnLeft");
        txtKategorie = new QLineEdit(panel);
        txtKategorie->setObjectName("txtKategorie");
        cboKategorie = new QComboBox(panel);
        cboKategorie->setObjectName("cboKategorie");
        txtDSGVOAnmerkung = new QLineEdit(panel);
        txtDSGVOAnmerkung->setObjectName("txtDSGVOAnmerkung");
        cboAnrede = new QComboBox(panel);
        cboAnrede->setObjectName("cboAnrede");
        cboAnrede->addItems({"Herr", "Frau"});
        // A combo box in spite of the "txt" in its name, so the name's prefix does not tell the
        // type of control.
        txtOrt = new QComboBox(&form);
        txtOrt->setObjectName("txtOrt");
        txtOrt->setEditable(true);
        clb = new QListWidget(&form);
        clb->setObjectName("clbDSGVOSpeicherGrund");
        for (const char *t : {"Vertrag", "Einwilligung", "Gesetz"}) {
            auto *item = new QListWidgetItem(QString::fromUtf8(t), clb);
            // A list item shows a check box only once a check state has been set, so even the
            // unchecked items need this call.
            item->setCheckState(Qt::Unchecked);
        }
        // Checked in advance, and not named in the record below, to show that filling leaves such
        // an item checked.
        clb->item(2)->setCheckState(Qt::Checked);
        txtInfo = new QPlainTextEdit(&form);
        txtInfo->setObjectName("txtInfo");
        PCTabelle = new QTabWidget(&form);
        PCTabelle->setObjectName("PCTabelle");
        for (int k = 0; k < 3; ++k) {
            frames[k] = new QWidget(PCTabelle);
            frames[k]->setObjectName(QStringLiteral("F_AdrSimpleTable%1").arg(k + 1));
            PCTabelle->addTab(frames[k], QStringLiteral("Tabelle%1").arg(k + 1));
        }
        for (int i = 1; i <= 16; ++i)
            new QLabel(QStringLiteral("x"), i <= 8 ? panel : &form);
        // The labels are numbered 1 to 16 in the order found. The test looks them up by name
        // alone, so it does not matter which label gets which number.
        const QList<QLabel *> labels = form.findChildren<QLabel *>();
        for (int i = 0; i < labels.size(); ++i)
            labels[i]->setObjectName(QStringLiteral("lbFeld%1").arg(i + 1));
    }
};

TEST_F(GridColumnsTest, AddressWindowIsFilledByControlName)
{
    // "(" comes before "*" in character order, so "(alt)" can sort ahead of "*.* Alle". Code that
    // dropped the first entry instead of the matching one would lose a real category.
    SetViewBoxItems({QStringLiteral("Privat"), QStringLiteral("(alt)"), QStringLiteral("Kunden")}, 0);
    // A definition is the table's name, character 1 and then its fields. The name becomes the
    // tab's text and the rest goes to the frame, entry 0 to the first frame and so on.
    Session().TableDefList.Add(QStringLiteral("Kontakte") + QChar(1) + QStringLiteral("Datum"));
    Session().TableDefList.Add(QStringLiteral("Geräte") + QChar(1) + QStringLiteral("Typ"));
    Session().TableDefList.Add(QStringLiteral("Verträge") + QChar(1) + QStringLiteral("Nr"));
    std::vector<std::tuple<QWidget *, QString, QString>> filled;
    // Notes the frame, field definition and value of each call in a local list.
    Seams.FillTableFrame = [&](QWidget *f, const QString &d, const QString &v) { filled.emplace_back(f, d, v); };

    AdrWorkForm w;
    // The spelling differs in case on purpose, and the control lies inside the panel.
    EXPECT_EQ(FindControlByName(&w.form, QStringLiteral("TXTDSGVOANMERKUNG")), w.txtDSGVOAnmerkung);
    EXPECT_EQ(FindControlByName(&w.form, QStringLiteral("txtKATEGORIE")), w.txtKategorie);

    TAdresse *a = Add(QStringLiteral("Meier"), QStringLiteral("Eva"), QStringLiteral("Köln"), QStringLiteral("Kunden+Privat"));
    a->DSGVOAnmerkung = QStringLiteral("Notiz");
    a->AnredeText = QStringLiteral("Frau");
    // "+" divides the reasons. "vertrag" checks the item "Vertrag", while "Unbekannt" matches no
    // item and is passed over.
    a->DSGVOSpeichergrund = QStringLiteral("vertrag+Unbekannt");
    // Character 2 stands for a line break in the stored text and reaches the edit field as a
    // newline.
    a->Info = QStringLiteral("a") + QChar(2) + QStringLiteral("b");
    a->Tabelle2 = QStringLiteral("Drucker");
    // The filling reads the record at this index, so it has to point at the new address before the
    // call.
    Session().CurrentAdrIndex = 0;
    SetMaskFieldsToEditFields(&w.form);

    EXPECT_EQ(w.txtKategorie->text(), QStringLiteral("Kunden+Privat"));
    EXPECT_EQ(w.txtDSGVOAnmerkung->text(), QStringLiteral("Notiz"));
    EXPECT_EQ(w.cboAnrede->currentText(), QStringLiteral("Frau"));
    EXPECT_EQ(w.txtOrt->currentText(), QStringLiteral("Köln"));
    // Named items are checked without regard to case; others keep their state.
    EXPECT_EQ(w.clb->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.clb->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.clb->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(w.txtInfo->toPlainText(), QStringLiteral("a\nb"));
    // The category chooser gets the view box's names without "*.* Alle", whatever sorts first.
    ASSERT_EQ(w.cboKategorie->count(), 3);
    EXPECT_EQ(w.cboKategorie->itemText(0), QStringLiteral("(alt)"));
    EXPECT_EQ(w.cboKategorie->currentIndex(), 0);
    EXPECT_EQ(w.cboKategorie->findText(AllCategoriesText), -1);
    ASSERT_EQ(filled.size(), 3u);
    EXPECT_EQ(std::get<0>(filled[1]), w.frames[1]);
    EXPECT_EQ(std::get<1>(filled[1]), QStringLiteral("Typ"));
    EXPECT_EQ(std::get<2>(filled[1]), QStringLiteral("Drucker"));
    EXPECT_EQ(w.PCTabelle->tabText(2), QStringLiteral("Verträge"));

    // A current index outside the list fills nothing.
    w.txtDSGVOAnmerkung->clear();
    Session().CurrentAdrIndex = 5;
    // The field was emptied first, so text in it afterwards would show that filling had begun
    // before the index was checked.
    EXPECT_ANY_THROW(SetMaskFieldsToEditFields(&w.form));
    EXPECT_TRUE(w.txtDSGVOAnmerkung->text().isEmpty());

    // Two captions for sixteen labels: the rest get an empty caption but keep digit and colon. The
    // digits start again after 8, so label 9 shows 1 and label 16 shows 8. In a Qt label "&" marks
    // the digit as shortcut key.
    SetFieldCaptions(&w.form, QStringLiteral("Kunde#Tarif"));
    auto label = [&](int i) { return FindControlByName(&w.form, QStringLiteral("lbFeld%1").arg(i))->property("text").toString(); };
    EXPECT_EQ(label(1), QStringLiteral(" &1 Kunde:"));
    EXPECT_EQ(label(2), QStringLiteral(" &2 Tarif:"));
    EXPECT_EQ(label(3), QStringLiteral(" &3 :"));
    EXPECT_EQ(label(9), QStringLiteral(" &1 :"));
    EXPECT_EQ(label(16), QStringLiteral(" &8 :"));
}

TEST_F(GridColumnsTest, RowsAreStackedByTag)
{
    QWidget container;
    auto *edit = new QLineEdit(&container);
    // The dynamic property "Tag" gives the row number, and the order in which the controls are
    // created plays no part.
    edit->setProperty("Tag", 2);
    edit->move(40, 0);
    auto *combo = new QComboBox(&container);
    combo->setProperty("Tag", 1);
    auto *label = new QLabel(QStringLiteral("Name:"), &container);
    label->setProperty("Tag", 3);
    auto *other = new QPushButton(&container);
    other->setProperty("Tag", 4);
    other->setGeometry(5, 6, 70, 25);

    const int ref = window->Control(QStringLiteral("edHoch"))->height();
    QScreen *screen = container.screen();
    // The gap between rows depends on the screen, so the expected positions are worked out here
    // and not fixed.
    const int P = screen->geometry().height() > 600 ? 5 : -1;
    for (int margin : {0, 7}) {
        // The second pass runs on controls already placed, so positions must come from tag and
        // margin and not add up.
        ArrangeEditRows(&container, margin);
        // For example, with ref 24, scale 1, margin 7, 96 dpi and P 5, H is 26. The combo box then
        // lies at 7 + 31 + 1 = 39 and the label at 7 + 93 + 4 = 104.
        const int H = qRound(ref * WinMan.ScaleFactor) + (margin != 0 && screen->logicalDotsPerInch() <= 96 ? 2 : 0);
        EXPECT_EQ(combo->y(), margin + 1 * (H + P) + 1);
        EXPECT_EQ(edit->x(), 40);
        // A line edit is placed by its own height, not by H.
        EXPECT_EQ(edit->y(), margin + 2 * (edit->height() + P) + 1);
        EXPECT_EQ(label->height(), H);
        EXPECT_EQ(label->y(), margin + 3 * (H + P) + 4);
        // A push button is left where it was, even with a tag.
        EXPECT_EQ(other->geometry(), QRect(5, 6, 70, 25));
    }
}

} // namespace
