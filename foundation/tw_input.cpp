/*
 * Runs a modal text prompt whose combo box doubles as an editable history list. The constructor
 * builds the widgets and ends with FormCreate; callers then fill in texts, HelpTopic and
 * BrowseMode before showing the form, because FormShow and bnDirClick read them later. Closing
 * yields 1 for OK and 2 for the cancel button, and InputText accepts a value only on 1. With a
 * history in use, InputText loads the list before exec and stores it afterwards, whatever the
 * result. Nested dialogs and exec can outlive the form, so QPointer guards are checked before
 * members are touched again.
 */
#include "tw_input.h"

#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

#include <cmath>
#include <memory>

// Places everything by fixed coordinates: Panel1 takes the top 70 pixels and pnTop the remaining
// 190 of the 260. The optional controls bnDir, cbOption and bnHelp start hidden, and a caller or
// FormShow reveals them.
TtwInput::TtwInput(QWidget *owner, const TtwInputSettings &Choices) : QDialog(owner), Settings(Choices)
{
    setObjectName(QStringLiteral("twInput"));
    setWindowTitle(QStringLiteral("Bearbeiten..."));
    setFixedSize(586, 260);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);
    QFont arial13(QStringLiteral("Arial"));
    arial13.setPixelSize(13);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 586, 70);
    Panel1->setAutoFillBackground(true);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(16, 16, 32, 32);
    lbPrompt = new QLabel(Panel1);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->setFont(arial13);
    lbPrompt->setWordWrap(true);
    lbPrompt->setGeometry(64, 10, 405, 49);
    Shape1 = new QFrame(Panel1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::HLine);
    Shape1->setGeometry(0, 69, 586, 1);

    pnTop = new QWidget(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setGeometry(0, 70, 586, 190);
    lbInput = new QLabel(QStringLiteral("Text:"), pnTop);
    lbInput->setObjectName(QStringLiteral("lbInput"));
    lbInput->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the form filters the label's events and reacts to a mouse
    // press in eventFilter.
    lbInput->setGeometry(16, 12, 200, 16);
    lbInput->installEventFilter(this);
    edInput = new QComboBox(pnTop);
    edInput->setObjectName(QStringLiteral("edInput"));
    edInput->setEditable(true);
    // Enter must not add entries by itself; bnOKClick maintains the list, with its own duplicate
    // check and length limit.
    edInput->setInsertPolicy(QComboBox::NoInsert);
    edInput->setFont(arial13);
    edInput->setGeometry(16, 32, 520, 24);
    edInput->setContextMenuPolicy(Qt::CustomContextMenu);
    bnDir = new QPushButton(QStringLiteral("..."), pnTop);
    bnDir->setObjectName(QStringLiteral("bnDir"));
    bnDir->setGeometry(542, 32, 30, 24);
    bnDir->hide();
    cbOption = new QCheckBox(QStringLiteral("Eine Option"), pnTop);
    cbOption->setObjectName(QStringLiteral("cbOption"));
    cbOption->setGeometry(16, 64, 520, 20);
    cbOption->hide();
    lbMoreInfo = new QLabel(pnTop);
    lbMoreInfo->setObjectName(QStringLiteral("lbMoreInfo"));
    lbMoreInfo->setStyleSheet(QStringLiteral("color: red"));
    lbMoreInfo->setGeometry(16, 90, 520, 36);
    lbMoreInfo->setWordWrap(true);
    Shape2 = new QFrame(pnTop);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setFrameShape(QFrame::HLine);
    Shape2->setGeometry(0, 134, 586, 1);
    bnOK = new QPushButton(QStringLiteral("OK"), pnTop);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    bnOK->setGeometry(300, 146, 85, 28);
    bnESC = new QPushButton(QStringLiteral("Abbrechen"), pnTop);
    bnESC->setObjectName(QStringLiteral("bnESC"));
    bnESC->setGeometry(393, 146, 85, 28);
    bnHelp = new QPushButton(QStringLiteral("Hilfe"), pnTop);
    bnHelp->setObjectName(QStringLiteral("bnHelp"));
    bnHelp->setGeometry(486, 146, 85, 28);
    bnHelp->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Einfgen1 = PopupMenu1->addAction(QStringLiteral("Einfügen"));
    Einfgen1->setObjectName(QStringLiteral("Einfgen1"));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    AlleListeneintrgelschen1 = PopupMenu1->addAction(QStringLiteral("Alle Listeneinträge löschen"));
    AlleListeneintrgelschen1->setObjectName(QStringLiteral("AlleListeneintrgelschen1"));
    AktuellenListeneintraglschen1 = PopupMenu1->addAction(QStringLiteral("Aktuellen Listeneintrag löschen"));
    AktuellenListeneintraglschen1->setObjectName(QStringLiteral("AktuellenListeneintraglschen1"));

    od1 = new QFileDialog(this);
    od1->setObjectName(QStringLiteral("od1"));
    od1->setFileMode(QFileDialog::ExistingFile);
    od1->setAcceptMode(QFileDialog::AcceptOpen);
    od1->setOption(QFileDialog::DontUseNativeDialog, true);

    connect(bnOK, &QPushButton::clicked, this, &TtwInput::bnOKClick);
    // 2 differs from QDialog's own Rejected (0), which Escape or closing the window gives. Callers
    // should therefore test for 1 and not for "not 0".
    connect(bnESC, &QPushButton::clicked, this, [this] { done(2); });
    connect(bnHelp, &QPushButton::clicked, this, &TtwInput::bnHelpClick);
    connect(bnDir, &QPushButton::clicked, this, &TtwInput::bnDirClick);
    connect(Einfgen1, &QAction::triggered, this, &TtwInput::Einfgen1Click);
    connect(AlleListeneintrgelschen1, &QAction::triggered, this, &TtwInput::AlleListeneintrgelschen1Click);
    connect(AktuellenListeneintraglschen1, &QAction::triggered, this, &TtwInput::AktuellenListeneintraglschen1Click);
    // This signal comes only under the CustomContextMenu policy set above. Its point is relative
    // to edInput, while popup needs screen coordinates.
    connect(edInput, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(edInput->mapToGlobal(p)); });

    // Has to stay last, since FormCreate works on the widgets made above.
    FormCreate();
}

