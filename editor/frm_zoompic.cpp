/*
 * Shows the pictures linked to an address in a scrolling window with zoom, paging and quarter
 * turns. ShowPicture loads a file into PictureImage and copies it to PicBitmap; ApplyZoom sizes
 * the paint box from that image, and the paint box stretches the image to its own size. Both
 * images are shared by the whole program, not held per window. The constructor loads nothing, so
 * PicBitmap has to be filled, for instance by ShowPicture, before there is anything to see. Keys
 * and the paging buttons for previous and next meet in FormKeyDown.
 */
#include "frm_zoompic.h"

#include "linkfields.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>


// The picture as it is displayed, including any rotation. The static is created on first use and
// handed out by reference, so an assignment through it is seen by every user; pbBild still needs a
// resize or update to show it.
QImage &PicBitmap()
{
    static QImage image;
    return image;
}

// The picture as it was loaded. Rotation changes only PicBitmap and leaves this one alone.
QImage &PictureImage()
{
    static QImage image;
    return image;
}

// Returns -1 with a beep if the file exists but can't be decoded, otherwise 0. An empty name or a
// missing file also gives 0 and leaves Picture unchanged, so 0 alone does not prove that something
// was loaded.
int LoadPictureFile(QImage &Picture, const QString &FileName)
{
    // by name (helper): whether the picture its caller names is a file
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return 0;
    // A damaged or huge picture must not take the program down: the reader refuses pictures
    // that would need more memory than the limit once decoded.
    // by name (helper): reads the picture its caller names (size-limited)
    QImageReader reader(FileName);
    // This limit is static in Qt: it applies to all image readers of the program from now on, not
    // just to this one.
    QImageReader::setAllocationLimit(PictureAllocationLimitMB);
    // Applies the orientation stored in the file, so photos taken with a turned camera appear
    // upright.
    reader.setAutoTransform(true);
    // Decoding goes into a local image, so a failed read leaves the caller's picture intact.
    QImage loaded;
    if (!reader.read(&loaded) || loaded.isNull()) {
        QApplication::beep();
        return -1;
    }
    Picture = loaded;
    return 0;
}

// Centres the picture in the box and shrinks it if needed, never enlarging it. A 400 x 200 picture
// in a 100 x 100 box has the factor max(4, 2) = 4, becomes 100 x 50 and sits at left 0, top 25. An
// empty size on either side gives an empty rectangle and avoids a division by zero.
QRect PictureFitRect(QSize Pic, QSize Box)
{
    if (Pic.isEmpty() || Box.isEmpty())
        return {};
    double w = Pic.width(), h = Pic.height();
    if (w > Box.width() || h > Box.height()) {
        const double f = std::max(w / Box.width(), h / Box.height());
        w = std::nearbyint(w / f);
        h = std::nearbyint(h / f);
    }
    const int left = int(std::nearbyint((Box.width() - w) / 2.0));
    const int top = int(std::nearbyint((Box.height() - h) / 2.0));
    return QRect(left, top, int(w), int(h));
}

