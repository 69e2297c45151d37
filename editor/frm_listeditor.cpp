/*
 * Implements a general editor for a sorted list of texts, with extra checks when the list holds
 * categories. The opener sets the title, the settings file and section and optional hooks, and
 * fills the list through SetItems. New, Edit and Delete change only the list widget; OK writes it
 * to the file through bnOkClick and closes the dialog only if that succeeds. The window title
 * matters to the logic, since it decides whether the category name rules apply. Closing by button
 * or by window frame stores the window position once, coordinated through m_posSaved.
 */
#include "frm_listeditor.h"

#include "qlm_error.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Entries carry texts after a "|" that are not shown.
class TKatDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes only what is painted: an entry "Work|x" appears as "Work", while text(), Items() and
    // the edit prompt still deal with the whole string.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QString s = value.toString();
        const qsizetype bar = s.indexOf(QLatin1Char('|'));
        return bar < 0 ? s : s.left(bar);
    }
};

// The list box keeps its entries in the program's order: letter case ignored.
class TKatItem : public QListWidgetItem {
public:
    explicit TKatItem(const QString &text) : QListWidgetItem(text) {}
    bool operator<(const QListWidgetItem &other) const override
    {
        const int c = QString::compare(text(), other.text(), Qt::CaseInsensitive);
        // Texts that differ only in case are ordered by a case-sensitive comparison, so "ABC"
        // comes before "abc" and their order does not depend on when they were added.
        return c != 0 ? c < 0 : text() < other.text();
    }
};

// An installed KatverwInputQuery replaces the built-in prompt entirely. With the built-in one,
// value changes only when the user confirms.
bool askText(Tfrm_Katverw *owner, const QString &caption, const QString &prompt, QString &value)
{
    if (owner->KatverwInputQuery)
        return owner->KatverwInputQuery(caption, prompt, value);
    bool ok = false;
    const QString v = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace

Tfrm_Katverw::Tfrm_Katverw(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frm_Katverw"));
    setWindowTitle(QStringLiteral("OHNE TITEL"));
    auto *row = new QHBoxLayout(this);
    lbKat = new QListWidget(this);
    lbKat->setObjectName(QStringLiteral("lbKat"));
    // Sorting uses the items' operator<, so entries must be added as TKatItem; a plain string
    // would bring in Qt's default comparison.
    lbKat->setSortingEnabled(true);
    lbKat->setItemDelegate(new TKatDelegate(lbKat));
    lbKat->setUniformItemSizes(true);
    row->addWidget(lbKat, 1);
    auto *col = new QVBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        col->addWidget(b);
        return b;
    };
    bnNew = button("bnNew", QStringLiteral("&Neu"));
    bnEdit = button("bnEdit", QStringLiteral("&Editieren"));
    bnDel = button("bnDel", QStringLiteral("&Löschen"));
    col->addStretch(1);
    cbSpalten = new QCheckBox(QStringLiteral("Listeneinträge nebeneinander"), this);
    cbSpalten->setObjectName(QStringLiteral("cbSpalten"));
    col->addWidget(cbSpalten);
    bnHelpInfo = button("bnHelpInfo", QStringLiteral("&Hilfe"));
    bnOK = button("bnOK", QStringLiteral("OK"));
    bnEsc = button("bnEsc", QStringLiteral(" &Abbrechen"));
    row->addLayout(col);

    connect(bnNew, &QPushButton::clicked, this, [this] { bnNewClick(); });
    connect(bnEdit, &QPushButton::clicked, this, [this] { bnEditClick(); });
    connect(lbKat, &QListWidget::itemDoubleClicked, this, [this] {
        if (lbKat->count() > 0)
            bnEditClick();
    });
    connect(bnDel, &QPushButton::clicked, this, [this] { bnDelClick(); });
    connect(bnOK, &QPushButton::clicked, this, [this] {
        // A list that cannot be written is reported; the dialog stays open with the entries.
        try {
            bnOkClick();
        } catch (const Exception &e) {
            MsgDlg(e.Message(), mtError, mbOK, 0);
            return;
        } catch (const std::exception &e) {
            MsgDlg(QString::fromUtf8(e.what()), mtError, mbOK, 0);
            return;
        }
        // Reached only when bnOkClick returned without an exception, so a failed write never ends
        // as Accepted.
        done(QDialog::Accepted);
    });
    connect(bnEsc, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(bnHelpInfo, &QPushButton::clicked, this, [this] { bnHelpInfoClick(); });

    // FormCreate
    WinMan.InitRescale(this);
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, objectName(), false)) {
        // Without a stored position the dialog is centred over the parent's window, else on the
        // primary screen, else on an assumed 1024 x 768 area. The resize has to come first because
        // rect() supplies the half size: for that last area, centre (511, 383) minus (209, 179)
        // gives (302, 204).
        resize(420, 360);
        const QWidget *ref = parentWidget() ? parentWidget()->window() : nullptr;
        const QRect area = ref ? ref->geometry()
                               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                    : QRect(0, 0, 1024, 768));
        move(area.center() - rect().center());
    }
    setSizeGripEnabled(true);
    cbSpalten->setVisible(false);
}

