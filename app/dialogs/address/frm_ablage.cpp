// The copy dialog and its copy schemes.
#include "tw_icons.h"
#include "frm_ablage.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_rueckfrage.h"
#include "tw_input.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_stringlist.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// New scheme files get this spelling, while FillSchemeList accepts the extension in any letter
// case.
const QString SchemeExt = QStringLiteral(".Abl");
const QString SchemeCaption = QStringLiteral("Formatname angeben");
const QString SchemePrompt = QStringLiteral("Bitte einen (Datei-) Namen für das Format angeben");

// Field index of a placeholder name (case-sensitive), -1 for none.
int placeholderIndex(QStringView Name)
{
    // Built on first use and then kept, so that a lookup need not walk through the names for each
    // placeholder.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        for (int i = 0; i < AblageFieldNames().size(); ++i)
            h.insert(AblageFieldNames()[i], i);
        return h;
    }();
    return byName.value(Name.toString(), -1);
}

// The smallest field index above After whose placeholder the line holds; -1 for none. Filling the
// fields in their order only ever touches a field whose placeholder the line holds at that moment,
// so taking them from the line itself gives the same result without trying all 45 on each line.
int nextPlaceholder(const QString &Line, int After)
{
    int best = -1;
    qsizetype i = Line.indexOf(QLatin1Char('<'));
    while (i >= 0) {
        // If no '>' follows this '<', none follows a later one either, so the scan can end.
        const qsizetype close = Line.indexOf(QLatin1Char('>'), i + 1);
        if (close < 0)
            break;
        const int f = placeholderIndex(QStringView(Line).mid(i + 1, close - i - 1));
        if (f > After && (best < 0 || f < best))
            best = f;
        // The scan goes on right behind this '<' and not behind the '>'. In "<a <Name>" the first
        // try reads "a <Name", which is no field, and the second try finds Name.
        i = Line.indexOf(QLatin1Char('<'), i + 1);
    }
    return best;
}

QString fieldValue(const TAdresse *Adr, int Field)
{
    // The 45 fields are the first ones of the record, in the order of AblageFieldNames.
    QString v = Adr->Value(Field);
    // Character 2 marks a line break inside a field. As '\n' it lets one template line grow into
    // several result lines.
    if (Field != AblageFieldNames().size() - 1) // Info keeps its line-break characters
        v.replace(QChar(2), QLatin1Char('\n'));
    return v;
}

// One line with its placeholders filled, or the drop marker.
QString fillLine(QString Line, const TAdresse *Adr)
{
    // A blank template line stays a blank line; it must not turn into the drop marker.
    if (Line.isEmpty())
        return Line;
    int f = -1;
    // The field index only rises, so the loop ends even when a value contains its own placeholder.
    // A placeholder brought in by a value is filled only if its field comes later in the order.
    while ((f = nextPlaceholder(Line, f)) >= 0) {
        const QString value = fieldValue(Adr, f);
        Line.replace(QLatin1Char('<') + AblageFieldNames()[f] + QLatin1Char('>'), value);
        // Only an empty value trims the line and can drop it. "<Name2>" vanishes for an address
        // without that field, while a line with fixed text beside the placeholder keeps that text.
        if (value.isEmpty()) {
            Line = TrimControlChars(Line);
            if (Line.isEmpty())
                return AblageDropMarker;
        }
    }
    return Line;
}

// The placeholders "<Name>" of the fields, by field index.
const QStringList &placeholderTags()
{
    // Built once, so that fillPrepared does not put the same tags together for each address.
    static const QStringList tags = [] {
        QStringList t;
        for (const QString &n : AblageFieldNames())
            t << QLatin1Char('<') + n + QLatin1Char('>');
        return t;
    }();
    return tags;
}

// A template line read once for filling many addresses: when every angle bracket in it belongs
// to a field's placeholder, Fields holds those fields in the order fillLine fills them.
struct TPreparedLine {
    QString Text;
    // Ascending and without duplicates, as fillLine would come upon them.
    QList<int> Fields;
    // False sends the line through fillLine for every address.
    bool Plain = false;
};

