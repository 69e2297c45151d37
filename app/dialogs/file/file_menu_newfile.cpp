#include "file_menu_newfile.h"

#include "newfile_templates.h"
#include "tw_formparts.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using formparts::named;

QTableWidget *fieldGrid(const char *Name, QWidget *Parent)
{
    auto *g = named(new QTableWidget(8, 2, Parent), Name);
    g->setHorizontalHeaderLabels({QStringLiteral("Feld-Nr"), QStringLiteral("Eigene Feldbezeichnung")});
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(35);
    g->setColumnWidth(0, 64);
    g->setColumnWidth(1, 176);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    return g;
}

// Without scroll bars a grid must show its eight rows and both columns whole: the first column
// as wide as its heading, the second as its heading and the longest name of any template.
void fitGrid(QTableWidget *G)
{
    QHeaderView *header = G->horizontalHeader();
    const QFontMetrics fm(G->font());
    int names = 176;
    for (const QString &t : TemplateNames())
        for (const QString &n : GetTemplateFields(t).split(QLatin1Char(',')))
            names = std::max(names, fm.horizontalAdvance(n) + 2 * fm.averageCharWidth() + 8);
    const QFontMetrics hf(header->font());
    auto heading = [&](int Column) {
        const QTableWidgetItem *it = G->horizontalHeaderItem(Column);
        return (it ? hf.horizontalAdvance(it->text()) : 0) + 2 * hf.averageCharWidth() + 12;
    };
    G->setColumnWidth(0, std::max({64, heading(0), fm.horizontalAdvance(QStringLiteral("Feld16")) + 16}));
    G->setColumnWidth(1, std::max(names, heading(1)));
    const int frame = 2 * G->frameWidth();
    G->setMinimumSize(frame + G->columnWidth(0) + G->columnWidth(1),
                      frame + header->sizeHint().height() + G->rowCount() * G->verticalHeader()->defaultSectionSize());
    G->setMaximumWidth(G->minimumWidth());
}

QStringList columnOne(const QTableWidget *Grid)
{
    QStringList names;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        const QTableWidgetItem *it = Grid->item(r, 1);
        names << (it ? it->text() : QString());
    }
    return names;
}

} // namespace

TF_Dateivorlagen::TF_Dateivorlagen(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_Dateivorlagen"));
    setWindowTitle(QStringLiteral("Neue Adressdatei erzeugen"));
    Label1 = named(new QLabel(QStringLiteral("Vorlagen für Zusatzfelder:"), this), "Label1");
    lbVorlagen = named(new QListWidget(this), "lbVorlagen");
    cbFelder1bis8 = named(new QCheckBox(QStringLiteral("Zusatzfelder 1-8"), this), "cbFelder1bis8");
    cbFelder1bis8->setChecked(true);
    sgFelder1bis8 = fieldGrid("sgFelder1bis8", this);
    cbFelder9bis16 = named(new QCheckBox(QStringLiteral("Zusatzfelder 9-16"), this), "cbFelder9bis16");
    cbFelder9bis16->setChecked(true);
    sgFelder9bis16 = fieldGrid("sgFelder9bis16", this);
    Label2 = named(new QLabel(QStringLiteral("Standardfelder:"), this), "Label2");
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(
        "Name\nName2\nName3\nVorname\nTitel\nGeboren\nKategorie\nZusatz\nStrasse\nLand\nPlz\nOrt\nStaat\nAnredeKopf\n"
        "AnredeText\nAnmerkung1\nAnmerkung2\nTelefon1\nTelefon2\nHandy\nHandy2\nFax\nFax2\neMail\neMail2\nInternet\nLink\n"
        "Stichwort\nInfo\nDokumente\nBilder\nDSGVORelevant\nDSGVOAusschlussGrund\nDSGVOSpeicherGrund\nDSGVOAnmerkung\n"
        "DSGVOLoeschDatum\nDSGVOAnonymisiert"));
    Label3 = named(new QLabel(QStringLiteral("Wählen Sie aus einer Vorlage links und bearbeiten bei Bedarf die Feldnamen. "
                                             "Oder Sie wählen die Checkbox(en) ab und bearbeiten Felder später unter Datei, "
                                             "Eigenschaften."),
                              this),
                   "Label3");
    Label3->setWordWrap(true);
    rbNoTemplateFields = named(new QRadioButton(QStringLiteral("Neue Datei ohne Vorlagenfelder"), this), "rbNoTemplateFields");
    rbUseTemplateFields = named(new QRadioButton(QStringLiteral("Neue Datei mi Vorlagenfeldern"), this), "rbUseTemplateFields");
    rbNoTemplateFields->setChecked(true);
    BitBtn1 = named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
    BitBtn2 = named(new QPushButton(QStringLiteral("Abbrechen"), this), "BitBtn2");
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });

    auto *grids = new QGridLayout;
    grids->addWidget(cbFelder1bis8, 0, 0);
    grids->addWidget(cbFelder9bis16, 0, 1);
    grids->addWidget(sgFelder1bis8, 1, 0);
    grids->addWidget(sgFelder9bis16, 1, 1);
    auto *left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(lbVorlagen);
    auto *right = new QVBoxLayout;
    right->addWidget(Label2);
    right->addWidget(Memo1);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(grids, 1);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(rbNoTemplateFields);
    buttons->addWidget(rbUseTemplateFields);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(Label3);
    all->addLayout(buttons);

    connect(lbVorlagen, &QListWidget::currentRowChanged, this, [this] { lbVorlagenClick(); });
    FormCreate();
}

