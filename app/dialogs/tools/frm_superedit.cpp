/*
 * Changes one field in the addresses of the shown list, with a preview of the old and the new
 * value for each hit. qualifies and resultFor read the dialog's controls afresh at each address,
 * so the choices steer both the search and the result. bnStartStopClick starts a run, FindNext
 * moves APos to the next match, showFound displays it, and applyTo stores the change after a yes
 * or from the timer-driven runStep. APos, adr, found and the caption of the start button are the
 * shared state of the run; endRun clears them except APos, which the next start resets.
 */
#include "frm_superedit.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "main_view.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// These captions are also the values that qualifies and cbConditioQuestionClick compare the combo
// text with, so the text and the test have to stay the same constant.
const QString Always = QStringLiteral("immer");
const QString Conditional = QStringLiteral("unter der Bedingung");
const QString StartText = QStringLiteral("Start");
const QString StopText = QStringLiteral("Stop");

// Fields whose values are kept by the program itself; offered only with advanced editing.
const QStringList &internalFields()
{
    static const QStringList f{QStringLiteral("CREATETIME"), QStringLiteral("LASTTIME"), QStringLiteral("NEXTREMIND"),
                               QStringLiteral("PICTUREPATH"), QStringLiteral("LINK"), QStringLiteral("DOCFILES")};
    return f;
}

QString fieldCaption(const QString &Id)
{
    return Id.toLower().contains(QLatin1String("feld")) ? GetFieldDisplayName(Id, true) : Id;
}

// The caption is for the eye. The id goes into the item data, which ChosenField and
// ChosenOtherField read back.
void addField(QComboBox *Box, const QString &Id)
{
    Box->addItem(fieldCaption(Id), Id);
}