TPreparedLine prepareLine(const QString &Line)
{
    // The line counts as plain until a bracket turns up that belongs to no placeholder.
    TPreparedLine p{Line, {}, true};
    for (qsizetype i = 0; i < Line.size(); ++i) {
        // A recognised placeholder is skipped up to its closing bracket, so a '>' met here stands
        // alone.
        if (Line.at(i) == QLatin1Char('>')) {
            p.Plain = false;
            break;
        }
        if (Line.at(i) != QLatin1Char('<'))
            continue;
        const qsizetype close = Line.indexOf(QLatin1Char('>'), i + 1);
        const QStringView name = close < 0 ? QStringView() : QStringView(Line).mid(i + 1, close - i - 1);
        // An unclosed '<' or a second '<' inside the name counts as no field. Such a line is left
        // to fillLine, whose scan copes with nested brackets.
        const int f = close < 0 || name.contains(QLatin1Char('<')) ? -1 : placeholderIndex(name);
        if (f < 0) {
            p.Plain = false;
            break;
        }
        // One replace fills all occurrences of a tag, so each field is listed once. Inserting at
        // lower_bound keeps the order: fields met as 12, 7, 12 end up as 7, 12.
        if (!p.Fields.contains(f))
            p.Fields.insert(std::lower_bound(p.Fields.begin(), p.Fields.end(), f), f);
        i = close;
    }
    return p;
}

// fillLine for a prepared line. Values without angle brackets cannot form new placeholders, so
// the fields found once are the ones fillLine would find again in every address.
QString fillPrepared(const TPreparedLine &P, const TAdresse *Adr)
{
    if (!P.Plain || P.Text.isEmpty())
        return fillLine(P.Text, Adr);
    QString line = P.Text;
    for (const int f : P.Fields) {
        const QString value = fieldValue(Adr, f);
        // Such a value could form a new placeholder with the text around it. The partly filled
        // line is given up and the template line is filled from the start by fillLine.
        if (value.contains(QLatin1Char('<')) || value.contains(QLatin1Char('>')))
            return fillLine(P.Text, Adr);
        line.replace(placeholderTags()[f], value);
        // Trimming and dropping must stay the same as in fillLine, or the result would depend on
        // which of the two filled the line.
        if (value.isEmpty()) {
            line = TrimControlChars(line);
            if (line.isEmpty())
                return AblageDropMarker;
        }
    }
    return line;
}

} // namespace

// ---------------------------------------------------------------- the template rules

const QStringList &AblageFieldNames()
{
    // A name's position in this list is also the index passed to TAdresse::Value, so names must
    // not be reordered or inserted here on their own.
    static const QStringList names = AdrFieldNamesText.split(QLatin1Char(';')).mid(0, 45);
    return names;
}

QStringList DefaultAblageTemplate()
{
    // The empty entry puts a blank line between the street and the town.
    return {QStringLiteral("<AnredeKopf>"), QStringLiteral("<Titel> <Vorname> <Name>"), QStringLiteral("<Name2>"),
            QStringLiteral("<Zusatz>"),     QStringLiteral("<Strasse>"),                QString(),
            QStringLiteral("<PLZ> <Ort>")};
}

void ApplyPlaceholder(QStringList &Lines, const QString &FieldName, const QString &Value)
{
    const QString tag = QLatin1Char('<') + FieldName + QLatin1Char('>');
    for (QString &line : Lines) {
        // Lines that are blank already are passed over, so they never become the drop marker.
        if (line.isEmpty() || !line.contains(tag))
            continue;
        line.replace(tag, Value);
        // The marker takes the place of the line instead of removing it. The other lines keep
        // their positions, and whoever uses the list has to leave the marked ones out.
        if (Value.isEmpty()) {
            line = TrimControlChars(line);
            if (line.isEmpty())
                line = AblageDropMarker;
        }
    }
}

