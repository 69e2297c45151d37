/*
 * Builds the dialog for one label format and converts between its controls and a "|"-separated
 * line. SetLine spreads a line over the controls, the user edits them, and BitBtn1Click checks
 * them before it accepts. After that the caller takes the result from NewLine or EditedLine, which
 * join the texts without checks of their own and so depend on that order. The picture path lives
 * in m_picFile, kept in step with the preview by SetPictureFile and bnRemovePicClick. The font
 * handlers only restyle the sample texts.
 */
#include "f_etformat.h"
#include "print_canvas.h"

#include "label_formats.h"
#include "print_sheets.h"
#include "qlm_error.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLineEdit *Edit(QWidget *Parent, const char *Name, const QString &Text = QString())
{
    auto *e = new QLineEdit(Text, Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

QSpinBox *Spin(QWidget *Parent, const char *Name, int Min, int Max, int Value)
{
    auto *s = new QSpinBox(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    // The range also guards values set by code: QSpinBox pulls them to the nearest limit, so a
    // stored sender size of 20 shows as 9 with the range 6 to 9.
    s->setRange(Min, Max);
    s->setValue(Value);
    // Changed only with the arrows: typed sizes could leave the range the sheet is made for.
    if (QLineEdit *e = s->findChild<QLineEdit *>())
        e->setReadOnly(true);
    return s;
}

QComboBox *FontCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    // The list holds the families installed here, so a font named in a stored line may be absent;
    // SelectFont deals with that.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    c->addItems(families);
    return c;
}

void SelectFont(QComboBox *Combo, const QString &Name)
{
    // Without a match the first family is chosen, and EditedLine would then write that one. An
    // empty list gets index -1, which makes currentText() empty.
    if (!SelectFontFamily(Combo, Name))
        Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

QGroupBox *Group(QWidget *Parent, const QString &Title, QGridLayout *&Layout)
{
    // Layout is handed back through the reference. The constructor passes the same variable each
    // time, so a group's controls have to be placed before the next group is created.
    auto *g = new QGroupBox(Title, Parent);
    Layout = new QGridLayout(g);
    return g;
}

} // namespace

Tf_EtFormat::Tf_EtFormat(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_EtFormat"));
    setWindowTitle(QStringLiteral("Benutzerdefiniertes Etikettenformat"));
    auto *grid = new QGridLayout(this);
    // Reused for the groups below and replaced by each Group call. The widgets belong to their Qt
    // parents, so the member pointers own nothing and need no delete.
    QGridLayout *l = nullptr;

    QGroupBox *g = Group(this, QStringLiteral(" Beschreibung "), l);
    edInfo = Edit(g, "edInfo");
    l->addWidget(edInfo, 0, 0);
    grid->addWidget(g, 0, 0, 1, 2);

    g = Group(this, QStringLiteral(" Spalten- und Zeilenanzahl "), l);
    edUserSpalten = Edit(g, "edUserSpalten");
    edUserZeilen = Edit(g, "edUserZeilen");
    l->addWidget(new QLabel(QStringLiteral("Spalten:"), g), 0, 0);
    l->addWidget(edUserSpalten, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Zeilen:"), g), 1, 0);
    l->addWidget(edUserZeilen, 1, 1);
    grid->addWidget(g, 1, 0);

    g = Group(this, QStringLiteral(" Etikett: Ausmaße in mm "), l);
    edUserBreite = Edit(g, "edUserBreite");
    edUserHoehe = Edit(g, "edUserHoehe");
    l->addWidget(new QLabel(QStringLiteral("(Band-)Breite:"), g), 0, 0);
    l->addWidget(edUserBreite, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Höhe:"), g), 1, 0);
    l->addWidget(edUserHoehe, 1, 1);
    grid->addWidget(g, 1, 1);

    g = Group(this, QStringLiteral(" Druckkorrektur in mm "), l);
    edCorLeft = Edit(g, "edCorLeft", QStringLiteral("0"));
    edCorTop = Edit(g, "edCorTop", QStringLiteral("0"));
    l->addWidget(new QLabel(QStringLiteral("Links:"), g), 0, 0);
    l->addWidget(edCorLeft, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Oben:"), g), 1, 0);
    l->addWidget(edCorTop, 1, 1);
    grid->addWidget(g, 2, 0);

    g = Group(this, QStringLiteral(" Schriftarten "), l);
    cbSender = FontCombo(g, "cbSender");
    seSizeSender = Spin(g, "seSizeSender", 6, 9, 7);
    cbReciever = FontCombo(g, "cbReciever");
    seSizeReciever = Spin(g, "seSizeReciever", 9, 14, 9);
    l->addWidget(new QLabel(QStringLiteral("Absender:"), g), 0, 0);
    l->addWidget(cbSender, 0, 1);
    l->addWidget(seSizeSender, 0, 2);
    l->addWidget(new QLabel(QStringLiteral("Adressat:"), g), 1, 0);
    l->addWidget(cbReciever, 1, 1);
    l->addWidget(seSizeReciever, 1, 2);
    grid->addWidget(g, 2, 1);

    g = Group(this, QStringLiteral("Grafik unter Absenderangabe drucken"), l);
    Image1 = new QLabel(g);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(80, 60);
    // The preview is stretched to the fixed 80 by 60 label, whatever the proportions of the
    // picture. It says nothing about the printed size, which comes from edPicWidth and
    // edPicHeight.
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::StyledPanel);
    bnGetPic = new QPushButton(QStringLiteral("Wählen..."), g);
    bnGetPic->setObjectName(QStringLiteral("bnGetPic"));
    bnRemovePic = new QPushButton(QStringLiteral("Entfernen"), g);
    bnRemovePic->setObjectName(QStringLiteral("bnRemovePic"));
    l->addWidget(Image1, 0, 0, 2, 1);
    l->addWidget(bnGetPic, 0, 1);
    l->addWidget(bnRemovePic, 1, 1);
    grid->addWidget(g, 3, 0);

    g = Group(this, QStringLiteral(" Grafik: Ausmaße in mm "), l);
    // The preset 10 matters even without a picture, because BitBtn1Click refuses empty size
    // fields. SetLine overwrites it only when the line carries a size.
    edPicWidth = Edit(g, "edPicWidth", QStringLiteral("10"));
    edPicHeight = Edit(g, "edPicHeight", QStringLiteral("10"));
    l->addWidget(new QLabel(QStringLiteral("Breite:"), g), 0, 0);
    l->addWidget(edPicWidth, 0, 1);
    l->addWidget(new QLabel(QStringLiteral("Höhe:"), g), 1, 0);
    l->addWidget(edPicHeight, 1, 1);
    grid->addWidget(g, 3, 1);

    auto *Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setStyleSheet(QStringLiteral("QFrame#Panel1 { background: white; }"));
    auto *pl = new QVBoxLayout(Panel1);
    lbSender = new QLabel(QStringLiteral("Absender: Muster GmbH, Postfach 1, 12345 Musterstadt"), Panel1);
    lbSender->setObjectName(QStringLiteral("lbSender"));
    lbReciever = new QLabel(QStringLiteral("Frau\nEva Mustermann\nLindenweg 5\n12345 Musterstadt"), Panel1);
    lbReciever->setObjectName(QStringLiteral("lbReciever"));
    pl->addWidget(lbSender);
    pl->addWidget(lbReciever);
    grid->addWidget(Panel1, 4, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("O&k"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("&Hilfe"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // Connected only after every control exists: filling the font lists changes the current index,
    // and the handlers would then reach for sample labels that are not created yet.
    connect(cbSender, &QComboBox::currentIndexChanged, this, [this](int) { cbSenderChange(); });
    connect(seSizeSender, &QSpinBox::valueChanged, this, [this](int) { cbSenderChange(); });
    connect(cbReciever, &QComboBox::currentIndexChanged, this, [this](int) { cbRecieverChange(); });
    connect(seSizeReciever, &QSpinBox::valueChanged, this, [this](int) { cbRecieverChange(); });
    connect(bnGetPic, &QPushButton::clicked, this, [this] { bnGetPicClick(); });
    connect(bnRemovePic, &QPushButton::clicked, this, [this] { bnRemovePicClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Etikettenformat.htm")); });

    WinMan.InitRescale(this);
    // The initial selections were made before the connections, so the samples get their fonts here
    // by direct calls.
    cbSenderChange();
    cbRecieverChange();
}

Tf_EtFormat::~Tf_EtFormat()
{
    // Counterpart of InitRescale in the constructor; the window manager must not keep an entry for
    // a destroyed dialog.
    WinMan.RemoveFrm(this);
}

void Tf_EtFormat::cbSenderChange()
{
    QFont f(cbSender->currentText());
    f.setPointSize(seSizeSender->value());
    // The underline belongs to the sample of the sender line only; the recipient sample has none.
    // It is set anew each time because the font is built from scratch.
    f.setUnderline(true);
    lbSender->setFont(f);
}

void Tf_EtFormat::cbRecieverChange()
{
    QFont f(cbReciever->currentText());
    f.setPointSize(seSizeReciever->value());
    lbReciever->setFont(f);
}

void Tf_EtFormat::SetPictureFile(const QString &File)
{
    // by name (helper): reads the picture its caller names
    const QImage img = LoadPrintPicture(File);
    // A file that does not load as a picture also removes the one shown before. The path is stored
    // only after a successful load, so EditedLine does not write the name of a file that failed
    // here.
    if (img.isNull()) {
        bnRemovePicClick();
        return;
    }
    m_picFile = File;
    Image1->setPixmap(QPixmap::fromImage(img));
    Image1->setToolTip(File);
}

void Tf_EtFormat::bnGetPicClick()
{
    // exec() runs a nested event loop in which the owner, and with it this child dialog, can be
    // destroyed. The QPointer then turns null, and the function must return without touching any
    // member.
    QPointer<QFileDialog> odp = new QFileDialog(this, QStringLiteral("Grafik wählen"));
    odp->setObjectName(QStringLiteral("odp"));
    odp->setFileMode(QFileDialog::ExistingFile);
    odp->setNameFilter(QStringLiteral("Bilder (*.png *.jpg *.jpeg *.bmp *.gif)"));
    const bool ok = odp->exec() == QDialog::Accepted;
    if (!odp)
        return;
    // Copied before the delete, since the list comes from the dialog object.
    const QStringList files = odp->selectedFiles();
    delete odp;
    if (ok && !files.isEmpty())
        // by name (user-named): the picture the user chose in the dialog
        SetPictureFile(files.first());
}

void Tf_EtFormat::bnRemovePicClick()
{
    // Path, preview and tool tip are cleared together; EditedLine then writes an empty picture
    // field.
    m_picFile.clear();
    Image1->clear();
    Image1->setToolTip(QString());
}

void Tf_EtFormat::SetLine(const QString &Line)
{
    const QStringList f = SplitSepFields(QLatin1Char('|'), Line);
    // Field numbers start at 1, as in the line's description. Numbers past the end give empty
    // text, so a short line blanks the edits instead of failing.
    auto field = [&f](int i) { return i <= f.size() ? f.at(i - 1) : QString(); };
    // The order is that of fields 1 to 7. Fields 8 and 9, the start row and column, have no
    // control here; EditedLine takes them from the old line.
    QLineEdit *edits[] = {edInfo, edUserSpalten, edUserZeilen, edUserBreite, edUserHoehe, edCorLeft, edCorTop};
    for (int i = 0; i < 7; ++i)
        edits[i]->setText(field(i + 1));
    SelectFont(cbSender, field(10));
    // An empty or non-numeric size becomes 7, and numbers outside 6 to 9 are pulled into the range
    // by the spin box.
    seSizeSender->setValue(StrToIntDef(field(11).isEmpty() ? QStringLiteral("7") : field(11), 7));
    SelectFont(cbReciever, field(12));
    seSizeReciever->setValue(StrToIntDef(field(13).isEmpty() ? QStringLiteral("9") : field(13), 9));
    // by name (look only): whether the picture a label format names is there; it is read as a picture only when
    //   printed
    if (!field(14).isEmpty() && QFileInfo(field(14)).isFile())
        // by name (look only): the picture a label format names, shown in the dialog
        SetPictureFile(field(14));
    // Empty size fields keep what the edits hold, so a line of 13 fields from NewLine leaves the
    // preset 10 in place.
    if (!field(15).isEmpty())
        edPicWidth->setText(field(15));
    if (!field(16).isEmpty())
        edPicHeight->setText(field(16));
}

QString Tf_EtFormat::NewLine() const
{
    // A result looks like "Name|3|8|70|37|0|0|1|1|Arial|7|Arial|9|". Picture and picture size are
    // not part of it. The order must match the field numbers used in SetLine.
    return QStringList{edInfo->text(), edUserSpalten->text(), edUserZeilen->text(), edUserBreite->text(),
                       edUserHoehe->text(), edCorLeft->text(), edCorTop->text(), QStringLiteral("1"),
                       QStringLiteral("1"), cbSender->currentText(), QString::number(seSizeSender->value()),
                       cbReciever->currentText(), QString::number(seSizeReciever->value())}
               .join(QLatin1Char('|')) +
           QLatin1Char('|');
}

QString Tf_EtFormat::EditedLine(const QString &OldLine) const
{
    // OldLine must be the line that filled the dialog, because its fields 8 and 9 are carried over
    // unchanged. All other fields come from the controls, including the picture path and size as
    // fields 14 to 16.
    return QStringList{edInfo->text(), edUserSpalten->text(), edUserZeilen->text(), edUserBreite->text(),
                       edUserHoehe->text(), edCorLeft->text(), edCorTop->text(),
                       GetSepField(QLatin1Char('|'), OldLine, 8), GetSepField(QLatin1Char('|'), OldLine, 9),
                       cbSender->currentText(), QString::number(seSizeSender->value()), cbReciever->currentText(),
                       QString::number(seSizeReciever->value()), m_picFile, edPicWidth->text(), edPicHeight->text()}
        .join(QLatin1Char('|'));
}

void Tf_EtFormat::BitBtn1Click()
{
    // Each refusal below returns without closing the dialog, so the input stays for correction.
    // Text of blanks only counts as empty. The picture size is required even when no picture is
    // chosen.
    for (const QLineEdit *e : {edInfo, edUserSpalten, edUserZeilen, edUserBreite, edUserHoehe, edCorLeft, edCorTop,
                               edPicWidth, edPicHeight})
        if (e->text().trimmed().isEmpty()) {
            MsgBox(this, IncompleteText, IncompleteTitle, MB_OK);
            return;
        }
    // The name goes into a "|"-separated line: a "|" in it would shift every later field.
    if (edInfo->text().contains(QLatin1Char('|'))) {
        MsgBox(this, IncompleteText, IncompleteTitle, MB_OK);
        return;
    }
    try {
        // Only the conversion is tested and its result dropped; the line keeps the text as typed.
        // Columns and rows are left out here and judged by LabelFormatUsable, together with the
        // label size.
        for (const QLineEdit *e : {edUserBreite, edUserHoehe, edCorLeft, edCorTop, edPicWidth, edPicHeight})
            StrToFloat(e->text());
    } catch (const Exception &e) {
        ShowMsg(e.Message());
        return;
    }
    if (!LabelFormatUsable(edUserSpalten->text(), edUserZeilen->text(), edUserBreite->text(), edUserHoehe->text())) {
        MsgBox(this, IncompleteText, IncompleteTitle, MB_OK);
        return;
    }
    accept();
}