// A memo shows a text's line breaks; stored CR LF is one break.
QString shownText(const QString &S)
{
    QString s = S;
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QWidget *row(QWidget *Parent, const char *Name, QBoxLayout *&Layout)
{
    auto *w = new QWidget(Parent);
    w->setObjectName(QString::fromUtf8(Name));
    Layout = new QHBoxLayout(w);
    Layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

QPlainTextEdit *memo(QWidget *Parent, const char *Name)
{
    auto *m = new QPlainTextEdit(Parent);
    m->setObjectName(QString::fromUtf8(Name));
    m->setReadOnly(true);
    m->setTabChangesFocus(true);
    return m;
}

} // namespace

// applyTo calls this last, after the changed fields and LastTime are set, so the record handed
// over is the finished one.
void SendUpdateAndRelease(const TAdresse *Adr)
{
    const QString req = JoinSepFields({QStringLiteral("cmd=UpdateAndReleaseRecord"), QStringLiteral("File=") + Session().CurrentFileName,
                                       QStringLiteral("AdrID=") + QString::number(Adr->ID)},
                                      SepKeyValue);
    ServerTookChange(NetCom()->ServerSendUpdateData(req, Adr));
}

Tf_SuperEdit::Tf_SuperEdit(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_SuperEdit"));
    setWindowTitle(QStringLiteral("Konditonales Ändern für die aktuell angezeigten Adressen"));
    auto *col = new QVBoxLayout(this);

    lblFieldName = new QLabel(QStringLiteral("Ändere das &Feld:"), this);
    lblFieldName->setObjectName(QStringLiteral("lblFieldName"));
    cbField = new QComboBox(this);
    cbField->setObjectName(QStringLiteral("cbField"));
    cbField->setMaxVisibleItems(20);
    lblFieldName->setBuddy(cbField);
    cbConditioQuestion = new QComboBox(this);
    cbConditioQuestion->setObjectName(QStringLiteral("cbConditioQuestion"));
    cbConditioQuestion->addItems({Always, Conditional});
    auto *top = new QHBoxLayout;
    top->addWidget(lblFieldName);
    top->addWidget(cbField, 1);
    top->addWidget(cbConditioQuestion, 1);
    col->addLayout(top);

    pnConditios = new QWidget(this);
    pnConditios->setObjectName(QStringLiteral("pnConditios"));
    auto *conds = new QVBoxLayout(pnConditios);
    conds->setContentsMargins(0, 0, 0, 0);
    cbConditio1 = new QComboBox(pnConditios);
    cbConditio1->setObjectName(QStringLiteral("cbConditio1"));
    // chosenCondition casts the row number to TSuperCondition, so the rows must stay in the order
    // of the enum.
    cbConditio1->addItems(SuperConditionTexts());
    conds->addWidget(cbConditio1);
    QBoxLayout *l = nullptr;
    pnPart = row(pnConditios, "pnPart", l);
    auto *lblStartAtPos = new QLabel(QStringLiteral("Beginnend ab Position:"), pnPart);
    lblStartAtPos->setObjectName(QStringLiteral("lblStartAtPos"));
    sePartPos = new QSpinBox(pnPart);
    sePartPos->setObjectName(QStringLiteral("sePartPos"));
    sePartPos->setRange(1, 1000);
    l->addWidget(lblStartAtPos);
    l->addWidget(sePartPos);
    l->addStretch(1);
    conds->addWidget(pnPart);
    pnTextSearch = row(pnConditios, "pnTextSearch", l);
    edFind = new QLineEdit(pnTextSearch);
    edFind->setObjectName(QStringLiteral("edFind"));
    l->addWidget(edFind);
    conds->addWidget(pnTextSearch);
    col->addWidget(pnConditios);

    lblChange = new QLabel(QStringLiteral("&Wie folgt:"), this);
    lblChange->setObjectName(QStringLiteral("lblChange"));
    cbResult = new QComboBox(this);
    cbResult->setObjectName(QStringLiteral("cbResult"));
    cbResult->setMaxVisibleItems(12);
    // The changes up to SortableDate are offered for every field and stay in front. cbFieldClick
    // appends the chosen field's own changes behind them and removes rows only above that index.
    for (int i = 0; i <= int(TSuperChange::SortableDate); ++i)
        cbResult->addItem(SuperChangeTexts().at(i));
    lblChange->setBuddy(cbResult);
    auto *how = new QHBoxLayout;
    how->addWidget(lblChange);
    how->addWidget(cbResult, 1);
    col->addLayout(how);

    pn2 = new QWidget(this);
    pn2->setObjectName(QStringLiteral("pn2"));
    auto *p2 = new QVBoxLayout(pn2);
    p2->setContentsMargins(0, 0, 0, 0);
    pnPart2 = row(pn2, "pnPart2", l);
    auto *lbStartAtPos2 = new QLabel(QStringLiteral("Beginnend ab Position:"), pnPart2);
    lbStartAtPos2->setObjectName(QStringLiteral("lbStartAtPos2"));
    seDestPos = new QSpinBox(pnPart2);
    seDestPos->setObjectName(QStringLiteral("seDestPos"));
    seDestPos->setRange(1, 1000);
    l->addWidget(lbStartAtPos2);
    l->addWidget(seDestPos);
    l->addStretch(1);
    p2->addWidget(pnPart2);
    pnRes = row(pn2, "pnRes", l);
    edRes = new QLineEdit(pnRes);
    edRes->setObjectName(QStringLiteral("edRes"));
    cbFields = new QComboBox(pnRes);
    cbFields->setObjectName(QStringLiteral("cbFields"));
    cbFields->setMaxVisibleItems(15);
    l->addWidget(edRes);
    l->addWidget(cbFields);
    p2->addWidget(pnRes);
    col->addWidget(pn2);

    auto *Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *Panel2 = new QLabel(QStringLiteral(" Adresse"), Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    mAdress = memo(Panel1, "mAdress");
    QFont bold = font();
    bold.setBold(true);
    lbSrcVorschau = new QLabel(QStringLiteral("Vorschau (Quelle):"), Panel1);
    lbSrcVorschau->setObjectName(QStringLiteral("lbSrcVorschau"));
    lbSrcVorschau->setFont(bold);
    mSrc = memo(Panel1, "mSrc");
    lbDestVorschau = new QLabel(QStringLiteral("Vorschau (Ergebnis):"), Panel1);
    lbDestVorschau->setObjectName(QStringLiteral("lbDestVorschau"));
    lbDestVorschau->setFont(bold);
    mDest = memo(Panel1, "mDest");
    grid->addWidget(Panel2, 0, 0);
    grid->addWidget(mAdress, 1, 0, 3, 1);
    grid->addWidget(lbSrcVorschau, 0, 1);
    grid->addWidget(mSrc, 1, 1);
    grid->addWidget(lbDestVorschau, 2, 1);
    grid->addWidget(mDest, 3, 1);
    col->addWidget(Panel1, 1);

    lbInfo = new QLabel(this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbDontAsk = new QCheckBox(QStringLiteral("Alle Adressen &ohne Rückfrage ändern"), this);
    cbDontAsk->setObjectName(QStringLiteral("cbDontAsk"));
    auto *info = new QHBoxLayout;
    info->addWidget(cbDontAsk);
    info->addWidget(lbInfo, 1);
    col->addLayout(info);
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setTextVisible(false);
    col->addWidget(pb1);

    auto *buttons = new QHBoxLayout;
    SpeedButton1 = new QPushButton(QStringLiteral("&Hilfe"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    bnStartStop = new QPushButton(StartText, this);
    bnStartStop->setObjectName(QStringLiteral("bnStartStop"));
    YesGo = new QPushButton(QStringLiteral("Ja, weiter"), this);
    YesGo->setObjectName(QStringLiteral("YesGo"));
    NoGo = new QPushButton(QStringLiteral("Nein, weiter"), this);
    NoGo->setObjectName(QStringLiteral("NoGo"));
    SpeedButton3 = new QPushButton(QStringLiteral("Schließen"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    // In a dialog, Enter presses an auto-default button. With this off, Enter in edFind or edRes
    // does not start or stop a run.
    for (QPushButton *b : {SpeedButton1, bnStartStop, YesGo, NoGo, SpeedButton3})
        b->setAutoDefault(false);
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    buttons->addWidget(bnStartStop);
    buttons->addWidget(YesGo);
    buttons->addWidget(NoGo);
    buttons->addWidget(SpeedButton3);
    col->addLayout(buttons);

    // The field lists: the file's fields without those the program keeps itself.
    for (int i = 0; i < FieldList.Count(); ++i) {
        // ID is left out of both lists, so it can be neither changed nor used as a source. INFO
        // can be changed but is not offered as the other field.
        const QString id = FieldList[i].toUpper();
        if (id == u"ID" || internalFields().contains(id))
            continue;
        addField(cbField, id);
        if (id != u"INFO")
            addField(cbFields, id);
    }
    if (Options().OptAdvancedEdit)
        for (const QString &id : internalFields())
            addField(cbField, id);
    // A combo box selects its first row when it is filled. Row -1 makes ChosenField, chosenChange
    // and chosenCondition report no choice until the user makes one.
    for (QComboBox *b : {cbField, cbConditioQuestion, cbConditio1, cbResult, cbFields})
        b->setCurrentIndex(-1);

    pnConditios->hide();
    pnPart->hide();
    pnTextSearch->hide();
    pn2->hide();
    pnPart2->hide();
    pnRes->hide();
    cbFields->hide();
    for (QWidget *w : {static_cast<QWidget *>(lbSrcVorschau), static_cast<QWidget *>(lbDestVorschau), static_cast<QWidget *>(YesGo),
                       static_cast<QWidget *>(NoGo)})
        w->setEnabled(false);

    // With interval 0 the timer fires as soon as the event loop has dealt with waiting events, and
    // as a single shot it stops after one step. runStep starts it again while addresses are left.
    m_step.setSingleShot(true);
    m_step.setInterval(0);
    connect(&m_step, &QTimer::timeout, this, [this] { runStep(); });
    // activated comes from the user's choice and not from setCurrentIndex, so code that changes a
    // selection has to call the handler itself.
    connect(cbField, &QComboBox::activated, this, [this] { cbFieldClick(); });
    connect(cbConditioQuestion, &QComboBox::activated, this, [this] { cbConditioQuestionClick(); });
    connect(cbConditio1, &QComboBox::activated, this, [this] { cbConditio1Click(); });
    connect(cbResult, &QComboBox::activated, this, [this] { cbResultClick(); });
    connect(cbDontAsk, &QCheckBox::clicked, this, [this] { cbDontAskClick(); });
    connect(bnStartStop, &QPushButton::clicked, this, [this] { GuardedCall(bnStartStop, [this] { bnStartStopClick(); }); });
    connect(YesGo, &QPushButton::clicked, this, [this] { GuardedCall(YesGo, [this] { YesGoClick(); }); });
    connect(NoGo, &QPushButton::clicked, this, [this] { GuardedCall(NoGo, [this] { NoGoClick(); }); });
    connect(SpeedButton3, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QPushButton::clicked, this,
            [this] { GuardedCall(SpeedButton1, [] { OpenHelpTopic(QStringLiteral("Konditionales_aendern_von_adresse.htm")); }); });
    resize(640, 560);
    WinMan.InitRescale(this);
}

Tf_SuperEdit::~Tf_SuperEdit()
{
    m_step.stop();
    WinMan.RemoveFrm(this);
}

QString Tf_SuperEdit::ChosenField() const
{
    return cbField->currentIndex() >= 0 ? cbField->currentData().toString() : QString();
}

QString Tf_SuperEdit::ChosenOtherField() const
{
    return cbFields->currentIndex() >= 0 ? cbFields->currentData().toString() : QString();
}

// There is no separate flag. The button caption is set before the first search and put back by
// endRun, so a new way to end a run has to go through endRun.
bool Tf_SuperEdit::Running() const
{
    return bnStartStop->text() == StopText;
}

// Closing the window, Escape and the close button come here through reject, so one override covers
// these ways out.
void Tf_SuperEdit::done(int Result)
{
    // Closing ends a run first: no step of it runs on a closed dialog.
    if (Running())
        endRun();
    QDialog::done(Result);
}

void Tf_SuperEdit::cbFieldClick()
{
    const QList<TSuperChange> own = SuperChangesOfField(ChosenField());
    // The entries of other fields go; this field's entries are appended once.
    for (int i = cbResult->count() - 1; i > int(TSuperChange::SortableDate); --i) {
        // The loop runs from the end because removing a row shifts the rows behind it. Texts are
        // mapped back to the enum, as the order of the appended rows depends on earlier choices.
        const std::optional<TSuperChange> c = SuperChangeOf(cbResult->itemText(i));
        if (c && !own.contains(*c))
            cbResult->removeItem(i);
    }
    for (TSuperChange c : own) {
        const QString text = SuperChangeTexts().at(int(c));
        if (cbResult->findText(text, Qt::MatchExactly) < 0)
            cbResult->addItem(text);
    }
    // Removing the selected entry changes the selection without an activated signal, so the rows
    // below are brought up to date by hand.
    cbResultClick();
}

void Tf_SuperEdit::cbConditioQuestionClick()
{
    pnConditios->setVisible(cbConditioQuestion->currentText() == Conditional);
}

void Tf_SuperEdit::cbConditio1Click()
{
    const std::optional<TSuperCondition> c = chosenCondition();
    pnPart->setVisible(c && IsRangeCondition(*c));
    pnTextSearch->setVisible(c && *c != TSuperCondition::Empty);
}

void Tf_SuperEdit::cbResultClick()
{
    const std::optional<TSuperChange> c = chosenChange();
    const bool withRows = c && (UsesText(*c) || UsesOtherField(*c));
    pn2->setVisible(withRows);
    pnRes->setVisible(withRows);
    pnPart2->setVisible(c && *c == TSuperChange::InsertAt);
    // edRes and cbFields share pnRes and exclude each other: the new value comes either from typed
    // text or from another field.
    const bool other = c && UsesOtherField(*c);
    cbFields->setVisible(other);
    edRes->setVisible(!other);
}

// In network mode the tick is taken back and the reason shown, so a run there asks for each
// address. setChecked does not emit clicked, so this handler is not entered again. Ticking the box
// while an address waits starts nothing by itself; the next FindNext reads it.
void Tf_SuperEdit::cbDontAskClick()
{
    if (!cbDontAsk->isChecked() || !Session().NetworkMode)
        return;
    cbDontAsk->setChecked(false);
    MsgBox(nullptr,
           QStringLiteral("Im Netzwerkmodus kann die Funktion nur Adresse für Adresse ausgeführt werden da ansonsten der Netzwerkverkehr "
                          "zu stark belastet werden könnte.\r\n\r\nÖffnen Sie die Datei bei Bedarf im Einzelpaltzmodus (dann darf aber "
                          "während dieser Zeit kein anderer Anwender mit der Datei arbeiten, sonst droht Datenverlust!), um eine "
                          "beschleunigte Befehlsausführung zu erreichen"),
           QString(), MB_OK);
}

// Goes by the text and not by the row, because the rows behind SortableDate differ from field to
// field.
std::optional<TSuperChange> Tf_SuperEdit::chosenChange() const
{
    return cbResult->currentIndex() >= 0 ? SuperChangeOf(cbResult->currentText()) : std::nullopt;
}

std::optional<TSuperCondition> Tf_SuperEdit::chosenCondition() const
{
    const int i = cbConditio1->currentIndex();
    return i >= 0 ? std::optional<TSuperCondition>(TSuperCondition(i)) : std::nullopt;
}

// Decides whether a run stops at this address. Without a choice in cbConditioQuestion, or with the
// conditional choice and no condition picked, no address qualifies and the run ends at its first
// search.
bool Tf_SuperEdit::qualifies(const TAdresse *Adr) const
{
    const QString q = cbConditioQuestion->currentText();
    if (q == Always)
        return true;
    const std::optional<TSuperCondition> c = chosenCondition();
    if (q != Conditional || !c)
        return false;
    return SuperConditionMet(*c, GetAdrFieldValue(ChosenField(), Adr), edFind->text(), sePartPos->value());
}

// The preview and applyTo both get the new value here, from the controls as they stand at that
// moment. nullopt means there is nothing to store; an empty string is a result and would empty the
// field.
std::optional<QString> Tf_SuperEdit::resultFor(const TAdresse *Adr) const
{
    const std::optional<TSuperChange> c = chosenChange();
    const QString field = ChosenField();
    if (!c || field.isEmpty())
        return std::nullopt;
    // A change that takes another field's value takes nothing while no field is chosen: the
    // field would be emptied (and a swap would lose its value).
    if (UsesOtherField(*c) && ChosenOtherField().isEmpty())
        return std::nullopt;
    TSuperInput in;
    in.V = GetAdrFieldValue(field, Adr);
    in.S = SuperSourceText(field, in.V);
    in.T = edFind->text();
    in.R = edRes->text();
    in.F = GetAdrFieldValue(ChosenOtherField(), Adr);
    in.P = sePartPos->value();
    in.DestPos = seDestPos->value();
    const std::optional<TSuperCondition> cond = chosenCondition();
    in.RangeCondition = cond && IsRangeCondition(*cond);
    in.Adr = Adr;
    in.List = &Session().AdrList;
    in.FirstNames = &SettingsLists.VornamenList;
    return SuperChangeResult(*c, in);
}

// Starts or stops by the present state. In both cases APos goes back to 0, so a stopped run is not
// resumed but begins again at the first row.
void Tf_SuperEdit::bnStartStopClick()
{
    APos = 0;
    if (!Running()) {
        // The caption has to change before FindNext. If no address qualifies, FindNext calls
        // endRun, which sets Start again; set afterwards, Stop would remain with no run behind it.
        bnStartStop->setText(StopText);
        lbSrcVorschau->setEnabled(true);
        lbDestVorschau->setEnabled(true);
        pb1->setMaximum(qMax(0, Session().ViewList.Count() - 1));
        FindNext();
    } else {
        endRun();
    }
}

// Walks the shown rows and not the address list itself. A row's object is the index into AdrList,
// and a row whose index lies outside that list is skipped.
TAdresse *Tf_SuperEdit::searchNext()
{
    const TAdrSession &s = Session();
    while (APos < s.ViewList.Count()) {
        const int index = s.ViewList.Objects(APos);
        // Moved on before the test, so the next call goes on behind a match. A match in row 2
        // leaves APos at 3, which is also its position counted from 1.
        ++APos;
        TAdresse *a = index >= 0 && index < s.AdrList.Count() ? s.AdrList[index] : nullptr;
        if (a && qualifies(a))
            return a;
    }
    return nullptr;
}

void Tf_SuperEdit::FindNext()
{
    found = false;
    YesGo->setEnabled(false);
    NoGo->setEnabled(false);
    mSrc->clear();
    mDest->clear();
    adr = searchNext();
    if (!adr) {
        endRun();
        return;
    }
    found = true;
    showFound();
    if (cbDontAsk->isChecked())
        m_step.start();
}

void Tf_SuperEdit::showFound()
{
    // With 5 shown rows the maximum is 4, but APos is 5 after the last row. QProgressBar ignores a
    // value above its maximum, so qMin is what brings the bar to its end.
    pb1->setValue(qMin(APos, pb1->maximum()));
    mAdress->setPlainText(shownText(AdrDisplayName(adr, {adPostAdresse}, QStringLiteral("\r\n"))));
    lbInfo->setText(QString::number(APos) + QStringLiteral(" von ") + QString::number(Session().AdrList.Count() - 1));
    mSrc->setPlainText(shownText(SuperSourceText(ChosenField(), GetAdrFieldValue(ChosenField(), adr))));
    mDest->setPlainText(shownText(resultFor(adr).value_or(QString())));
    YesGo->setEnabled(true);
    NoGo->setEnabled(true);
    lbSrcVorschau->setEnabled(true);
    lbDestVorschau->setEnabled(true);
}

// Serves an exhausted list, Stop and closing alike. Stopping the timer drops a step that is still
// pending, before adr becomes null.
void Tf_SuperEdit::endRun()
{
    m_step.stop();
    found = false;
    adr = nullptr;
    mAdress->clear();
    lbInfo->clear();
    mSrc->clear();
    mDest->clear();
    bnStartStop->setText(StartText);
    for (QWidget *w : {static_cast<QWidget *>(lbSrcVorschau), static_cast<QWidget *>(lbDestVorschau), static_cast<QWidget *>(YesGo),
                       static_cast<QWidget *>(NoGo)})
        w->setEnabled(false);
    pb1->setValue(0);
}

void Tf_SuperEdit::runStep()
{
    // The state can change between two steps. If the user takes the tick back, the step does
    // nothing and the address on display waits for a yes or no.
    if (!Running() || !found || !cbDontAsk->isChecked())
        return;
    // Many addresses per step, a short step at a time, so the window stays responsive.
    QElapsedTimer t;
    t.start();
    // adr was found and shown by the previous search but not changed yet, so it is handled before
    // the next one is looked for. The loop handles at least one address and checks the time
    // between addresses, so a slow one can exceed the 40 ms.
    do {
        applyTo(adr);
        adr = searchNext();
        if (!adr) {
            endRun();
            return;
        }
    } while (t.elapsed() < 40);
    showFound();
    m_step.start();
}

void Tf_SuperEdit::YesGoClick()
{
    if (found && adr)
        applyTo(adr);
    FindNext();
}

void Tf_SuperEdit::NoGoClick()
{
    FindNext();
}

// The order matters: the result and the old value are read before anything is written, the server
// is asked before the first write, and the record is sent after the last one.
bool Tf_SuperEdit::applyTo(TAdresse *Adr)
{
    // An address without a result keeps its value: there is nothing to store.
    const std::optional<QString> result = resultFor(Adr);
    if (!result)
        return false;
    const QString field = ChosenField();
    const bool swap = chosenChange() == TSuperChange::SwapField;
    const QString old = GetAdrFieldValue(field, Adr);
    const QString stored = SuperStoredText(*result);
    // An unchanged value ends here, before the server is asked and before LastTime is touched.
    if (stored == old)
        return false;
    TAdrSession &s = Session();
    // The server's lock first: a refusal (already shown) leaves the address as it is.
    if (s.NetworkMode && !NetCom()->CanEditAdr(Adr))
        return false;
    SetAdrFieldValue(field, stored, Adr);
    // If the chosen field held A and the result is B, the field is B by now and the other field
    // gets A. That value has to come from old, as the field is already overwritten.
    if (swap)
        SetAdrFieldValue(ChosenOtherField(), old, Adr);
    // A change made here must win over an older copy at the next synchronisation; a changed
    // change time is the user's own.
    if (field != u"LASTTIME")
        Adr->LastTime = SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (s.NetworkMode)
        SendUpdateAndRelease(Adr);
    else
        s.AdrFileModified = true;
    return true;
}

void ShowSuperEdit()
{
    {
        Tf_SuperEdit dlg(AppWindows.frm_Main);
        dlg.exec();
    }
    // The rows and the detail panes show the changed values.
    RepaintNameList();
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(nullptr);
    UpdateStatusLine();
}

void InstallSuperEditCommands(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("mnu_ConChangeClick"), [](QObject *) { ShowSuperEdit(); });
    // The lambda copies owned, so the connection has to come after the command was registered.
    // When the form is destroyed, its commands are withdrawn.
    QObject::connect(Form, &QObject::destroyed, [owned] { UnregisterOwnCommands(owned); });
}
