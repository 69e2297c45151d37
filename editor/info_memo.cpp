/*
 * Keeps a long text usable in a plain text editor by holding the tails of long lines outside the
 * document. Text going in is split so that each cut tail is stored in a list and one object
 * character carrying the tail's list index takes its place; text going out walks the fragments and
 * puts the tails back. Positions therefore exist in two countings, shown and whole, and two
 * methods convert between them by the same walk. Searching works on the whole text, then swaps
 * part of a tail into the document before selecting the hit.
 */
#include "info_memo.h"

#include "tw_memocut.h"
#include "tw_tools.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace {

constexpr int MarkObjectType = QTextFormat::UserObject + 85;
constexpr int RestIndexProperty = QTextFormat::UserProperty + 1;
// The label travels in the format itself, so the painter needs no access to the memo or its rests.
constexpr int MarkTextProperty = QTextFormat::UserProperty + 2;

bool isMark(const QTextFormat &Format)
{
    return Format.objectType() == MarkObjectType;
}

// Draws a mark as its text in grey, sitting on the line's baseline.
class TMarkPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // The height is the ascent alone, without descent, so the bottom edge of the rectangle is the
    // baseline that drawObject writes on.
    QSizeF intrinsicSize(QTextDocument *Doc, int, const QTextFormat &Format) override
    {
        const QFontMetricsF fm(Doc->defaultFont());
        return {fm.horizontalAdvance(Format.stringProperty(MarkTextProperty)), fm.ascent()};
    }
    void drawObject(QPainter *Painter, const QRectF &Rect, QTextDocument *Doc, int, const QTextFormat &Format) override
    {
        Painter->save();
        Painter->setFont(Doc->defaultFont());
        Painter->setPen(QColor(Qt::gray));
        Painter->drawText(QPointF(Rect.left(), Rect.bottom()), Format.stringProperty(MarkTextProperty));
        Painter->restore();
    }
};

bool isBlanked(QChar C)
{
    return C.unicode() < 32 && C != QLatin1Char('\t') && C != QLatin1Char('\n') && C != QLatin1Char('\r');
}

// Characters a text document takes as the end of a block (or a frame) when they are inserted:
// the shown part of a rest must hold none, or the whole text would read otherwise.
bool breaksBlock(QChar C)
{
    return C == QLatin1Char('\n') || C == QLatin1Char('\r') || C == QChar::ParagraphSeparator || C.unicode() == 0xFDD0 ||
           C.unicode() == 0xFDD1;
}


} // namespace

TInfoMemo::TInfoMemo(QWidget *Parent) : QPlainTextEdit(Parent)
{
    // The layout calls this handler for the size and the drawing of every character with this
    // object type. The painter is a child of the memo and is deleted with it.
    document()->documentLayout()->registerHandler(MarkObjectType, new TMarkPainter(this));
}

void TInfoMemo::FillStoredInfo(const QString &Stored)
{
    SetInfoText(QString(Stored).replace(SepItems, QLatin1Char('\n')));
}

void TInfoMemo::SetInfoText(const QString &Text)
{
    QTextDocument *doc = document();
    const bool undo = doc->isUndoRedoEnabled();
    // Switching undo off also drops the old undo steps. That has to go with clearing the rests: an
    // undone deletion could otherwise bring back a mark whose index points into the new list.
    doc->setUndoRedoEnabled(false);
    m_rests.clear();
    m_cleanRests = 0;
    setPlainText(QString());
    QTextCursor c(doc);
    InsertInfoText(c, Text);
    doc->setUndoRedoEnabled(undo);
    moveCursor(QTextCursor::Start);
}

void TInfoMemo::InsertInfoText(QTextCursor &Cursor, const QString &Text)
{
    // A cursor just behind a mark reports the mark's format. Text inserted with it would be taken
    // for part of the mark and be lost on reading back, so plain format is used there.
    QTextCharFormat plain = Cursor.charFormat();
    if (isMark(plain))
        plain = QTextCharFormat();
    Cursor.beginEditBlock();
    if (Cursor.hasSelection())
        Cursor.removeSelectedText();
    // Runs of short lines go in as one piece; a long line ends its run with its mark.
    qsizetype from = 0, run = 0;
    // Suppose 5 characters are kept of the long line in "ab\nabcdefgh\ncd". At from = 3 and end =
    // 11 the piece "ab\nabcde" goes in, then a mark for "fgh", and run becomes 11. The line feed
    // at 11 thus opens the next piece, "\ncd", which is inserted after the loop.
    while (from <= Text.size()) {
        qsizetype end = Text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = Text.size();
        const QStringView line = QStringView(Text).mid(from, end - from);
        const qsizetype keep = MemoLineKept(line);
        if (keep < line.size()) {
            Cursor.insertText(Text.mid(run, from + keep - run), plain);
            insertMark(Cursor, line.mid(keep).toString(), false);
            run = end;
        }
        from = end + 1;
    }
    if (run < Text.size())
        Cursor.insertText(Text.mid(run), plain);
    Cursor.endEditBlock();
}