TF_Dateivorlagen::~TF_Dateivorlagen()
{
    FormDestroy();
}

void TF_Dateivorlagen::FormCreate()
{
    lbVorlagen->addItems(TemplateNames());
    for (int r = 0; r < 8; ++r) {
        sgFelder1bis8->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Feld%1").arg(r + 1)));
        sgFelder9bis16->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Feld%1").arg(r + 9)));
        for (QTableWidget *g : {sgFelder1bis8, sgFelder9bis16}) {
            g->item(r, 0)->setFlags(g->item(r, 0)->flags() & ~Qt::ItemIsEditable);
            g->setItem(r, 1, new QTableWidgetItem);
        }
    }
    WinMan.InitRescale(this);
    // After the rescale: the fonts are final.
    fitGrid(sgFelder1bis8);
    fitGrid(sgFelder9bis16);
}

void TF_Dateivorlagen::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TF_Dateivorlagen::FormShow()
{
    lbVorlagen->setCurrentRow(1);
    lbVorlagenClick();
}

void TF_Dateivorlagen::lbVorlagenClick()
{
    const QListWidgetItem *item = lbVorlagen->currentItem();
    if (!item)
        return;
    const QStringList names = TemplateFieldNames(item->text());
    for (int r = 0; r < 8; ++r) {
        sgFelder1bis8->item(r, 1)->setText(names[r]);
        sgFelder9bis16->item(r, 1)->setText(names[r + 8]);
    }
    sgFelder1bis8->setHorizontalHeaderLabels({QStringLiteral("Feld-Nr"), QStringLiteral("Eigene Feldbezeichnung")});
    sgFelder9bis16->setHorizontalHeaderLabels({QStringLiteral("Feld-Nr"), QStringLiteral("Eigene Feldbezeichnung")});
}

void TF_Dateivorlagen::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    WinMan.RemoveFrm(this);
}

QString NewFileCaptionsOf(const TF_Dateivorlagen &Dialog, int Result)
{
    return NewFileFieldCaptions(Result == 1, Dialog.rbUseTemplateFields->isChecked(), Dialog.cbFelder1bis8->isChecked(),
                                columnOne(Dialog.sgFelder1bis8), Dialog.cbFelder9bis16->isChecked(),
                                columnOne(Dialog.sgFelder9bis16));
}
