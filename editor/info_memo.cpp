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

} // namespace

TInfoMemo::TInfoMemo(QWidget *Parent) : QPlainTextEdit(Parent)
{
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
    QTextCharFormat plain = Cursor.charFormat();
    if (isMark(plain))
        plain = QTextCharFormat();
    Cursor.beginEditBlock();
    if (Cursor.hasSelection())
        Cursor.removeSelectedText();
    // Runs of short lines go in as one piece; a long line ends its run with its mark.
    qsizetype from = 0, run = 0;
    while (from <= Text.size()) {
        qsizetype end = Text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = Text.size();
        const QStringView line = QStringView(Text).mid(from, end - from);
        const qsizetype keep = MemoLineKept(line);
        if (keep < line.size()) {
            Cursor.insertText(Text.mid(run, from + keep - run), plain);
            QTextCharFormat mark;
            mark.setObjectType(MarkObjectType);
            mark.setProperty(RestIndexProperty, int(m_rests.size()));
            mark.setProperty(MarkTextProperty, MemoCutMark(line.size() - keep));
            m_rests.append(line.mid(keep).toString());
            Cursor.insertText(QString(QChar::ObjectReplacementCharacter), mark);
            run = end;
        }
        from = end + 1;
    }
    if (run < Text.size())
        Cursor.insertText(Text.mid(run), plain);
    Cursor.endEditBlock();
}

QString TInfoMemo::wholeText(int From, int To) const
{
    QString out;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->findBlock(From); b.isValid() && b.position() <= To; b = b.next()) {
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
            for (int i = s; i < e; ++i)
                if (text.at(i - f.position()) == QChar::ObjectReplacementCharacter && rest >= 0 && rest < m_rests.size())
                    out += m_rests.at(rest);
        }
    }
    return out;
}

QString TInfoMemo::InfoText() const
{
    return wholeText(0, document()->characterCount() - 1);
}

bool TInfoMemo::BlankControlChars()
{
    bool changed = false;
    for (; m_cleanRests < m_rests.size(); ++m_cleanRests)
        for (QChar &c : m_rests[m_cleanRests])
            if (isBlanked(c)) {
                c = QLatin1Char(' ');
                changed = true;
            }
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

int TInfoMemo::ShownPosition(int InfoPosition) const
{
    int info = 0;
    const QTextDocument *doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            int length = f.length();
            if (isMark(f.charFormat())) {
                const int rest = f.charFormat().intProperty(RestIndexProperty);
                length = rest >= 0 && rest < m_rests.size() ? int(m_rests.at(rest).size()) * f.length() : 0;
                if (InfoPosition < info + length)
                    return f.position();
            } else if (InfoPosition < info + length) {
                return f.position() + (InfoPosition - info);
            }
            info += length;
        }
        if (InfoPosition <= info)
            return b.position() + b.length() - 1;
        ++info;
    }
    return doc->characterCount() - 1;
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
    QTextCursor c = textCursor();
    InsertInfoText(c, Source->text());
    setTextCursor(c);
    ensureCursorVisible();
}

#include "info_memo.moc"
