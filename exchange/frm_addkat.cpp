/*
 * Asks for one category to put on imported addresses. Showing the dialog refills the list through
 * the CategoryChoices hook; the user then picks or types a name, or opens the category editor
 * through the EditCategories hook, whose list replaces the shown one. OK copies the current text
 * into ImportCategory before accepting, so the caller reads it from there.
 */
#include "frm_addkat.h"

#include "exchange_support.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>


namespace {
const QString AllCategories = QStringLiteral("*.* Alle");
}

Tf_AddKat::Tf_AddKat(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_AddKat"));
    setWindowTitle(QStringLiteral("Adressen importieren - Kategorie"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto *v = new QVBoxLayout(this);
    auto *frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame3D1"));
    auto *fv = new QVBoxLayout(frame);
    Label1 = new QLabel(QString::fromUtf8(
                            "Die Felder der Importdatei enthalten keine Kategorien. Geben Sie eine bestehende "
                            "Kategorie ein, die alle importierten Adressen erhalten sollen, oder öffnen Sie mit "
                            "\"Verwaltung\" die Kategorienverwaltung und wählen dort eine aus."),
                        frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    fv->addWidget(Label1);
    v->addWidget(frame);
    auto *row = new QHBoxLayout;
    auto *lb = new QLabel(QStringLiteral("&Kategorie"), this);
    cboKat = new QComboBox(this);
    cboKat->setObjectName(QStringLiteral("cboKat"));
    cboKat->setEditable(true);
    // A typed name stays in the edit field and does not join the list, which lets Command1Click()
    // tell it from a listed category.
    cboKat->setInsertPolicy(QComboBox::NoInsert);
    cboKat->setMinimumWidth(220);
    lb->setBuddy(cboKat);
    row->addWidget(lb);
    row->addWidget(cboKat, 1);
    v->addLayout(row);
    auto *buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("&Verwaltung ..."), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    bnOK = new QPushButton(QStringLiteral("&OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    v->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1Click(); });
    connect(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
    WinMan.InitRescale(this);
}

Tf_AddKat::~Tf_AddKat()
{
    WinMan.RemoveFrm(this);
}

// Rebuilds the list from a sorted copy and selects its first entry. clear() also empties the edit
// field, so a caller that wants to keep a choice must save it first. With no items the index is -1
// and the text empty.
void Tf_AddKat::setItems(const QStringList &Items)
{
    QStringList items = Items;
    items.removeAll(AllCategories);
    items.sort(Qt::CaseInsensitive);
    cboKat->clear();
    cboKat->addItems(items);
    cboKat->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

void Tf_AddKat::FormActivate()
{
    setItems(ExchangeHooks().CategoryChoices ? ExchangeHooks().CategoryChoices() : QStringList());
}

void Tf_AddKat::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void Tf_AddKat::Command1Click()
{
    QStringList items;
    for (int i = 0; i < cboKat->count(); ++i)
        items << cboKat->itemText(i);
    items.removeAll(AllCategories);
    QString chosen = cboKat->currentText();
    // Must be settled before the editor runs: afterwards a category deleted there is missing from
    // the list just as a typed one is, yet the first gives way and the second is restored.
    const bool typed = !items.contains(chosen);
    // Whatever the editor's result, its list is taken.
    if (ExchangeHooks().EditCategories)
        ExchangeHooks().EditCategories(this, items, chosen);
    setItems(items);
    // The category chosen for the imported addresses stays chosen, under its new name where the
    // editor renamed it; one deleted there gives way to the first of the list, a typed one stays.
    if (const int at = cboKat->findText(chosen, Qt::MatchExactly); at >= 0)
        cboKat->setCurrentIndex(at);
    else if (typed && !chosen.isEmpty())
        cboKat->setEditText(chosen);
}

// Takes the text, not the index, so a typed name counts too; an empty field imposes no category.
void Tf_AddKat::bnOKClick()
{
    ImportCategory = cboKat->currentText();
    accept();
}