// Turns the text of the zoom list into the size of the paint box. The two named choices depend on
// the window, the percentages only on the picture, and a text that is neither gives the picture's
// own size.
QSize ZoomPaintBoxSize(const QString &Zoom, QSize Pic, QSize ScrollBox)
{
    const int W = Pic.width(), H = Pic.height();
    if (W <= 0 || H <= 0)
        return {};
    if (Zoom == u"Ganze Seite") {
        // Five pixels are left free on each side, and max keeps the divisor at 1 or more in a tiny
        // window. A 2000 x 1000 picture in a 510 x 410 area gives max(4, 2.5) = 4 and so 500 x
        // 250. A factor below 1 enlarges a small picture.
        const double bw = std::max(1, ScrollBox.width() - 10), bh = std::max(1, ScrollBox.height() - 10);
        const double f = std::max(W / bw, H / bh);
        return QSize(int(std::nearbyint(W / f)), int(std::nearbyint(H / f)));
    }
    if (Zoom == u"Fensterbreite") {
        // d is the change in width that leaves 60 pixels of the area free, and the height changes
        // in proportion. For a 500 x 1000 picture in an area 660 wide, d is 100 and the height
        // grows by 200, giving 600 x 1200.
        const int d = ScrollBox.width() - (W + 60);
        int h = H + int(std::trunc(double(d) * H / W));
        if (W > H)
            h -= 60;
        return QSize(std::max(1, W + d), std::max(1, h));
    }
    QString t = Zoom;
    t.remove(QLatin1Char('%'));
    bool ok = false;
    const int p = t.trimmed().toInt(&ok);
    if (!ok)
        return Pic;
    // Works with the distance from 100 percent. For a 200 x 100 picture, "75%" takes away 50 and
    // 25 and gives 150 x 75, while "150%" adds 100 and 50 and gives 300 x 150. When shrinking,
    // each side stays at least 1.
    const int e = std::abs(p - 100);
    const int dw = int(std::trunc(double(e) * W / 100)), dh = int(std::trunc(double(e) * H / 100));
    return p < 100 ? QSize(std::max(1, W - dw), std::max(1, H - dh)) : QSize(W + dw, H + dh);
}

QImage RotateImage90(const QImage &Image)
{
    if (Image.isNull())
        return Image;
    // The loops read and write whole QRgb values, which requires a format with exactly 32 bits per
    // pixel in that layout.
    const QImage src = Image.convertToFormat(QImage::Format_ARGB32);
    const int W = src.width(), H = src.height();
    // Width and height change places. A 3 x 2 picture becomes 2 x 3, and its lower left pixel (0,
    // 1) ends up at the upper left.
    QImage dst(H, W, QImage::Format_ARGB32);
    // New pixel (x, y) is the old pixel (y, H - 1 - x): a quarter turn clockwise.
    for (int y = 0; y < W; ++y) {
        auto *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < H; ++x)
            out[x] = reinterpret_cast<const QRgb *>(src.constScanLine(H - 1 - x))[y];
    }
    return dst;
}

// The paint box: draws PicBitmap scaled to its own size while painting, keeping no scaled copy.
class TZoomPaintBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The grey is painted first so that it shows when there is no picture and behind
        // transparent pixels.
        p.fillRect(rect(), QColor(192, 192, 192));
        const QImage &img = PicBitmap();
        if (img.isNull())
            return;
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The image is stretched to the widget's rectangle, so the zoom is decided entirely by the
        // size ApplyZoom gives this widget.
        p.drawImage(rect(), img);
    }
};