Tfrm_Katverw::~Tfrm_Katverw()
{
    WinMan.RemoveFrm(this);
}

QStringList Tfrm_Katverw::Items() const
{
    QStringList r;
    for (int i = 0; i < lbKat->count(); ++i)
        r << lbKat->item(i)->text();
    return r;
}

// Replaces all entries. The widget sorts them as they arrive, so Items() may return them in a
// different order than they were passed in.
void Tfrm_Katverw::SetItems(const QStringList &Items)
{
    lbKat->clear();
    for (const QString &s : Items)
        lbKat->addItem(new TKatItem(s));
}

void Tfrm_Katverw::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (lbKat->count() > 0 && !lbKat->currentItem())
        lbKat->setCurrentRow(0);
}

// The title is tested first, so lists of other kinds accept "+" and show no message. Changing the
// caption of a category dialog to one without "Kategorie" would switch the check off.
bool Tfrm_Katverw::refusedCategoryText(const QString &Text)
{
    return windowTitle().contains(QLatin1String("Kategorie")) && RefusedCategoryName(Text);
}

// Returns true when the name must not be used, after telling the user why, so callers just stop.
// Tabs and line breaks count as control characters, being below 32. An empty text is not refused
// here.
bool RefusedCategoryName(const QString &Text)
{
    // Category names travel in the server's key=value lines and in the file's list lines, where
    // control characters separate fields.
    for (QChar c : Text)
        if (c.unicode() < 32) {
            MsgBox(nullptr, QStringLiteral("Der Name einer Kategorie darf keine Steuerzeichen enthalten."), QString(), MB_OK);
            return true;
        }
    // An address joins several categories with "+", so a category name must not contain one.
    if (!Text.contains(QLatin1Char('+')))
        return false;
    MsgBox(nullptr,
           QStringLiteral("Die Eingabe des \"+\"-Zeichnes im Namen einer Kategorie ist nicht erlaubt, da es als "
                          "Trennzeichen für die einzelnen Kategorienamen benutzt wird.") +
               QStringLiteral("\n\n") +
               QStringLiteral("Ersetzen Sie daher das \"+\" z.B. durch ein \"und\" oder durch ein \"&&\"."),
           QString(), MB_OK);
    return true;
}

void Tfrm_Katverw::addSorted(const QString &Text)
{
    auto *it = new TKatItem(Text);
    lbKat->addItem(it);
    // Selects by item pointer, because sorting decides the row and it need not be the last one.
    lbKat->setCurrentItem(it);
}

void Tfrm_Katverw::bnNewClick()
{
    QString text;
    if (!askText(this, QStringLiteral("Neue Bezeichnung anlegen..."), QStringLiteral("Bitte geben Sie einen Text ein:"), text))
        return;
    if (refusedCategoryText(text))
        return;
    addSorted(text);
}

