/*
 * Turns the raw bytes of an import file into cleaned lines. The bytes are decoded, lone line feeds
 * are masked, the text is split, empty lines are dropped, and only then are quoted values joined
 * again. Joining relies on that order, because the split has removed the real line ends and a line
 * feed can serve as the glue between lines.
 */
#include "import_reader.h"

#include "tw_codepage.h"
#include "vcard_syntax.h"

namespace {

bool blankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

QStringList splitLines(const QString &Text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << Text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // A text that ends in a line end gives no extra empty line.
    if (start < Text.size())
        lines << Text.mid(start);
    return lines;
}

// Glues the lines with line feeds, masks those inside quotes and splits again: "a and b";c become
// one line with code 2 between a and b.
QStringList joinQuotedLines(const QStringList &Lines, QChar Sep)
{
    QString text = Lines.join(QLatin1Char('\n'));
    bool quoted = false;
    const qsizetype last = text.size() - 2; // up to the third-last character
    for (qsizetype i = 0; i < last; ++i) {
        const QChar c = text.at(i);
        if (c == Sep)
            continue;
        if (c == QLatin1Char('"')) {
            if (quoted) {
                quoted = false;
            } else {
                quoted = true;
                // An empty quoted value: the quote, a second quote and the separator.
                if (i + 2 < text.size() && text.at(i + 1) == QLatin1Char('"') && text.at(i + 2) == Sep) {
                    quoted = false;
                    // Lands on the separator, which the loop's own step then passes.
                    i += 2;
                }
            }
        } else if (c == QLatin1Char('\n') && quoted) {
            text[i] = ImportLineBreak;
        }
    }
    return text.split(QLatin1Char('\n'));
}

} // namespace

QString TrimControls(const QString &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && blankOrControl(S.at(b)))
        ++b;
    while (e > b && blankOrControl(S.at(e - 1)))
        --e;
    return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QStringList ReadImportLines(const QByteArray &Bytes, bool MultiLineCheck, QChar Sep, bool OemText)
{
    // Decoding comes first: in UTF-16 a line feed is not the byte 10 alone.
    TTextEncoding bom;
    int bomLength = 0;
    QString text = OemText && !TTextEncoding::DetectBOM(Bytes, bom, bomLength) ? CodePageToUnicode(Bytes, 850)
                                                                              : DecodeTextBytes(Bytes);
    // With CR LF files, a LF b CR LF c gives two lines, the first holding a, code 2, b.
    if (text.contains(QLatin1Char('\r'))) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
                text[i] = ImportLineBreak;
    }
    QStringList lines = splitLines(text);
    QStringList kept;
    kept.reserve(lines.size());
    for (QString &l : lines) {
        // Removed before the emptiness test, so a line holding nothing else is dropped; kept lines
        // stay untrimmed.
        l.remove(QStringLiteral("/sb"));
        if (!TrimControls(l).isEmpty())
            kept << l;
    }
    if (MultiLineCheck)
        kept = joinQuotedLines(kept, Sep);
    return kept;
}
