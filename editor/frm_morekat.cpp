#include "frm_morekat.h"

#include "adr_session.h"
#include "export_target.h"

#include "adr_dataunit.h"
#include "frm_adrwork.h"
#include "frm_listeditor.h"
#include "list_search.h"
#include "session_hooks.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_stringlist.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

using formparts::named;

const QString KatFilter = QStringLiteral("*.kat (Kategorienauswahl) (*.kat)");

} // namespace

std::function<int(Tf_MoreKat *)> &Tf_MoreKat::ExecHook()
{
    static std::function<int(Tf_MoreKat *)> fn;
    return fn;
}

std::function<QString(bool, const QString &)> &Tf_MoreKat::FileDialogHook()
{
    static std::function<QString(bool, const QString &)> fn;
    return fn;
}

int Tf_MoreKat::Run(Tf_MoreKat *Dialog)
{
    return ExecHook() ? ExecHook()(Dialog) : Dialog->exec();
}

Tf_MoreKat::Tf_MoreKat(QWidget *Owner) : QDialog(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("f_MoreKat"));
    setWindowTitle(QStringLiteral("Kategoriezuweisung"));
    auto *col = new QVBoxLayout(this);
    lbHeader = named(new QLabel(QStringLiteral("Adresse gehört zur Kategorie:"), this), "lbHeader");
    col->addWidget(lbHeader);
    clbKat = named(new QListWidget(this), "clbKat");
    clbKat->setFlow(QListView::TopToBottom);
    clbKat->setWrapping(true);
    clbKat->setResizeMode(QListView::Adjust);
    clbKat->setUniformItemSizes(true);
    clbKat->viewport()->installEventFilter(this);
    col->addWidget(clbKat, 1);
    lbInfo = named(new QLabel(QStringLiteral("Bitte weisen Sie der Adresse eine oder mehrere Kategorien zu."), this), "lbInfo");
    lbInfo->setWordWrap(true);
    col->addWidget(lbInfo);
    auto *typed = new QHBoxLayout;
    lbNewKat = named(new QLabel(QStringLiteral("Suchen oder neue Kategorie:"), this), "lbNewKat");
    edNewKat = named(new QLineEdit(this), "edNewKat");
    bnAddKat = named(new QPushButton(QStringLiteral("Hinzufügen"), this), "bnAddKat");
    bnAddKat->setAutoDefault(false);
    lbNewKat->setBuddy(edNewKat);
    typed->addWidget(lbNewKat);
    typed->addWidget(edNewKat, 1);
    typed->addWidget(bnAddKat);
    col->addLayout(typed);
    for (QWidget *w : {static_cast<QWidget *>(lbNewKat), static_cast<QWidget *>(edNewKat), static_cast<QWidget *>(bnAddKat)})
        w->setVisible(false);
    edNewKat->installEventFilter(this);
    connect(edNewKat, &QLineEdit::textChanged, this, [this] { filterByTypedText(); });
    connect(bnAddKat, &QPushButton::clicked, this, [this] {
        TakeTypedCategory();
        edNewKat->setFocus();
    });
    auto *buttons = new QHBoxLayout;
    bnTipp = named(new QPushButton(QStringLiteral("Tipp"), this), "bnTipp");
    bnTipp->setVisible(false);
    bnSaveKat = named(new QPushButton(QStringLiteral("Speichern"), this), "bnSaveKat");
    bnSaveKat->setVisible(false);
    bnOpen = named(new QPushButton(QStringLiteral("Öffnen"), this), "bnOpen");
    bnOpen->setVisible(false);
    bnOk = named(new QPushButton(QStringLiteral("OK"), this), "bnOk");
    bnOk->setDefault(true);
    bnCancel = named(new QPushButton(QStringLiteral(" &Abbrechen"), this), "bnCancel");
    buttons->addWidget(bnTipp);
    buttons->addWidget(bnSaveKat);
    buttons->addWidget(bnOpen);
    buttons->addStretch(1);
    buttons->addWidget(bnOk);
    buttons->addWidget(bnCancel);
    col->addLayout(buttons);
    connect(bnOk, &QPushButton::clicked, this, [this] { bnOkClick(); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnSaveKat, &QPushButton::clicked, this, [this] { bnSaveKatClick(); });
    connect(bnOpen, &QPushButton::clicked, this, [this] { bnOpenClick(); });
    connect(clbKat, &QListWidget::itemChanged, this, [this](QListWidgetItem *i) {
        m_ticksFinal = m_ticksFinal || !m_settingTicks;
        paintItem(i);
    });
    WinMan.InitRescale(this);
    // by name (private): the settings file
    m_posLoaded = LoadWindowPos(this, IniFileName, objectName(), false);
    if (!m_posLoaded)
        resize(460, 320);
}