namespace {

QToolButton *flat(QWidget *Parent, const char *Name, const QString &Text, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromUtf8(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setAutoRaise(true);
    return b;
}

// The order matters: the keypad keys move through it by index, and index 4 must stay "100%" as the
// fallback of the constructor. The two named entries must match the texts ZoomPaintBoxSize
// compares with.
const QStringList ZoomChoices = {QStringLiteral("10%"), QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
                                 QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%"),
                                 QStringLiteral("Fensterbreite"), QStringLiteral("Ganze Seite")};

} // namespace

Tf_Zoompic::Tf_Zoompic(const QString &PicturePath, QWidget *Parent) : QDialog(Parent), m_paths(SplitLinkItems(PicturePath))
{
    setObjectName(QStringLiteral("f_Zoompic"));
    setWindowTitle(QStringLiteral("Bild in Originalgröße anzeigen"));
    setMinimumSize(520, 374);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bnFirstPage = flat(this, "bnFirstPage", QStringLiteral("I<"), QStringLiteral(" Erstes Bild anzeigen |"));
    bnDecPage = flat(this, "bnDecPage", QStringLiteral("<"), QStringLiteral(" Vorheriges Bild anzeigen |"));
    bnIncPage = flat(this, "bnIncPage", QStringLiteral(">"), QStringLiteral(" Nächstes Bild anzeigen |"));
    bnLastPage = flat(this, "bnLastPage", QStringLiteral(">I"), QStringLiteral(" Letztes Bild anzeigen |"));
    cbPicList = new QComboBox(this);
    cbPicList->setObjectName(QStringLiteral("cbPicList"));
    cbPicList->setToolTip(QStringLiteral("Datei wählen |"));
    cbPicList->setMaxVisibleItems(15);
    cbPicList->setMinimumWidth(220);
    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setToolTip(QStringLiteral("Vergrößerungsfaktor wählen |"));
    cbZoom->setMaxVisibleItems(10);
    cbZoom->addItems(ZoomChoices);
    bnDrehen = flat(this, "bnDrehen", QStringLiteral("Drehen"), QStringLiteral("Bild um 90% nach rechts drehen"));
    bnHint = flat(this, "bnHint", QStringLiteral("?"), QStringLiteral(" Zeigt einen Hinweis zur Benutzung der Tastatur an |"));
    SpeedButton1 = flat(this, "SpeedButton1", QStringLiteral("Schließen"), QStringLiteral(" Fenster schließen |"));
    for (QWidget *w : std::initializer_list<QWidget *>{bnFirstPage, bnDecPage, bnIncPage, bnLastPage, cbPicList, cbZoom, bnDrehen, bnHint})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(SpeedButton1);
    col->addLayout(bar);

    scrollPic = new QScrollArea(this);
    scrollPic->setObjectName(QStringLiteral("scrollPic"));
    // The scroll area must not resize the canvas itself, since ApplyZoom sets its size from the
    // zoom.
    scrollPic->setWidgetResizable(false);
    auto *canvas = new QWidget;
    pbBild = new TZoomPaintBox(canvas);
    pbBild->setObjectName(QStringLiteral("pbBild"));
    scrollPic->setWidget(canvas);
    // Two objects are watched because the events arrive at different places: keys at the scroll
    // area, which holds the focus, and wheel turns at its viewport.
    scrollPic->installEventFilter(this);
    scrollPic->viewport()->installEventFilter(this);
    col->addWidget(scrollPic, 1);

    auto *status = new QHBoxLayout;
    pnPicStatus = new QLabel(this);
    pnPicStatus->setObjectName(QStringLiteral("pnPicStatus"));
    lbSize = new QLabel(this);
    lbSize->setObjectName(QStringLiteral("lbSize"));
    lbSize->setToolTip(QStringLiteral("Pixelbreite mal Pixelhöhe"));
    status->addWidget(pnPicStatus, 1);
    status->addWidget(lbSize);
    col->addLayout(status);

    const int zoom = cbZoom->findText(IniReadString(QStringLiteral("Optionen"), QStringLiteral("LastPicZoom"), QStringLiteral("100%")));
    cbZoom->setCurrentIndex(zoom >= 0 ? zoom : 4);
    for (const QString &p : m_paths)
        cbPicList->addItem(LinkFileNameOf(p), p);
    // Adding the first item to an empty combo box selects it automatically. This is undone here,
    // because no picture has been loaded yet.
    cbPicList->setCurrentIndex(-1);

    // activated is emitted for choices made by the user, not for setCurrentIndex in code. Code
    // that changes the zoom index therefore calls ApplyZoom itself, and ShowPicture can set the
    // list without being called again.
    connect(cbZoom, &QComboBox::activated, this, [this](int) { ApplyZoom(); });
    connect(cbPicList, &QComboBox::activated, this, [this](int i) {
        PicBitmap() = QImage();
        // List indexes start at 0, picture numbers at 1.
        ShowPicture(i + 1);
    });
    connect(bnFirstPage, &QToolButton::clicked, this, [this] { ShowPicture(1); });
    connect(bnLastPage, &QToolButton::clicked, this, [this] { ShowPicture(PictureCount()); });
    // The button acts as Ctrl+Right, so the test for the last picture exists in one place; the
    // button for the previous picture does the same with Ctrl+Left.
    connect(bnIncPage, &QToolButton::clicked, this, [this] { FormKeyDown(Qt::Key_Right, Qt::ControlModifier); });
    connect(bnDecPage, &QToolButton::clicked, this, [this] { FormKeyDown(Qt::Key_Left, Qt::ControlModifier); });
    connect(bnDrehen, &QToolButton::clicked, this, &Tf_Zoompic::Rotate);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::close);
    connect(bnHint, &QToolButton::clicked, this, [] {
        ShowMsg(QStringLiteral("Wenn das angezeigte Bild größer als das Fenster ist, können Sie: \n\n"
                               "die Pfeil-ab- und Pfeil-aufwärts-Tasten nutzen, um das Bild abwärts bzw. aufwärts zu scrollen,\n\n"
                               "die Pfeil-links- und Pfeil-rechts-Tasten nutzen, um das Bild nach links bzw. nach rechts zu verschieben,\n\n"
                               "die Pos1- und Ende-Taste um zum Anfang bzw. zum Ende des Bildes zu springen,\n\n"
                               "die Ctrl-links- und Ctrl-rechts-Tasten um das vorherige bzw. das nächste Bild anzuzeigen."));
    });
    WinMan.InitRescale(this);
}