QStringList AblageLinesOfAdr(const QStringList &Template, const TAdresse *Adr)
{
    QStringList r;
    for (const QString &t : Template) {
        // One template line can add no line (dropped), one, or several when a value brings line
        // breaks. A blank line splits into one empty entry and so is kept.
        const QString line = fillLine(t, Adr);
        if (line != AblageDropMarker)
            r << line.split(QLatin1Char('\n'));
    }
    return r;
}

QString AblageResultText(const QStringList &Template, const QList<const TAdresse *> &Adrs)
{
    // The template is analysed once here and not again for each address, which matters when many
    // addresses are marked.
    std::vector<TPreparedLine> prepared;
    prepared.reserve(size_t(Template.size()));
    for (const QString &t : Template)
        prepared.push_back(prepareLine(t));
    QString text;
    // Nothing is put between two addresses: a blank line separating them has to come from the
    // template itself, for example as its last line.
    for (const TAdresse *a : Adrs)
        for (const TPreparedLine &t : prepared) {
            const QString line = fillPrepared(t, a);
            if (line == AblageDropMarker)
                continue;
            text += line;
            text += QLatin1Char('\n');
        }
    qsizetype e = text.size();
    // Cuts blanks, line breaks and other characters up to code 32 from the end, so blank lines
    // closing the template do not show after the last address.
    while (e > 0 && text[e - 1].unicode() <= 32)
        --e;
    text.truncate(e);
    // Of two equal last lines the second-to-last goes.
    const qsizetype last = text.lastIndexOf(QLatin1Char('\n'));
    if (last >= 0) {
        // A start position of -1 would make lastIndexOf search from the end, hence the test for
        // last > 0. A prev of -1 means that the second-to-last line begins the text.
        const qsizetype prev = last > 0 ? text.lastIndexOf(QLatin1Char('\n'), last - 1) : -1;
        const QStringView lastLine = QStringView(text).mid(last + 1);
        const QStringView prevLine = QStringView(text).mid(prev + 1, last - prev - 1);
        // In "A\nB\nB" last is 3 and prev is 1; both lines are "B", and removing 2 characters from
        // position 2 leaves "A\nB". The two views point into text and must not be used after the
        // removal.
        if (lastLine == prevLine)
            text.remove(prev + 1, last - prev);
    }
    return text;
}

QList<const TAdresse *> AblageAddresses(bool AllMarked)
{
    QList<const TAdresse *> r;
    const TAdrSession &s = Session();
    const int count = s.ViewList.Count();
    // With an empty view last is -1, so the loop does not run and the result is empty.
    int first = 0, last = count - 1;
    if (!AllMarked) {
        // Without a current address there is nothing to lay out.
        if (s.ViewList.ItemIndex < 0 || s.ViewList.ItemIndex >= count)
            return r;
        first = last = s.ViewList.ItemIndex;
    }
    // A single row is taken without being marked. This also applies when all marked ones are asked
    // for and the view holds just one row.
    const bool single = first == last;
    for (int row = first; row <= last; ++row) {
        // The row is a display position; SortedIndex turns it into the entry's position in
        // ViewList, whose object is the index in AdrList.
        const int idx = s.ViewList.Objects(SortedIndex(row));
        if (idx < 0 || idx >= s.AdrList.Count())
            continue;
        const TAdresse *a = s.AdrList[idx];
        if (a->Markiert || single)
            r << a;
    }
    return r;
}

// ---------------------------------------------------------------- scheme files

QStringList FillSchemeList(const QString &Folder)
{
    QStringList r;
    // by name (private): the copy schemes in the settings folder
    const QStringList files = QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &f : files)
        if (f.toLower().contains(QStringLiteral(".abl")))
            r << f;
    return r;
}

QString SchemeFileNameFor(const QString &Answer)
{
    // An empty answer stays empty instead of becoming a file name made of the extension alone.
    if (Answer.isEmpty())
        return QString();
    QString name = MakeValidFileName(Answer);
    // A typed extension is replaced; dots that only lead the name are no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The number of dots before the last one tells an extension from leading dots. In "..a.txt"
    // the last dot is at 3 with 2 dots before it, so ".txt" goes; in "...a" it is at 2 with 2
    // before it, so nothing is cut.
    if (dot > 0 && QStringView(name).left(dot).count(QLatin1Char('.')) < dot)
        name.truncate(dot);
    return name + SchemeExt;
}