TtwInput::~TtwInput()
{
    FormDestroy();
}

// Applies what depends on Settings and the screen to the finished widgets. Settings is const and
// was initialised before the constructor's body, so its choices cannot change once the form
// exists.
void TtwInput::FormCreate()
{
    if (!Settings.StyleName.isEmpty())
        setProperty("StyleName", Settings.StyleName);
    WinMan.InitRescale(this);
    edInput->setCompleter(nullptr); // no automatic completion
    Panel1->setBackgroundRole(QPalette::Button);
    // windowHandle is null while the form has no native window, and the scale is then 1.0. With a
    // ratio of 1.5 the picture gets a side of 36 pixels, with 1.0 a side of 24.
    const double scale = windowHandle() ? windowHandle()->devicePixelRatio() : 1.0;
    const int side = int(std::lround(24 * scale));
    Image1->setFixedSize(side, side);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(side, side));
    // The constructor has already set the German texts, so any value other than exactly "EN"
    // leaves the form German.
    if (Settings.Language == QLatin1String("EN")) {
        bnESC->setText(QStringLiteral("Cancel"));
        bnHelp->setText(QStringLiteral("Help"));
        setWindowTitle(QStringLiteral("Edit..."));
    }
}

// Decided at show time and not in the constructor, because callers set HelpTopic on the finished
// form.
void TtwInput::FormShow()
{
    bnHelp->setVisible(!HelpTopic.isEmpty());
}

// Moves a form that sits at the top of the primary screen down by 100 pixels: with the screen's
// top at 0, y = 30 becomes 130, while y = 51 stays. Without a screen the empty QRect supplies a
// top of 0. It must run once per form, or repeated activations could push the form further down;
// m_activated takes care of that.
void TtwInput::FormActivate()
{
    const QRect screen = GetPrimaryMonitor() ? GetPrimaryMonitor()->geometry() : QRect();
    if (y() - screen.top() <= 50)
        move(x(), y() + 100);
}

void TtwInput::FormDestroy()
{
    WinMan.RemoveFrm(this);
}

void TtwInput::showEvent(QShowEvent *e)
{
    // The base class comes first because QDialog positions the dialog here, and FormActivate below
    // judges that position.
    QDialog::showEvent(e);
    FormShow();
    if (!m_activated) {
        // The platform may not report an activation (offscreen), so the first show counts as one.
        m_activated = true;
        FormActivate();
    }
}

// Shares m_activated with showEvent, so whichever of first show and first activation comes earlier
// runs FormActivate and the other skips it.
bool TtwInput::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QDialog::event(e);
}