Tf_Zoompic::~Tf_Zoompic()
{
    // The zoom choice is kept for the next time; a settings file that cannot be written only
    // loses that choice.
    try {
        // An exception leaving a destructor would end the program, so it has to be caught here.
        IniWriteString(QStringLiteral("Optionen"), QStringLiteral("LastPicZoom"), cbZoom->currentText());
    } catch (const std::exception &) {
    }
    WinMan.RemoveFrm(this);
}

void Tf_Zoompic::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    ApplyZoom();
    // With nothing selected the index is -1 and the number becomes 0, from which Ctrl+Right leads
    // to picture 1.
    m_number = cbPicList->currentIndex() + 1;
}

void Tf_Zoompic::resizeEvent(QResizeEvent *E)
{
    QDialog::resizeEvent(E);
    // Resizes before the window is visible are ignored, as showEvent applies the zoom anyway.
    // Afterwards the two window-dependent zoom choices need a new calculation at each change of
    // size.
    if (isVisible())
        ApplyZoom();
}

// Lays out the paint box and its canvas for the current zoom. It has to run after every change to
// the image, the zoom or the window size. Each run returns to the upper left corner of the
// picture.
void Tf_Zoompic::ApplyZoom()
{
    scrollPic->horizontalScrollBar()->setValue(0);
    scrollPic->verticalScrollBar()->setValue(0);
    const QImage &img = PicBitmap();
    const QSize box = ZoomPaintBoxSize(cbZoom->currentText(), img.size(), scrollPic->size());
    pbBild->resize(img.isNull() ? QSize(0, 0) : box);
    // A box narrower than the area is centred: 600 in 800 gives a left edge of 100. A wider one
    // starts at 10.
    const int left = pbBild->width() < scrollPic->width() ? (scrollPic->width() - pbBild->width()) / 2 : 10;
    pbBild->move(std::max(0, left), 2);
    // The canvas covers at least the viewport and grows with the box, which is what makes the
    // scroll bars appear. The 4 extra pixels are the top offset of 2 and the same again below, so
    // a box 1000 high needs 1004.
    scrollPic->widget()->resize(std::max(scrollPic->viewport()->width(), pbBild->x() + pbBild->width()),
                                std::max(scrollPic->viewport()->height(), pbBild->height() + 4));
    pbBild->update();
    // The focus goes back to the scroll area so that the arrow keys scroll the picture instead of
    // changing an entry in one of the lists.
    if (isVisible())
        scrollPic->setFocus();
    lbSize->setText(QString::number(img.width()) + QStringLiteral(" x ") + QString::number(img.height()) + QStringLiteral(" Pixel "));
}

// Numbers run from 1 to PictureCount; others are ignored, which also covers an empty list.
void Tf_Zoompic::ShowPicture(int Number)
{
    if (Number < 1 || Number > PictureCount())
        return;
    m_number = Number;
    const QString path = MapPathForMobile(m_paths[Number - 1]);
    // by name (user-named): a picture the user's address links
    if (LoadPictureFile(PictureImage(), path) < 0)
        PictureImage() = QImage();
    PicBitmap() = PictureImage();
    cbPicList->setCurrentIndex(Number - 1);
    pnPicStatus->setText(path);
    ApplyZoom();
}