void TInfoMemo::insertMark(QTextCursor &Cursor, const QString &Rest, bool TextFollows)
{
    QTextCharFormat mark;
    mark.setObjectType(MarkObjectType);
    // The index is the list's size before the append below, so the two must stay in this order.
    mark.setProperty(RestIndexProperty, int(m_rests.size()));
    mark.setProperty(MarkTextProperty, MemoCutMark(Rest.size()) + (TextFollows ? QStringLiteral(" ") : QString()));
    m_rests.append(Rest);
    Cursor.insertText(QString(QChar::ObjectReplacementCharacter), mark);
}

QString TInfoMemo::wholeText(int From, int To) const
{
    QString out;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(From); b.isValid() && b.position() <= To; b = b.next()) {
        // The line break before a block occupies the position just ahead of it. It is given out
        // only when that position lies in From..To; the first block yields -1 and so no break.
        const int separator = b.position() - 1;
        if (separator >= From && separator < To)
            out += QLatin1Char('\n');
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int s = std::max(f.position(), From), e = std::min(f.position() + f.length(), To);
            if (s >= e)
                continue;
            const QString text = f.text();
            if (!isMark(f.charFormat())) {
                out += QStringView(text).mid(s - f.position(), e - s);
                continue;
            }
            const int rest = f.charFormat().intProperty(RestIndexProperty);
            // Only object characters with a valid index yield a rest; anything else in a mark's
            // format adds nothing.
            for (int i = s; i < e; ++i)
                if (text.at(i - f.position()) == QChar::ObjectReplacementCharacter && rest >= 0 && rest < m_rests.size())
                    out += m_rests.at(rest);
        }
    }
    return out;
}

QString TInfoMemo::InfoText() const
{
    // The character count includes the document's closing block separator, which is not part of
    // the note.
    return wholeText(0, document()->characterCount() - 1);
}

bool TInfoMemo::BlankControlChars()
{
    bool changed = false;
    // Continues where the last call stopped. New rests are appended at the end of the list, so
    // those already cleaned need no second pass.
    for (; m_cleanRests < m_rests.size(); ++m_cleanRests)
        for (QChar &c : m_rests[m_cleanRests])
            if (isBlanked(c)) {
                c = QLatin1Char(' ');
                changed = true;
            }
    // Indexes in the raw text equal document positions, and each replacement is one character for
    // one, so this single copy stays valid through the whole loop.
    const QString raw = document()->toRawText();
    QTextCursor c(document());
    bool began = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (!isBlanked(raw.at(i)))
            continue;
        if (!began) {
            c.beginEditBlock();
            began = true;
        }
        c.setPosition(int(i));
        c.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral(" "));
    }
    if (began)
        c.endEditBlock();
    return changed || began;
}

qsizetype TInfoMemo::standsFor(const QTextFragment &Fragment) const
{
    if (!isMark(Fragment.charFormat()))
        return 1;
    const int rest = Fragment.charFormat().intProperty(RestIndexProperty);
    // A mark with an unknown index counts as nothing, matching wholeText, which writes nothing for
    // it.
    return rest >= 0 && rest < m_rests.size() ? m_rests.at(rest).size() : 0;
}

// Walks the blocks adding up whole-text lengths until the place is reached. With 10 shown
// characters and a mark for 500 more, places 10 to 509 give 10, the mark, and 510 gives 11, the
// end of the line. A place beyond the text gives the end of the document.
int TInfoMemo::ShownPosition(int InfoPosition) const
{
    qsizetype info = 0;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const qsizetype length = standsFor(f) * f.length();
            if (InfoPosition < info + length)
                return isMark(f.charFormat()) ? f.position() : f.position() + int(InfoPosition - info);
            info += length;
        }
        if (InfoPosition <= info)
            return b.position() + b.length() - 1;
        ++info;
    }
    return doc->characterCount() - 1;
}

// The reverse walk: in the same line, shown place 10 (before the mark) gives 10 and 11 (behind it)
// gives 510.
int TInfoMemo::InfoPosition(int Shown) const
{
    qsizetype info = 0;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const qsizetype each = standsFor(f);
            if (Shown < f.position() + f.length())
                return int(info + (qMax(Shown, f.position()) - f.position()) * each);
            info += f.length() * each;
        }
        if (Shown < b.position() + b.length())
            return int(info);
        ++info;
    }
    return int(info);
}