// Every check comes before the list is touched, so cancelling, a refused name or an empty text
// leaves the old entry as it was.
void Tfrm_Katverw::bnEditClick()
{
    if (lbKat->count() == 0)
        return;
    QListWidgetItem *sel = lbKat->currentItem();
    if (!sel)
        return;
    const QString old = sel->text();
    QString text = old;
    if (!askText(this, QStringLiteral("Bezeichnung bearbeiten..."), QStringLiteral("Bitte Text ändern:"), text))
        return;
    if (refusedCategoryText(text))
        return;
    if (text.isEmpty())
        return;
    // The hook can veto the change by returning false. It runs at the moment of the edit, before
    // OK writes anything, and is also called when the text was confirmed unchanged.
    if (KatverwOnRename && !KatverwOnRename(old, text))
        return;
    // Removing and adding again places the new text at its sorted position. takeItem releases
    // ownership, so the old item is deleted here.
    delete lbKat->takeItem(lbKat->row(sel));
    addSorted(text);
}

void Tfrm_Katverw::bnDelClick()
{
    if (lbKat->count() > 0 && lbKat->currentItem()) {
        const int row = lbKat->currentRow();
        const QString text = lbKat->currentItem()->text();
        if (MsgBox(nullptr, QStringLiteral("Bezeichnung ") + text + QStringLiteral(" wirklich löschen?"),
                   QStringLiteral("Rückfrage!"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            delete lbKat->takeItem(row);
            // Selects the entry above the deleted one: row 4 leads to row 3, while rows 0 and 1
            // both lead to row 0.
            if (lbKat->count() > 0)
                lbKat->setCurrentRow(row <= 1 ? 0 : row - 1);
        }
    }
    lbKat->setFocus();
}

void Tfrm_Katverw::bnOkClick()
{
    // Returning normally counts as success for the OK button, so without a file name the dialog is
    // accepted and the result exists only in Items().
    if (KatverwIniFile.isEmpty())
        return;
    // by name (private): the settings file or the field list file of the settings folder, which every opener of the
    //   dialog sets
    TIniFile ini(KatverwIniFile);
    // Erasing first removes keys from a longer earlier list, along with anything else in the
    // section. Going from 5 entries to 3 leaves no Kat4 or Kat5 behind.
    ini.EraseSection(KatverwSection);
    const QStringList items = Items();
    ini.WriteInteger(KatverwSection, QStringLiteral("NrOf"), int(items.size()));
    for (int i = 0; i < items.size(); ++i)
        ini.WriteString(KatverwSection, QStringLiteral("Kat") + QString::number(i + 1), items[i]);
    // A write error reaches the caller's exception handler.
    // by name (private): as above
    ini.UpdateFile();
}

void Tfrm_Katverw::bnHelpInfoClick()
{
    // The tool tip selects the help page, so its text has to match one of these keys exactly; any
    // other text makes the button do nothing.
    const QString hint = bnHelpInfo->toolTip();
    if (hint == QLatin1String("Kategorien"))
        OpenHelpTopic(QStringLiteral("Adress_Kategorien.htm"));
    else if (hint == QLatin1String("Feldverwaltung"))
        OpenHelpTopic(QStringLiteral("Dialog_Feldlisten_Editieren.htm"));
}

void Tfrm_Katverw::done(int r)
{
    // Skips saving when closeEvent has just done it. The flag is cleared at the end, so a dialog
    // that is shown again stores its position again.
    if (!m_posSaved) {
        m_posSaved = true;
        // by name (private): the settings file
        SaveWindowPos(this, IniFileName, objectName());
    }
    QDialog::done(r);
    m_posSaved = false;
}

void Tfrm_Katverw::closeEvent(QCloseEvent *e)
{
    // by name (private): the settings file
    SaveWindowPos(this, IniFileName, objectName());
    // Has to be set before QDialog::closeEvent, which rejects the dialog and so runs done();
    // otherwise the position would be saved twice.
    m_posSaved = true;
    QDialog::closeEvent(e);
}