QString SchemeDisplayName(const QString &FileName)
{
    // Only the part from the last dot is cut: "Brief.Abl" is shown as "Brief", and a name without
    // a dot stays whole.
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? FileName.left(dot) : FileName;
}

// ---------------------------------------------------------------- the dialog

Tf_Ablage::Tf_Ablage(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Ablage"));
    setWindowTitle(QStringLiteral("In Zwischenablage kopieren..."));
    const auto named = [](auto *w, const char *name) {
        w->setObjectName(QString::fromUtf8(name));
        return w;
    };
    const auto tool = [&](const char *name, const QString &caption, const QString &hint) {
        auto *b = named(new QToolButton(this), name);
        b->setText(caption);
        // Only the part of the hint before the '|' becomes the tool tip, without blanks around it.
        b->setToolTip(hint.section(QLatin1Char('|'), 0, 0).trimmed());
        return b;
    };
    lbShemaName = named(new QLabel(QStringLiteral("&Kopierschemata"), this), "lbShemaName");
    lbSheme = named(new QListWidget(this), "lbSheme");
    lbShemaName->setBuddy(lbSheme);
    lbField = named(new QLabel(QStringLiteral("&Feld"), this), "lbField");
    cbSheme = named(new QComboBox(this), "cbSheme");
    lbField->setBuddy(cbSheme);
    sbInsertField = tool("sbInsertField", QString(), QStringLiteral("Feld in Muster einfügen |"));
    sbInsertField->setIcon(StandardIcon(QStyle::SP_ArrowRight));
    lbMuster = named(new QLabel(QStringLiteral("&Muster"), this), "lbMuster");
    mMuster = named(new QPlainTextEdit(this), "mMuster");
    mMuster->setLineWrapMode(QPlainTextEdit::NoWrap);
    lbMuster->setBuddy(mMuster);
    lbResult = named(new QLabel(QStringLiteral("&Ergebnis"), this), "lbResult");
    mResult = named(new QPlainTextEdit(this), "mResult");
    mResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    lbResult->setBuddy(mResult);
    sbPreview = tool("sbPreview", QStringLiteral("&Vorschau"), QString());
    cbSelected = named(new QCheckBox(QStringLiteral("Alle markierten"), this), "cbSelected");
    bnNew = tool("bnNew", QStringLiteral("Neu"), QStringLiteral(" Neues Kopierschema anlegen|"));
    bnRename = tool("bnRename", QStringLiteral("Umbenennen"), QStringLiteral("Kopiershema umbenennen|"));
    bnDelete = tool("bnDelete", QString(), QStringLiteral("Kopierschema löschen|"));
    bnDelete->setIcon(StandardIcon(QStyle::SP_TrashIcon));
    sbSaveScheme = tool("sbSaveScheme", QStringLiteral("Kopierschema speichern"), QStringLiteral(" Änderungen des Schema speichern...|"));
    bnOK = named(new QPushButton(QStringLiteral("&Ok"), this), "bnOK");
    bnCancel = named(new QPushButton(QStringLiteral("&Abbrechen"), this), "bnCancel");
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    bnOK->setDefault(true);
    Panel1 = named(new QLabel(this), "Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);

    auto *grid = new QGridLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(lbShemaName);
    left->addWidget(lbSheme, 1);
    auto *schemeButtons = new QHBoxLayout;
    schemeButtons->addWidget(bnNew);
    schemeButtons->addWidget(bnRename);
    schemeButtons->addWidget(bnDelete);
    schemeButtons->addStretch(1);
    left->addLayout(schemeButtons);
    left->addWidget(lbField);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(cbSheme, 1);
    fieldRow->addWidget(sbInsertField);
    left->addLayout(fieldRow);
    grid->addLayout(left, 0, 0, 2, 1);
    auto *musterHead = new QHBoxLayout;
    musterHead->addWidget(lbMuster);
    musterHead->addStretch(1);
    musterHead->addWidget(sbSaveScheme);
    grid->addLayout(musterHead, 0, 1);
    grid->addWidget(mMuster, 1, 1);
    auto *resultHead = new QHBoxLayout;
    resultHead->addWidget(lbResult);
    resultHead->addStretch(1);
    resultHead->addWidget(cbSelected);
    resultHead->addWidget(sbPreview);
    grid->addLayout(resultHead, 0, 2);
    grid->addWidget(mResult, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    buttons->addWidget(bnHelp);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addLayout(buttons);
    outer->addWidget(Panel1);
    setFixedSize(820, 440);

    // A click on the row that is already current does not raise currentRowChanged, so itemClicked
    // is connected too and loads the scheme again.
    connect(lbSheme, &QListWidget::itemClicked, this, [this] { GuardedCall(this, [this] { lbShemeClick(); }); });
    connect(lbSheme, &QListWidget::currentRowChanged, this, [this] { GuardedCall(this, [this] { lbShemeClick(); }); });
    connect(sbInsertField, &QToolButton::clicked, this, [this] { sbInsertFieldClick(); });
    // The enabled save button is the dialog's only mark of unsaved changes, and done() asks as
    // long as it is on. Code that fills mMuster itself has to switch it off again afterwards.
    connect(mMuster, &QPlainTextEdit::textChanged, this, [this] { sbSaveScheme->setEnabled(true); });
    connect(sbPreview, &QToolButton::clicked, this, [this] { GuardedCall(this, [this] { sbPreviewClick(); }); });
    connect(cbSelected, &QCheckBox::clicked, this, [this] { GuardedCall(this, [this] { sbPreviewClick(); }); });
    connect(bnOK, &QPushButton::clicked, this, [this] { GuardedCall(this, [this] { bnOKClick(); }); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Adresse_Kopieren.htm")); });
    connect(bnNew, &QToolButton::clicked, this, [this] { GuardedCall(this, [this] { bnNewClick(); }); });
    connect(bnRename, &QToolButton::clicked, this, [this] { GuardedCall(this, [this] { bnRenameClick(); }); });
    connect(bnDelete, &QToolButton::clicked, this, [this] { GuardedCall(this, [this] { bnDeleteClick(); }); });
    connect(sbSaveScheme, &QToolButton::clicked, this, [this] { GuardedCall(this, [this] { sbSaveSchemeClick(); }); });

    // Opening.
    cbSheme->addItems(AblageFieldNames());
    // Needed before fillList, which reads this folder.
    SchemeFolder = ConfigDir;
    Panel1->setText(QStringLiteral(" Ablageformate in: ") + SchemeFolder);
    const QString last = IniReadString(QStringLiteral("Options"), QStringLiteral("LastClipboardFormat"), QString());
    {
        // Choosing the last used scheme must not load it yet. The lbShemeClick below does so once,
        // and it also shows the default template when nothing was chosen.
        const QSignalBlocker block(lbSheme);
        fillList(last);
    }
    lbShemeClick();
    cbSheme->setCurrentIndex(0);
    sbSaveScheme->setEnabled(false);
    WinMan.InitRescale(this);
}

Tf_Ablage::~Tf_Ablage()
{
    WinMan.RemoveFrm(this);
}

QString Tf_Ablage::schemePath(const QString &FileName) const
{
    return SchemeFolder + QLatin1Char('/') + FileName;
}

QString Tf_Ablage::SelectedScheme() const
{
    const QListWidgetItem *i = lbSheme->currentItem();
    // The list can have a current item that is not selected; that counts as no scheme chosen.
    return i && i->isSelected() ? i->text() : QString();
}

void Tf_Ablage::fillList(const QString &Select)
{
    // Without the block, refilling the list would raise currentRowChanged and lbShemeClick would
    // replace the text in mMuster. createScheme(true) and bnRenameClick rely on that text staying.
    const QSignalBlocker block(lbSheme);
    lbSheme->clear();
    lbSheme->addItems(FillSchemeList(SchemeFolder));
    if (!Select.isEmpty()) {
        // If the name is not in the folder, the list is left without a chosen scheme.
        const QList<QListWidgetItem *> hits = lbSheme->findItems(Select, Qt::MatchExactly);
        if (!hits.isEmpty())
            lbSheme->setCurrentItem(hits.first());
    }
}

void Tf_Ablage::lbShemeClick()
{
    const QString scheme = SelectedScheme();
    // The default template and UTF-8 apply when no scheme is chosen or its file no longer exists.
    QStringList lines = DefaultAblageTemplate();
    m_encoding = TTextEncoding::UTF8();
    // by name (private): a copy scheme in the settings folder
    if (!scheme.isEmpty() && QFile::exists(schemePath(scheme))) {
        TStringList file;
        // by name (private): as above
        file.LoadFromFile(schemePath(scheme));
        lines = file.ToStringList();
        // Remembered so that sbSaveSchemeClick writes the file back in the encoding it was read
        // in.
        m_encoding = file.Encoding();
    }
    mMuster->setPlainText(lines.join(QLatin1Char('\n')));
    sbPreviewClick();
    // Has to come after setPlainText, whose textChanged signal switched the button on although the
    // user changed nothing.
    sbSaveScheme->setEnabled(false);
}

void Tf_Ablage::sbPreviewClick()
{
    // Works on the text in the edit box, so changes show in the result before they are saved.
    const QStringList templ = mMuster->toPlainText().split(QLatin1Char('\n'));
    mResult->setPlainText(AblageResultText(templ, AblageAddresses(cbSelected->isChecked())));
}

void Tf_Ablage::sbInsertFieldClick()
{
    // Goes in at the cursor and replaces a selection there.
    mMuster->insertPlainText(QLatin1Char('<') + cbSheme->currentText() + QLatin1Char('>'));
    sbPreviewClick();
}

void Tf_Ablage::bnOKClick()
{
    // The clipboard gets the result box as it stands, edits made there included; the template is
    // not evaluated again.
    QGuiApplication::clipboard()->setText(mResult->toPlainText());
    const QString scheme = SelectedScheme();
    if (!scheme.isEmpty())
        IniWriteString(QStringLiteral("Options"), QStringLiteral("LastClipboardFormat"), scheme);
    // accept() leads to done(), which can still keep the dialog open; the clipboard is already
    // filled by then.
    accept();
}

bool Tf_Ablage::createScheme(bool KeepTemplate)
{
    QString answer;
    if (!InputText(SchemeCaption, SchemePrompt, answer, false) || answer.isEmpty())
        return false;
    const QString name = SchemeFileNameFor(answer);
    const QString path = schemePath(name);
    // An existing scheme of that name would lose its template: ask first.
    // by name (private): a copy scheme in the settings folder
    if (QFile::exists(path) &&
        MsgDlg(QStringLiteral("Das Kopierschema ") + SchemeDisplayName(name) +
                   QStringLiteral(" gibt es bereits. Soll es durch ein leeres Kopierschema ersetzt werden?"),
               mtWarning, mbYesNo, 0) != mrYes)
        return false;
    // by name (private): the settings folder
    QDir().mkpath(SchemeFolder);
    // The file is written empty right away, because fillList can only select a scheme that exists
    // in the folder.
    TStringList empty;
    // by name (private): a copy scheme in the settings folder
    empty.SaveToFile(path);
    fillList(name);
    m_encoding = TTextEncoding::UTF8();
    // A new scheme starts with empty boxes to match its file. With KeepTemplate the text stays,
    // since sbSaveSchemeClick is about to write it into that file.
    if (!KeepTemplate) {
        const QSignalBlocker b1(mMuster);
        mMuster->clear();
        mResult->clear();
    }
    sbSaveScheme->setEnabled(false);
    return true;
}

void Tf_Ablage::bnNewClick()
{
    createScheme(false);
}

void Tf_Ablage::sbSaveSchemeClick()
{
    // Without a chosen scheme the name is asked for first. If the user cancels, the save button
    // stays on, which done() takes as not saved.
    if (SelectedScheme().isEmpty() && !createScheme(true))
        return;
    // Read again, because createScheme may just have selected the new file.
    const QString scheme = SelectedScheme();
    if (scheme.isEmpty())
        return;
    TStringList lines;
    lines.SetText(mMuster->toPlainText());
    // by name (private): a copy scheme in the settings folder
    lines.SaveToFile(schemePath(scheme), m_encoding);
    // Comes last, so that an exception while writing leaves the changes marked as unsaved.
    sbSaveScheme->setEnabled(false);
}

void Tf_Ablage::bnRenameClick()
{
    const QString scheme = SelectedScheme();
    if (scheme.isEmpty())
        return;
    QString answer = SchemeDisplayName(scheme);
    if (!InputText(SchemeCaption, SchemePrompt, answer, false) || answer.isEmpty() ||
        answer == SchemeDisplayName(scheme))
        return;
    // The answer names a file of the schemes folder only: no folder parts can move it elsewhere.
    const QString name = SchemeFileNameFor(answer);
    // A different answer can still lead to the same file: "Brief.txt" for the scheme "Brief.Abl"
    // gives "Brief.Abl" again.
    if (name == scheme)
        return;
    // by name (private): copy schemes in the settings folder
    if (QFile::exists(schemePath(name)) || !QFile::rename(schemePath(scheme), schemePath(name))) {
        // Also reached when the new name is taken: unlike createScheme, renaming does not offer to
        // replace the other scheme.
        MsgBox(nullptr, QStringLiteral("Datei konnte nicht umbenannt werden."), QString(), MB_OK);
        return;
    }
    // Selects the renamed file without loading it, so unsaved changes in mMuster survive the
    // renaming.
    fillList(name);
}

void Tf_Ablage::bnDeleteClick()
{
    const QString scheme = SelectedScheme();
    if (scheme.isEmpty())
        return;
    if (MsgDlg(QStringLiteral("Soll das ausgewählte Kopierschema ") + SchemeDisplayName(scheme) +
                   QStringLiteral(" tatsächlich gelöscht werden?"),
               mtWarning, mbYesNo, 0) != mrYes)
        return;
    // The listed file itself: its extension may be written in any letter case.
    // by name (private): a copy scheme in the settings folder
    QFile::remove(schemePath(scheme));
    // No scheme is chosen afterwards, but the text of the deleted one stays in mMuster; saving it
    // then asks for a new name.
    fillList(QString());
}

void Tf_Ablage::done(int Result)
{
    // OK, cancel and closing the window all pass through here, since accept() and reject() call
    // done().
    if (sbSaveScheme->isEnabled()) {
        const int answer = AskSaveChangesWithDialog(
            QStringLiteral("Rückfrage vor schließen"),
            QStringLiteral("Letzte Änderungen am Kopierschema noch nicht gespeichert. ") + QStringLiteral("\r\r") +
                QStringLiteral("Diese gehen verloren, wenn Sie jetzt nicht speichern!"));
        // Answer 4 keeps the dialog open and 1 saves first; any other answer closes it without
        // saving.
        if (answer == 4)
            return;
        if (answer == 1) {
            sbSaveSchemeClick();
            // Still enabled means that nothing was saved, for instance because no name was given,
            // so the dialog stays open and keeps the text.
            if (sbSaveScheme->isEnabled())
                return;
        }
    }
    QDialog::done(Result);
}

// ---------------------------------------------------------------- command

void ShowAblageDialog()
{
    // Should the main window go while the dialog runs, it takes the dialog with it; the pointer is
    // then null and the delete has no effect.
    QPointer<Tf_Ablage> d = new Tf_Ablage(AppWindows.frm_Main);
    d->exec();
    delete d;
}

void InstallAblage()
{
    RegisterMainCommand(QStringLiteral("MNU_AblageClick"), [](QObject *) { ShowAblageDialog(); });
}