bool TtwInput::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lbInput && e->type() == QEvent::MouseButtonPress) {
        lbInputMouseDown();
        // Returning true consumes the press, so the label itself does not see it.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TtwInput::bnOKClick()
{
    const QString text = edInput->currentText();
    // The comparison is exact and case-sensitive: "Abc" and "abc" become two entries, while a
    // repeated text is not added again and keeps its place.
    if (edInput->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // New entries go to the end, so index 0 is the one to drop. With 21 entries the first is
        // removed before the new one is added, which keeps the count at 21.
        if (edInput->count() > 20)
            edInput->removeItem(0);
        edInput->addItem(text);
        edInput->setCurrentIndex(edInput->count() - 1);
    }
    edInput->setEditText(text);
    done(1);
}

void TtwInput::SetFileFilter(const QString &Filter)
{
    // Descriptions and patterns alternate: "Bilder|*.png;*.jpg" becomes "Bilder (*.png *.jpg)", as
    // QFileDialog reads the patterns from the brackets, separated by spaces. A description that
    // already ends in a bracketed part is kept as it stands. A last part without a partner is
    // ignored.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (desc.contains(QLatin1Char('(')) && desc.endsWith(QLatin1Char(')'))
                        ? desc
                        : desc + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    // A text without any "|" yields no pair and is handed over whole as a single filter.
    if (filters.isEmpty() && !Filter.isEmpty())
        filters << Filter;
    od1->setNameFilters(filters);
}

void TtwInput::bnDirClick()
{
    if (BrowseMode == QLatin1String("file")) {
        // by name (look only): where the file dialog starts
        if (!Settings.StartFolder.isEmpty() && QDir(Settings.StartFolder).exists())
            od1->setDirectory(Settings.StartFolder);
        // exec runs a nested event loop in which this form may be destroyed. od1 is its child and
        // would be gone too, so nothing may be touched until self has been checked.
        QPointer<TtwInput> self(this);
        const int r = od1->exec();
        if (!self)
            return;
        if (r == QDialog::Accepted && !od1->selectedFiles().isEmpty())
            edInput->setEditText(od1->selectedFiles().first());
        return;
    }
    QPointer<QFileDialog> dlg = new QFileDialog(this, QStringLiteral("Bitte wählen Sie ein Verzeichnis"));
    dlg->setObjectName(QStringLiteral("dlgSelectFolder"));
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setOption(QFileDialog::ShowDirsOnly, true);
    dlg->setFileMode(QFileDialog::Directory);
    // A prompt containing "Netz" leaves the start folder open; other prompts start in
    // DocumentsDir. Settings.StartFolder applies to the file mode only.
    const bool network = lbPrompt->text().contains(QLatin1String("Netz"));
    const QString start = network ? QString() : DocumentsDir;
    dlg->setProperty("StartFolder", start);
    if (!start.isEmpty())
        dlg->setDirectory(start);
    QPointer<TtwInput> self(this);
    const int r = dlg->exec();
    // If the form is gone, its child dlg was deleted with it, so returning without a delete leaks
    // nothing.
    if (!self)
        return;
    if (dlg && r == QDialog::Accepted && !dlg->selectedFiles().isEmpty())
        edInput->setEditText(dlg->selectedFiles().first());
    delete dlg;
}

void TtwInput::bnHelpClick()
{
    if (!HelpTopic.isEmpty())
        OpenHelpTopic(HelpTopic);
}

void TtwInput::lbInputMouseDown()
{
    PopupMenuAtControl(lbInput, PopupMenu1, false);
}

void TtwInput::Einfgen1Click()
{
    QString text;
    if (GetClipboardText(text))
        edInput->setEditText(text);
}

void TtwInput::AlleListeneintrgelschen1Click()
{
    // clear empties the edit field along with the list, so the typed text is saved and put back.
    const QString text = edInput->currentText();
    edInput->clear();
    edInput->setEditText(text);
}

void TtwInput::AktuellenListeneintraglschen1Click()
{
    // Typing does not change currentIndex, so the index may still point to an entry the user has
    // since edited away from. Only an entry equal to the visible text is removed.
    const int i = edInput->currentIndex();
    if (i >= 0 && edInput->itemText(i) == edInput->currentText())
        edInput->removeItem(i);
}

// Closes with the OK result but leaves the list alone, unlike bnOKClick; InputText adds the
// missing entry afterwards.
void TtwInput::bnOKMetroClick()
{
    done(1);
}

void TtwInput::bnESCMetroClick()
{
    done(2);
}

void TtwInput::RestoreLUSettings(const QString &Section)
{
    QStringList items;
    LoadListFromIni(items, Section);
    // Filling an empty combo box makes its first item current and shows it in the edit field;
    // restoring the text undoes that.
    const QString text = edInput->currentText();
    edInput->clear();
    edInput->addItems(items);
    edInput->setEditText(text);
}

void TtwInput::SaveLUSettings(const QString &Section)
{
    QStringList items;
    for (int i = 0; i < edInput->count(); ++i)
        items << edInput->itemText(i);
    SaveListToIni(items, Section, 25);
}

bool InputText(const QString &Caption, const QString &Prompt, QString &Value, bool ShowDirButton,
               const TtwInputSettings &Settings)
{
    auto form = std::make_unique<TtwInput>(nullptr, Settings);
    // A second, non-owning handle that turns null if something else deletes the form during exec.
    // The unique_ptr would not notice and would delete it again, hence the release below.
    QPointer<TtwInput> alive(form.get());
    form->bnDir->setVisible(ShowDirButton);
    if (!ShowDirButton)
        form->setFixedWidth(form->width() - form->bnDir->width() - 10);
    const bool history = Settings.HistoryInUse();
    if (history)
        form->RestoreLUSettings(Settings.HistorySection);
    form->setWindowTitle(Caption);
    form->lbPrompt->setText(DisplayLineBreaks(Prompt));
    form->edInput->setEditText(Value);
    const int result = form->exec();
    if (!alive) {
        (void)form.release(); // destroyed while it was shown
        return false;
    }
    bool ok = false;
    // On any other result Value keeps what the caller passed in.
    if (result == 1) {
        Value = form->edInput->currentText();
        ok = true;
        if (history && form->edInput->findText(Value, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            form->edInput->addItem(Value);
    }
    // Saved after cancelling as well, so entries deleted through the popup menu stay deleted.
    if (history)
        form->SaveLUSettings(Settings.HistorySection);
    return ok;
}