void Tf_MoreKat::TakeKeysOf(QWidget *Window)
{
    if (!Window)
        return;
    m_keysOf = Window;
    // No parent: the toolkit blocks the parent of a modal dialog, and drops its keys. Modal to a
    // window of its own, the dialog still counts as the window in front.
    setParent(nullptr, windowFlags());
    setWindowModality(Qt::WindowModal);
    if (!m_posLoaded)
        move(Window->frameGeometry().center() - rect().center());
    qApp->installEventFilter(this);
}

bool Tf_MoreKat::takeInputOf(QObject *Watched, QEvent *Event)
{
    bool ofWindow = false;
    if (auto *win = qobject_cast<QWindow *>(Watched))
        ofWindow = win == m_keysOf->windowHandle();
    else if (Watched->isWidgetType())
        ofWindow = static_cast<QWidget *>(Watched)->window() == m_keysOf;
    if (!ofWindow)
        return false;
    switch (Event->type()) {
    case QEvent::KeyPress: {
        // Typed into the window below: the word goes on in the row, Enter and Escape act here.
        const auto *ke = static_cast<QKeyEvent *>(Event);
        QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(), ke->count());
        QCoreApplication::sendEvent(edNewKat->isVisible() ? static_cast<QWidget *>(edNewKat) : clbKat, &copy);
        return true;
    }
    case QEvent::ShortcutOverride:
        // Taken as a key, so that no command of the window below runs.
        Event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        raise();
        activateWindow();
        return true;
    case QEvent::Close:
        Event->ignore();
        return true;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

Tf_MoreKat::~Tf_MoreKat()
{
    WinMan.RemoveFrm(this);
}

void Tf_MoreKat::done(int r)
{
    if (!m_posSaved) {
        m_posSaved = true;
        // by name (private): the settings file
        SaveWindowPos(this, IniFileName, objectName());
    }
    QDialog::done(r);
}

void Tf_MoreKat::paintItem(QListWidgetItem *Item)
{
    const QSignalBlocker block(clbKat);
    Item->setForeground(Item->checkState() == Qt::Checked ? QBrush(Qt::red) : QBrush());
}

void Tf_MoreKat::SetItems(const QStringList &Items)
{
    clbKat->clear();
    for (const QString &s : Items) {
        if (s == AllCategoriesText)
            continue;
        auto *item = new QListWidgetItem(s, clbKat);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layoutColumns();
}

QStringList Tf_MoreKat::Items() const
{
    QStringList r;
    for (int i = 0; i < clbKat->count(); ++i)
        r << clbKat->item(i)->text();
    return r;
}

void Tf_MoreKat::SetChecked(int Index, bool Checked)
{
    if (QListWidgetItem *i = clbKat->item(Index))
        i->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void Tf_MoreKat::CheckNames(const QStringList &Names)
{
    for (int i = 0; i < clbKat->count(); ++i)
        for (const QString &n : Names)
            if (clbKat->item(i)->text().compare(n, Qt::CaseInsensitive) == 0)
                SetChecked(i, true);
    clbKat->viewport()->update();
}

QStringList Tf_MoreKat::CheckedItems() const
{
    QStringList r;
    for (int i = 0; i < clbKat->count(); ++i)
        if (clbKat->item(i)->checkState() == Qt::Checked)
            r << clbKat->item(i)->text();
    return r;
}

void Tf_MoreKat::OfferNewCategories(const QString &Typed)
{
    for (QWidget *w : {static_cast<QWidget *>(lbNewKat), static_cast<QWidget *>(edNewKat), static_cast<QWidget *>(bnAddKat)})
        w->setVisible(true);
    lbInfo->setText(QStringLiteral("Bitte weisen Sie der Adresse eine oder mehrere Kategorien zu. Eine Kategorie, die noch "
                                   "fehlt, tippen Sie unten ein und fügen sie mit \"Hinzufügen\" (oder der Eingabetaste) hinzu. "
                                   "Ein eingetipptes Wort ersetzt die angekreuzten Kategorien."));
    edNewKat->setText(Typed);
    edNewKat->setCursorPosition(int(Typed.size()));
    edNewKat->setFocus();
    filterByTypedText();
}

void Tf_MoreKat::ReplaceTicksByTypedWord()
{
    m_replaced = CheckedItems();
    m_ticksFinal = false;
    replaceTicks();
}

void Tf_MoreKat::replaceTicks()
{
    if (m_ticksFinal)
        return;
    const bool typing = !edNewKat->text().trimmed().isEmpty();
    m_settingTicks = true;
    for (int i = 0; i < clbKat->count(); ++i)
        if (m_replaced.contains(clbKat->item(i)->text()))
            SetChecked(i, !typing);
    m_settingTicks = false;
}

void Tf_MoreKat::filterByTypedText()
{
    replaceTicks();
    const QString word = edNewKat->text().trimmed();
    bool known = false;
    for (int i = 0; i < clbKat->count(); ++i) {
        QListWidgetItem *item = clbKat->item(i);
        item->setHidden(!word.isEmpty() && !item->text().contains(word, Qt::CaseInsensitive));
        known = known || item->text().compare(word, Qt::CaseInsensitive) == 0;
    }
    bnAddKat->setEnabled(!word.isEmpty() && !known);
}

bool Tf_MoreKat::TakeTypedCategory()
{
    const QString word = edNewKat->text().trimmed();
    if (word.isEmpty() || word == AllCategoriesText)
        return false;
    QListWidgetItem *item = nullptr;
    for (int i = 0; i < clbKat->count() && !item; ++i)
        if (clbKat->item(i)->text().compare(word, Qt::CaseInsensitive) == 0)
            item = clbKat->item(i);
    if (!item) {
        if (RefusedCategoryName(word))
            return false;
        item = new QListWidgetItem(word, clbKat);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        m_added << word;
    }
    // The word is taken: what it replaced stays unticked when the row is emptied below.
    m_ticksFinal = true;
    item->setCheckState(Qt::Checked);
    clbKat->setCurrentItem(item);
    edNewKat->clear();
    layoutColumns();
    return true;
}

void Tf_MoreKat::bnOkClick()
{
    // A word still standing in the row is what the user meant to assign.
    if (!edNewKat->isHidden() && !edNewKat->text().trimmed().isEmpty() && !TakeTypedCategory())
        return;
    const QStringList ticked = CheckedItems();
    const int focused = clbKat->currentRow();
    if (focused >= 0 && clbKat->item(focused)->checkState() == Qt::Checked)
        RememberNewAdrCategory(clbKat->item(focused)->text(), focused);
    if (ticked.isEmpty()) {
        ShowMsgDialog(QStringLiteral("Sie müssen der Adresse eine Kategorie zuweisen!"), mtInformation, mbOK, 0);
        return;
    }
    accept();
}

void Tf_MoreKat::bnSaveKatClick()
{
    const QStringList ticked = CheckedItems();
    if (ticked.isEmpty()) {
        ShowMsg(QStringLiteral("Sie müssen zunächst ein oder mehrere Kategorien auswählen!"));
        return;
    }
    // The check asks before a file is replaced, so the dialog does not ask as well.
    const QString name = FileDialogHook() ? FileDialogHook()(true, DataDir)
                                          : QFileDialog::getSaveFileName(this, QString(), DataDir, KatFilter, nullptr,
                                                                         QFileDialog::DontConfirmOverwrite);
    // by name (user-named): the category file the user chose in the save dialog
    if (!name.isEmpty() && MayWriteExportFile(ReplaceFileExt(name, QStringLiteral(".kat"))))
        // by name (user-named): as above
        WriteCategorySet(name, ticked);
}

void Tf_MoreKat::bnOpenClick()
{
    const QString name = FileDialogHook() ? FileDialogHook()(false, DataDir)
                                          : QFileDialog::getOpenFileName(this, QString(), DataDir, KatFilter);
    if (name.isEmpty())
        return;
    // by name (user-named): the category file the user chose in the open dialog
    CheckNames(ReadCategorySet(name));
}

bool Tf_MoreKat::eventFilter(QObject *Watched, QEvent *Event)
{
    if (m_keysOf && isVisible() && takeInputOf(Watched, Event))
        return true;
    if (Watched == edNewKat && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // Enter takes a typed word; with the row empty it confirms the dialog as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !edNewKat->text().trimmed().isEmpty()) {
            TakeTypedCategory();
            return true;
        }
    }
    if (Watched == clbKat->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(Event);
        if (me->modifiers() & Qt::ShiftModifier) {
            // Shift-click chooses exactly the clicked category.
            QListWidgetItem *hit = clbKat->itemAt(me->position().toPoint());
            for (int i = 0; i < clbKat->count(); ++i)
                SetChecked(i, false);
            if (hit) {
                hit->setCheckState(Qt::Checked);
                clbKat->setCurrentItem(hit);
            }
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void Tf_MoreKat::setVisible(bool Visible)
{
    QDialog::setVisible(Visible);
    // Showing a dialog focuses its field as the Tab key does, which selects the text: a word begun
    // in the address window would be replaced by the next key instead of continued.
    if (Visible && focusWidget() == edNewKat && edNewKat->hasSelectedText()) {
        edNewKat->deselect();
        edNewKat->setCursorPosition(int(edNewKat->text().size()));
    }
}

void Tf_MoreKat::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    layoutColumns();
}

void Tf_MoreKat::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    layoutColumns();
}

void Tf_MoreKat::layoutColumns()
{
    if (clbKat->count() == 0)
        return;
    int widest = 0;
    const QFontMetrics fm(clbKat->font());
    for (int i = 0; i < clbKat->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(clbKat->item(i)->text()));
    const int listWidth = std::max(60, clbKat->viewport()->width());
    const int column = std::min({widest + 30, listWidth, 300});
    clbKat->setGridSize(QSize(column, 18));
}

QStringList ReadCategorySet(const QString &FileName)
{
    TStringList list;
    // by name (helper): reads the category file its caller names
    list.LoadFromFile(FileName);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        const QString t = list[i].trimmed();
        if (!t.isEmpty())
            names << t;
    }
    return names;
}

QString WriteCategorySet(const QString &FileName, const QStringList &Names)
{
    const QString target = ReplaceFileExt(FileName, QStringLiteral(".kat"));
    TStringList list;
    list.AddStrings(Names);
    // by name (helper): writes the category file its caller names
    list.SaveToFile(target);
    return target;
}

QString JoinAdrCategories(const QStringList &Before, const QStringList &Ticked)
{
    // The categories the address had keep the order the user gave them; newly ticked ones
    // follow in the order of the list.
    QStringList result;
    for (const QString &k : Before)
        if (Ticked.contains(k))
            result << k;
    for (const QString &k : Ticked)
        if (!result.contains(k))
            result << k;
    return result.join(QStringLiteral(" + "));
}

QStringList SelectAdrCategories()
{
    TfrmAdrWork *w = AppWindows.frmAdrWork;
    if (!w || !w->cboKategorie)
        return {};
    const QString typed = w->PendingCategoryText;
    w->PendingCategoryText.clear();
    Tf_MoreKat dlg(nullptr);
    dlg.TakeKeysOf(w);
    QStringList items;
    for (int i = 0; i < w->cboKategorie->count(); ++i)
        items << w->cboKategorie->itemText(i);
    items.removeAll(AllCategoriesText);
    // A category of the address that the file's list lacks is offered for this use, ticked, so
    // confirming keeps it unless the user unticks it.
    QStringList own;
    const QString text = w->cboKategorie->currentText();
    if (!text.isEmpty())
        for (const QString &p : text.split(QLatin1Char('+'))) {
            const QString t = p.trimmed();
            if (!t.isEmpty() && !own.contains(t))
                own << t;
        }
    for (const QString &t : own)
        if (!items.contains(t) && t != AllCategoriesText)
            items << t;
    dlg.SetItems(items);
    for (int i = 0; i < dlg.clbKat->count(); ++i)
        if (own.contains(dlg.clbKat->item(i)->text()))
            dlg.SetChecked(i, true);
    // A word typed over the shown categories replaces them, as typing over a field's text does,
    // whether it was begun in the field or in the dialog a click opened: they are unticked while
    // the word stands, and the address gets what the dialog ends with ticked.
    dlg.ReplaceTicksByTypedWord();
    if (w->txtKategorie && !w->txtKategorie->text().contains(QLatin1Char('+'))) {
        const int i = items.indexOf(w->txtKategorie->text());
        if (i >= 0)
            dlg.clbKat->setCurrentRow(i);
    }
    dlg.OfferNewCategories(typed);
    if (Tf_MoreKat::Run(&dlg) != QDialog::Accepted)
        return {};
    const QStringList added = dlg.AddedItems();
    // The address window offers the new categories from now on, as the file's list will.
    for (const QString &k : added)
        if (w->cboKategorie->findText(k, Qt::MatchExactly) < 0)
            w->cboKategorie->addItem(k);
    const QString joined = JoinAdrCategories(own, dlg.CheckedItems());
    if (joined.isEmpty())
        return added;
    // Confirming the ticks as they were leaves the text as it was.
    if (joined == own.join(QStringLiteral(" + ")))
        return added;
    // The hidden combo follows the shown field, and the window marks the change.
    if (w->txtKategorie)
        w->txtKategorie->setText(joined);
    else
        w->cboKategorie->setEditText(joined);
    return added;
}