// Opens one mark per round and then scans again from the start, since each edit shifts shown
// positions. From and To stay valid because the whole text does not change. The loop ends because
// the new marks stand only for characters before From or from To onwards.
bool TInfoMemo::unfold(qsizetype From, qsizetype To)
{
    for (;;) {
        // The first mark whose characters reach into From..To.
        int markAt = -1, restIndex = -1;
        qsizetype restStart = 0, info = 0;
        const QTextDocument *doc = document();
        for (QTextBlock b = doc->begin(); b.isValid() && markAt < 0 && info < To; b = b.next(), ++info) {
            for (QTextBlock::iterator it = b.begin(); !it.atEnd() && markAt < 0; ++it) {
                const QTextFragment f = it.fragment();
                if (!isMark(f.charFormat())) {
                    info += f.length();
                    continue;
                }
                const qsizetype size = standsFor(f);
                for (int i = 0; i < f.length(); ++i, info += size)
                    if (size > 0 && info < To && info + size > From) {
                        markAt = f.position() + i;
                        restIndex = f.charFormat().intProperty(RestIndexProperty);
                        restStart = info;
                        break;
                    }
            }
        }
        if (markAt < 0)
            return true;
        // A copy, because insertMark appends to the list while this text is still being used.
        const QString rest = m_rests.at(restIndex);
        // a and e bound the wanted part within the rest, w0 and w1 the part to show. For a rest
        // starting at 1000 and a range 5000..5010, a is 4000 and e is 4010; a context of 100 would
        // give w0 = 3900 and w1 = 4110.
        const qsizetype a = qMax(From, restStart) - restStart, e = qMin(To, restStart + rest.size()) - restStart;
        qsizetype w0 = qMax<qsizetype>(0, a - MemoShownContext), w1 = qMin(rest.size(), e + MemoShownContext);
        // The shown part breaks no line and no surrogate pair.
        for (qsizetype i = a; i < e; ++i)
            if (breaksBlock(rest.at(i)))
                return false;
        for (qsizetype i = w0; i < a; ++i)
            if (breaksBlock(rest.at(i)))
                w0 = i + 1;
        for (qsizetype i = e; i < w1; ++i)
            if (breaksBlock(rest.at(i))) {
                w1 = i;
                break;
            }
        // A window edge between the two halves of a surrogate pair moves outwards by one, so that
        // both halves are shown.
        if (w0 > 0 && rest.at(w0 - 1).isHighSurrogate())
            --w0;
        if (w1 < rest.size() && w1 > 0 && rest.at(w1 - 1).isHighSurrogate())
            ++w1;
        QTextCursor c(document());
        c.joinPreviousEditBlock();
        c.setPosition(markAt);
        c.setPosition(markAt + 1, QTextCursor::KeepAnchor);
        // Only the mark's character goes; its rest stays in the list under the old index, where
        // undo can find it.
        c.removeSelectedText();
        if (w0 > 0)
            insertMark(c, rest.left(w0), true);
        c.insertText(rest.mid(w0, w1 - w0), QTextCharFormat());
        if (w1 < rest.size())
            insertMark(c, rest.mid(w1), false);
        c.endEditBlock();
    }
}

bool TInfoMemo::FindInInfo(const QString &Term, bool Wrap)
{
    if (Term.isEmpty())
        return false;
    // Searching the whole text also finds a hit that straddles the edge between shown characters
    // and a rest.
    const QString text = InfoText();
    qsizetype at = text.indexOf(Term, InfoPosition(textCursor().selectionEnd()), Qt::CaseInsensitive);
    if (at < 0 && Wrap)
        at = text.indexOf(Term, 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    ShowInfoRange(at, at + Term.size());
    return true;
}

void TInfoMemo::ShowInfoRange(qsizetype From, qsizetype To)
{
    QTextDocument *doc = document();
    {
        // The note stays what it was: the unfolding joins the last undo step (or makes none in a
        // box not edited yet) and tells no one of a change.
        const QSignalBlocker quiet(this);
        const bool modified = doc->isModified();
        const bool undo = doc->isUndoRedoEnabled();
        // Undo may be switched off only when there are no steps to lose, as doing so clears them.
        // Otherwise unfold joins the last step.
        const bool fresh = !doc->isUndoAvailable() && !doc->isRedoAvailable();
        if (fresh)
            doc->setUndoRedoEnabled(false);
        unfold(From, To);
        doc->setUndoRedoEnabled(undo);
        doc->setModified(modified);
    }
    QTextCursor c(doc);
    // Converted only now, because unfolding moves the shown positions.
    c.setPosition(ShownPosition(int(From)));
    c.setPosition(ShownPosition(int(To)), QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

int TInfoMemo::CutCount() const
{
    int n = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            if (isMark(it.fragment().charFormat()))
                n += it.fragment().length();
    return n;
}

QMimeData *TInfoMemo::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto *data = new QMimeData;
    // Only text is passed on, so a mark's format with its index into this memo's list never
    // reaches the clipboard.
    data->setText(wholeText(c.selectionStart(), c.selectionEnd()));
    return data;
}

void TInfoMemo::insertFromMimeData(const QMimeData *Source)
{
    if (isReadOnly())
        return;
    if (!Source || !Source->hasText()) {
        QPlainTextEdit::insertFromMimeData(Source);
        return;
    }
    // textCursor() returns a copy. The insertion moves that copy to the end of the new text, and
    // it must be set back for the caret to follow.
    QTextCursor c = textCursor();
    InsertInfoText(c, Source->text());
    setTextCursor(c);
    ensureCursorVisible();
}

#include "info_memo.moc"