void Tf_Zoompic::Rotate()
{
    // The turn is applied to the displayed image, so repeated presses add up and four of them
    // restore the first position. Showing the picture anew starts from the loaded image again.
    PicBitmap() = RotateImage90(PicBitmap());
    ApplyZoom();
}

void Tf_Zoompic::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    QScrollBar *h = scrollPic->horizontalScrollBar();
    QScrollBar *v = scrollPic->verticalScrollBar();
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    const bool keypad = Shift.testFlag(Qt::KeypadModifier);
    if (Key == Qt::Key_Plus && keypad) {
        if (cbZoom->currentIndex() < cbZoom->count() - 1) {
            cbZoom->setCurrentIndex(cbZoom->currentIndex() + 1);
            ApplyZoom();
        }
    } else if (Key == Qt::Key_Minus && keypad) {
        if (cbZoom->currentIndex() > 0) {
            cbZoom->setCurrentIndex(cbZoom->currentIndex() - 1);
            ApplyZoom();
        }
    } else if (ctrl && Key == Qt::Key_Right) {
        if (m_number < PictureCount()) {
            PictureImage() = QImage();
            PicBitmap() = QImage();
            ShowPicture(m_number + 1);
        }
    } else if (ctrl && Key == Qt::Key_Left) {
        if (m_number > 1)
            ShowPicture(m_number - 1);
    } else if (Key == Qt::Key_Left) {
        h->setValue(std::max(0, h->value() - 10));
    } else if (Key == Qt::Key_Right) {
        // No upper limit is needed, since a scroll bar keeps its value within its own range.
        h->setValue(h->value() + 10);
    } else if (Key == Qt::Key_Up) {
        v->setValue(std::max(0, v->value() - 10));
    } else if (Key == Qt::Key_Down) {
        v->setValue(v->value() + 10);
    } else if (Key == Qt::Key_Home) {
        v->setValue(0);
    } else if (Key == Qt::Key_End) {
        v->setValue(v->maximum());
    } else if (Key == Qt::Key_Escape) {
        close();
    }
}

void Tf_Zoompic::keyPressEvent(QKeyEvent *E)
{
    // The form sees the keys before its controls, except what the two lists need for themselves.
    FormKeyDown(E->key(), E->modifiers());
    // Every key counts as handled and none is passed to QDialog, so its own treatment of Enter and
    // Escape doesn't apply; Escape closes the window through FormKeyDown.
    E->accept();
}

// The whole-number division comes first, so the step grows by 5 for each full 100 pixels: a height
// of 1250 gives 12 and a step of 60.
int ZoomWheelStep(int PictureHeight)
{
    return 5 * (PictureHeight / 100);
}

bool Tf_Zoompic::eventFilter(QObject *Watched, QEvent *E)
{
    if (Watched == scrollPic && E->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(E);
        FormKeyDown(k->key(), k->modifiers());
        // Reported as handled so that the scroll area doesn't scroll a second time for the same
        // key.
        return true;
    }
    if (Watched == scrollPic->viewport() && E->type() == QEvent::Wheel) {
        QScrollBar *v = scrollPic->verticalScrollBar();
        if (!v->isVisible())
            return QDialog::eventFilter(Watched, E);
        // One step a notch of the wheel (a smooth wheel's small turns add up to notches); the
        // step follows the picture's own height, so every picture passes in about twenty.
        m_wheelRest += static_cast<QWheelEvent *>(E)->angleDelta().y();
        // A notch is 120 units. Turns of 50, 50 and 50 add up to 150, which gives one notch and
        // leaves 30 for the next event. The division rounds toward zero, so turning the other way
        // works alike: -150 gives -1 and leaves -30.
        const int notches = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
        m_wheelRest -= notches * QWheelEvent::DefaultDeltasPerStep;
        const int step = ZoomWheelStep(PicBitmap().height());
        // A positive delta means the wheel was turned away from the user, which moves the view up,
        // hence the subtraction.
        v->setValue(std::clamp(v->value() - notches * step, 0, v->maximum()));
        E->accept();
        return true;
    }
    return QDialog::eventFilter(Watched, E);
}
