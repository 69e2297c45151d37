/*
 * Cuts, joins and edits strings whose fields are parted by a separator character, and adds text,
 * number and text-file helpers. In the separated-line part a trailing delimiter opens no further
 * field; counting, splitting and the bounds search must agree on this, because setting, replacing
 * and deleting a field combine their results. TSequntialStrSearch reads tokens one at a time
 * instead and keeps its position between calls. The string-to-integer conversions share one parser
 * that is handed the permitted range. DetectFileEncoding picks an encoding from the bytes of a
 * file, which a caller can then hand to the functions that load and save lines.
 */
#include "tw_tools.h"
#include "tw_hex.h"

#include "qlm_error.h"
#include "tw_settings.h"

#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

// ================================================================ separated lines

int CountSepFields(QChar Delim, QStringView S)
{
    if (S.isEmpty())
        return 0;
    // With "|" as Delim, "a|b" holds one delimiter and gives 1 + 1 = 2, while "a|b|" holds two and
    // ends in one, so it gives 2 as well. A lone "|" is one empty field.
    const int n = int(S.count(Delim));
    return S.back() == Delim ? n : n + 1;
}

QList<QStringView> SplitSepFieldViews(QChar Delim, QStringView S)
{
    QList<QStringView> r;
    if (S.isEmpty())
        return r;
    qsizetype start = 0;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (S[i] == Delim) {
            r.append(S.mid(start, i - start));
            start = i + 1;
        }
    }
    // After a trailing delimiter start equals n, so no empty last field is added; "a||b|" gives
    // "a", "" and "b".
    if (start < n)
        r.append(S.mid(start));
    return r;
}

QStringList SplitSepFields(QChar Delim, QStringView S)
{
    QStringList r;
    const QList<QStringView> v = SplitSepFieldViews(Delim, S);
    r.reserve(v.size());
    for (QStringView f : v)
        r.append(f.toString());
    return r;
}

QString JoinQuotedSepFields(QChar Delim, const QStringList &Fields)
{
    QStringList parts;
    parts.reserve(Fields.size());
    for (const QString &f : Fields) {
        // Only a quotation mark at the start of a field is special to the reader, so one further
        // inside needs no quoting as long as Delim is absent. With "|" as Delim, a|b is written as
        // "a|b" in quotation marks, whereas a"b stays as it is.
        if (f.contains(Delim) || f.startsWith(QLatin1Char('"')))
            parts << QLatin1Char('"') + QString(f).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
        else
            parts << f;
    }
    return parts.join(Delim);
}

QStringList SplitQuotedSepFields(QChar Delim, QStringView S)
{
    QStringList fields;
    const qsizetype n = S.size();
    qsizetype i = 0;
    // Each round reads one field, quoted or plain, and leaves i behind its separator. Within
    // quotation marks Delim is ordinary text: "a""b|c"|d gives the two fields a"b|c and d. If the
    // closing mark is missing, the field runs to the end of S.
    while (i < n) {
        QString field;
        if (S[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (S[i] == QLatin1Char('"')) {
                    // A doubled mark stands for one mark inside the field, so it has to be tested
                    // before a single mark is taken as the closing one.
                    if (i + 1 < n && S[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += S[i++];
            }
        }
        // Up to the next separator (after a closing quotation mark nothing should follow; what
        // does is kept rather than lost).
        const qsizetype sep = S.indexOf(Delim, i);
        const qsizetype end = sep < 0 ? n : sep;
        field += S.mid(i, end - i);
        fields << field;
        i = end + 1; // past the separator; a separator at the very end opens no further field
    }
    return fields;
}

QString GetQuotedSepField(QChar Delim, QStringView S, int Index)
{
    // QList::value gives an empty string for a position outside the list, so an Index of 0 or less
    // needs no test of its own.
    return SplitQuotedSepFields(Delim, S).value(Index - 1);
}

// The bounds [begin, end) of field Index (1-based); false when there is no such field.
static bool fieldBounds(QChar Delim, QStringView S, int Index, qsizetype &begin, qsizetype &end)
{
    if (Index < 1 || S.isEmpty())
        return false;
    qsizetype start = 0;
    int k = 1;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (S[i] == Delim) {
            if (k == Index) {
                begin = start;
                end = i;
                return true;
            }
            ++k;
            start = i + 1;
        }
    }
    // The last field has no delimiter after it, so the loop ends without reporting it. When S ends
    // in Delim, start equals n here and the number after the last field is refused.
    if (k == Index && start < n) {
        begin = start;
        end = n;
        return true;
    }
    return false;
}

QString GetSepField(QChar Delim, QStringView S, int Index)
{
    qsizetype b, e;
    // An absent field and an empty one both come back as an empty string; a caller that must tell
    // them apart needs CountSepFields.
    if (!fieldBounds(Delim, S, Index, b, e))
        return QString();
    return S.mid(b, e - b).toString();
}

// Appends delimiters and Value so that Value becomes field Index (> the field count n).
static void padSepField(QChar Delim, QString &S, const QString &Value, int Index, int n)
{
    if (S.isEmpty() && Index == 1) {
        S = Value;
        return;
    }
    // k is the number of delimiters to add. For Index 4, "a|b" (n = 2) needs 4 - 2 = 2 and "a|b|"
    // needs 4 - 2 - 1 = 1, since one is already there; both become "a|b||X".
    int k;
    if (S.isEmpty())
        k = Index - 1;
    else if (S.back() == Delim)
        k = Index - n - 1;
    else
        k = Index - n;
    S.reserve(S.size() + k + Value.size());
    S.append(QString(k, Delim));
    S.append(Value);
}

void SetSepField(QChar Delim, QString &S, const QString &Value, int Index)
{
    // An Index beyond the last field extends the line; otherwise the line is built anew. Setting
    // field 1 of "a|b|" to X gives "X|b" here, whereas ReplaceSepField keeps the trailing
    // delimiter and gives "X|b|".
    const int n = CountSepFields(Delim, S);
    if (Index > n) {
        padSepField(Delim, S, Value, Index, n);
        return;
    }
    // Rebuild fields 1..n joined by Delim (a trailing delimiter is dropped).
    const QList<QStringView> f = SplitSepFieldViews(Delim, S);
    // The result grows in a string of its own because f holds views into S; S may change only
    // after the last view has been read.
    QString r;
    r.reserve(S.size() + Value.size());
    for (qsizetype k = 0; k < f.size(); ++k) {
        if (k > 0)
            r += Delim;
        if (k + 1 == Index)
            r += Value;
        else
            r += f[k];
    }
    S = r;
}

void ReplaceSepField(QChar Delim, QString &S, const QString &Value, int Index)
{
    const int n = CountSepFields(Delim, S);
    if (Index > n) {
        padSepField(Delim, S, Value, Index, n);
        return;
    }
    // Only the characters of the field are exchanged, so the delimiters around it stay. An Index
    // below 1 has no bounds and leaves S unchanged.
    qsizetype b, e;
    if (fieldBounds(Delim, S, Index, b, e))
        S.replace(b, e - b, Value);
}

void DeleteSepField(QChar Delim, QString &S, int Index)
{
    qsizetype b, e;
    if (!fieldBounds(Delim, S, Index, b, e))
        return;
    // Exactly one delimiter has to go with the field, or an empty field would stay behind. From
    // "a|b|c", deleting field 1 leaves "b|c" and deleting field 2 removes "|b" and leaves "a|c".
    // An absent field leaves S as it is.
    if (Index == 1)
        S.remove(b, (e < S.size() ? e + 1 : e) - b); // the field and the delimiter after it
    else
        S.remove(b - 1, e - b + 1); // the delimiter before it and the field
}

int IndexOfSepField(QChar Delim, QStringView S, QStringView Value)
{
    // Fields are compared whole and with exact case. An empty Value finds the first empty field,
    // so "a||b" gives 2.
    const QList<QStringView> f = SplitSepFieldViews(Delim, S);
    for (qsizetype k = 0; k < f.size(); ++k)
        if (f[k] == Value)
            return int(k + 1);
    return -1;
}

void SplitSepToList(QChar Delim, QStringView S, TStrings &List)
{
    List.BeginUpdate();
    for (QStringView f : SplitSepFieldViews(Delim, S))
        List.Add(f.toString());
    List.EndUpdate();
}

void SplitSepToList(QChar Delim, QStringView S, QStringList &List)
{
    for (QStringView f : SplitSepFieldViews(Delim, S))
        List.append(f.toString());
}

QString JoinSepFields(const QStringList &Parts, QChar Delim)
{
    return Parts.join(Delim);
}

void AppendSepValue(QChar Delim, QString &S, const QString &Item)
{
    // An empty S takes Item without a delimiter, so appending an empty Item to it leaves no trace.
    // An empty Item after "a" gives "a|", and the next Item then follows that delimiter directly.
    if (S.isEmpty())
        S = Item;
    else if (S.back() == Delim)
        S += Item;
    else {
        S += Delim;
        S += Item;
    }
}

void AppendSepValueTerm(QChar Delim, QString &S, const QString &Item)
{
    // S ends in Delim after every call, so an empty Item keeps a field of its own here: "a|"
    // becomes "a||". A line that came in without its closing delimiter gets one before Item is
    // added.
    if (S.isEmpty() || S.back() == Delim) {
        S += Item;
        S += Delim;
    } else {
        S += Delim;
        S += Item;
        S += Delim;
    }
}

// ================================================================ key=value lines and lists

// Position and length of the entry Key+Assign... up to the next Sep; false when absent.
static bool keyedEntry(const QString &Key, const QString &S, QChar Sep, QChar Assign, qsizetype &p,
                       qsizetype &len)
{
    p = S.indexOf(Key + Assign, 0, Qt::CaseSensitive);
    if (p < 0)
        return false;
    const qsizetype e = S.indexOf(Sep, p);
    // The last entry has no Sep after it and runs to the end of S. With ";" as Sep, key b in
    // "a=1;b=22" gives p = 4 and len = 8 - 4 = 4.
    len = (e < 0 ? S.size() : e) - p;
    return true;
}

QString GetKeyedValue(const QString &Key, const QString &S, bool WithKey, QChar Sep, QChar Assign)
{
    qsizetype p, len;
    if (!keyedEntry(Key, S, Sep, Assign, p, len))
        return QString();
    const QStringView entry = QStringView(S).mid(p, len);
    if (WithKey)
        return entry.toString();
    // The cut is made at the first Assign of the entry, so the value may hold further ones:
    // "b=x=y" gives "x=y".
    return entry.mid(entry.indexOf(Assign) + 1).toString();
}

void ReplaceKeyedValue(const QString &Key, const QString &Value, QString &S, QChar Sep, QChar Assign)
{
    qsizetype p, len;
    // An absent key leaves S unchanged; adding it is the part of SetKeyedValue.
    if (!keyedEntry(Key, S, Sep, Assign, p, len))
        return;
    S.replace(p, len, Key + Assign + Value);
}

void SetKeyedValue(const QString &Key, const QString &Value, QString &S, QChar Sep, QChar Assign)
{
    // A new entry is appended with Sep in front of it, even when S is empty, so the first entry
    // set in an empty line is preceded by a separator.
    if (S.contains(Key + Assign, Qt::CaseSensitive))
        ReplaceKeyedValue(Key, Value, S, Sep, Assign);
    else
        S += Sep + Key + Assign + Value;
}

QString ListGetKeyValue(const TStrings &List, const QString &Name, const QString &Default)
{
    const QString name = LowerCaseASCII(Name);
    for (int i = 0; i < List.Count(); ++i) {
        const QString &t = List[i];
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // Lines without "=" are passed over, and the first matching name wins. A line "name="
        // counts as found and returns an empty value, not Default.
        if (eq < 0)
            continue;
        if (LowerCaseASCII(t.left(eq)) == name)
            return t.mid(eq + 1);
    }
    return Default;
}

void ListSetKeyValue(TStrings &List, const QString &Name, const QString &Value)
{
    const QString name = LowerCaseLocale(Name);
    // The item carries Name as the caller spells it, so replacing an entry also replaces the
    // spelling of its name.
    const QString item = Name + QLatin1Char('=') + Value;
    for (int i = 0; i < List.Count(); ++i) {
        const QString &t = List[i];
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (LowerCaseLocale(t.left(eq)) == name) {
            // In a sorted list the new text may belong at another place, so the entry is taken out
            // and added again. Its object is fetched before Delete, as it could no longer be read
            // from that position afterwards.
            if (List.Sorted()) {
                TObject *o = List.Objects(i);
                List.Delete(i);
                List.AddObject(item, o);
            } else {
                List.SetString(i, item);
            }
            return;
        }
    }
    List.Add(item);
}

// ================================================================ TSequntialStrSearch

void TSequntialStrSearch::Init(const QString &s, QChar ssep)
{
    // Forward and backward reading each have their own position and end mark, so the two
    // directions do not disturb each other. The positions are 1-based: Upzeiger starts at the
    // first character, DownZeiger at the last. A stop of -1 tells FindPrev that it has not read a
    // token yet.
    str = s;
    sep = ssep;
    ALen = s.size();
    start = ALen;
    DownZeiger = ALen;
    Upzeiger = 1;
    FirstFound = false;
    stop = -1;
    Index = 0;
    strfound.clear();
    m_upDone = false;
    m_downDone = false;
}

bool TSequntialStrSearch::Findnext()
{
    // The second test ends the reading after a trailing separator, and at once for an empty text.
    // In "a;" the first call sets Upzeiger to 1 + 2 = 3, which is beyond ALen = 2, so no empty
    // token follows.
    if (m_upDone || Upzeiger > ALen) {
        strfound.clear();
        return false;
    }
    const qsizetype from = qsizetype(Upzeiger - 1);
    const qsizetype i = str.indexOf(sep, from);
    if (i >= 0) {
        strfound = str.mid(from, i - from);
        Upzeiger = i + 2; // 1-based position after the separator
    } else {
        strfound = str.mid(from);
        Upzeiger = ALen + 1;
        m_upDone = true;
    }
    FirstFound = true;
    ++Index;
    return true;
}

bool TSequntialStrSearch::FindPrev()
{
    if (m_downDone || DownZeiger < 1) {
        strfound.clear();
        return false;
    }
    // The token ends at the end of the text (first call) or before the previous separator.
    const qint64 tokenEnd = (stop == -1) ? ALen : start - 1; // 1-based, inclusive
    // i walks left to the nearest separator, or to 0 when there is none. For "a;b" the first call
    // stops at i = 2 and returns "b"; the second begins at DownZeiger = 1 with tokenEnd = 1 and
    // returns "a".
    qint64 i = DownZeiger;
    while (i >= 1 && str[qsizetype(i - 1)] != sep)
        --i;
    if (i >= 1) {
        // The 1-based place of the separator is also the 0-based index of the character after it,
        // so i needs no correction. A separator at the very end gives an empty token first, which
        // Findnext does not report.
        strfound = str.mid(qsizetype(i), qsizetype(tokenEnd - i)); // positions i+1 .. tokenEnd
        start = i;
        DownZeiger = i - 1;
    } else {
        strfound = str.left(qsizetype(tokenEnd));
        start = 0;
        DownZeiger = 0;
        m_downDone = true;
    }
    stop = tokenEnd;
    FirstFound = true;
    return true;
}

// ================================================================ text helpers

QString LowerCaseLocale(const QString &S)
{
    QString r = S;
    for (QChar &c : r)
        c = c.toLower();
    return r;
}

QString UpperCaseLocale(const QString &S)
{
    QString r = S;
    for (QChar &c : r)
        c = c.toUpper();
    return r;
}

QString LowerCaseASCII(const QString &S)
{
    QString r = S;
    for (QChar &c : r)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return r;
}

int HexDigitValue(QChar C)
{
    const char16_t u = C.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QString UpperCaseASCII(const QString &S)
{
    // Most names are upper case already: they are shared, not copied.
    qsizetype first = 0;
    // Finds the first a-z character; without one S itself is returned, and otherwise the
    // conversion can begin there, since nothing before it needs changing.
    while (first < S.size() && !(S.at(first) >= QLatin1Char('a') && S.at(first) <= QLatin1Char('z')))
        ++first;
    if (first == S.size())
        return S;
    QString r = S;
    for (qsizetype i = first; i < r.size(); ++i)
        if (r.at(i) >= QLatin1Char('a') && r.at(i) <= QLatin1Char('z'))
            r[i] = QChar(r.at(i).unicode() - 32);
    return r;
}

QString ReplaceText(const QString &S, const QString &OldPattern, const QString &NewPattern, bool MatchCase)
{
    // Qt finds an empty pattern at every position and would insert NewPattern around each
    // character.
    if (OldPattern.isEmpty())
        return S;
    QString r = S;
    r.replace(OldPattern, NewPattern, MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return r;
}

QString LineBreaks(int Count)
{
    return Count > 0 ? QString(Count, QLatin1Char('\n')) : QString();
}

QString PadWithDots(const QString &Left, const QString &Right, int Total)
{
    // Zero dots are allowed when both texts fill Total exactly; only a negative count raises. "ab"
    // and "12" with Total 7 get 7 - 2 - 2 = 3 dots.
    const qsizetype dots = qsizetype(Total) - Left.size() - Right.size();
    if (dots < 0)
        throw Exception(QStringLiteral("Gesamtlänge zu klein für die gegebenen Strings."));
    return Left + QString(dots, QLatin1Char('.')) + Right;
}

QString IntToStr2(int N)
{
    return N < 10 ? QLatin1Char('0') + QString::number(N) : QString::number(N);
}

QString MakeValidFileName(const QString &S)
{
    static const QString bad = QStringLiteral("'*/:<>?\\|");
    QString r = S;
    // Each character is replaced one for one, so the length stays the same. Different inputs can
    // end up equal: "a:b" and "a?b" both become "a_b".
    for (QChar &c : r)
        if ((c.unicode() >= 1 && c.unicode() <= 31) || bad.contains(c))
            c = QLatin1Char('_');
    return r;
}

static bool isWordChar(QChar c, bool digits)
{
    // Only the letters listed here count as parts of a word, in both cases because the test looks
    // at the text before lower-casing. Other characters, "_" among them, are word boundaries, and
    // so are digits unless the caller asks for them.
    static const QString letters = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzüäöABCDEFGHIJKLMNOPQRSTUVWXYZÖÄÜßéíúáóèìùàòâêôîûÂÊÔÎÛñÑçÇ");
    if (digits && c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return true;
    return letters.contains(c);
}

// Whole-word test of a hit [p, p+len) of S, looking no further left than base.
static bool isWholeWord(const QString &S, qsizetype base, qsizetype p, qsizetype len, bool digits)
{
    if (p > base && isWordChar(S[p - 1], digits))
        return false;
    if (p + len < S.size() && isWordChar(S[p + len], digits))
        return false;
    return true;
}

int PosWholeWord(const QString &SubStr, const QString &S, bool DigitsAreWordChars)
{
    if (SubStr.isEmpty())
        return 0;
    const QString sub = LowerCaseLocale(SubStr);
    // LowerCaseLocale keeps the length, so a position found in low is valid in S, where the
    // neighbouring characters are tested.
    const QString low = LowerCaseLocale(S);
    // When a hit is not a whole word, the search goes on in the text after it as a text of its
    // own (so the hit's first character is not looked at again).
    qsizetype base = 0;
    while (true) {
        const qsizetype p = low.indexOf(sub, base, Qt::CaseSensitive);
        if (p < 0)
            return 0;
        if (isWholeWord(S, base, p, sub.size(), DigitsAreWordChars))
            return int(p + 1);
        // Moving on by one character, not by the length of the hit, keeps overlapping hits in
        // reach. For "ab" in "abc ab" the hit at 0 fails because of the "c", and the next one at 4
        // is returned as 5.
        base = p + 1;
    }
}

int PosWholeWordCI(const QString &SubStr, const QString &S)
{
    if (SubStr.isEmpty())
        return 0;
    const QString sub = LowerCaseLocale(SubStr);
    // Only the first hit is tested, with digits as word characters. "ab" in "abc ab" therefore
    // gives 0, although PosWholeWord finds the later one.
    const qsizetype p = LowerCaseLocale(S).indexOf(sub, 0, Qt::CaseSensitive);
    if (p < 0 || !isWholeWord(S, 0, p, sub.size(), true))
        return 0;
    return int(p + 1);
}

int PosFrom(int Offset, const QString &S, const QString &SubStr)
{
    if (SubStr.isEmpty() || Offset < 1 || Offset > S.size())
        return 0;
    // Offset is turned into a 0-based index, and the added 1 turns the hit back into a 1-based
    // position. The same 1 turns the -1 of a failed search into 0.
    return int(S.indexOf(SubStr, Offset - 1, Qt::CaseSensitive) + 1);
}

int LastPos(const QString &SubStr, const QString &S)
{
    if (SubStr.isEmpty())
        return 0;
    return int(S.lastIndexOf(SubStr, -1, Qt::CaseSensitive) + 1);
}

int LastPosBefore(const QString &SubStr, const QString &S, int Before)
{
    if (SubStr.isEmpty() || Before <= 0)
        return 0;
    // The whole hit must lie within the first Before characters: "ab" in "abab" with Before 3
    // searches "aba" and gives 1.
    return int(QStringView(S).left(Before).lastIndexOf(SubStr, Qt::CaseSensitive) + 1);
}

// "%.2f" with the decimal separator of the program's format settings (a comma before they are set).
static QString fixed2(double v)
{
    const QChar sep = FormatSettings.DecimalSeparator.isNull() ? QLatin1Char(',') : FormatSettings.DecimalSeparator;
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), sep);
}

QString FileSizeToStr(qint64 Bytes)
{
    try {
        constexpr qint64 GB = 1073741824;
        constexpr qint64 MB = 1048576;
        // The limits of GB and MB are exclusive: exactly 1073741824 bytes appear as 1024 MB with
        // two decimals, and exactly 1048576 bytes as "1024 kb".
        if (Bytes > GB) {
            // The size is rounded to two decimals before the comparison, so the change to TB
            // depends on the number that would be shown. 1000.00 GB stays in GB, while 1000.01 GB
            // becomes 0.98 TB.
            const double g = std::nearbyint(double(Bytes) / double(GB) * 100.0) / 100.0;
            if (g > 1000.0)
                return fixed2(g / 1024.0) + QStringLiteral(" TB");
            return fixed2(g) + QStringLiteral(" GB");
        }
        if (Bytes > MB)
            return fixed2(double(Bytes) / double(MB)) + QStringLiteral(" MB");
        if (Bytes >= 1024)
            return QString::number(qint64(std::nearbyint(double(Bytes) / 1024.0))) + QStringLiteral(" kb");
        QString r = fixed2(double(Bytes) / 1024.0) + QStringLiteral(" kb");
        // One to five bytes would be shown as zero (5 / 1024 is 0.0049), so a file that is not
        // empty gets the smallest visible size. The text compared with is built by fixed2 because
        // the decimal separator can vary.
        if (Bytes > 0 && r == fixed2(0.0) + QStringLiteral(" kb"))
            r = QStringLiteral("0,01 kb");
        return r;
    } catch (...) {
        return QString();
    }
}

QString NewStrBuffer()
{
    return QString(1024, QLatin1Char(' '));
}

QString TrimControlChars(const QString &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S.at(b).unicode() <= 32)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

QString ExpandMsgPlaceholders(const QString &Text, const QStringList &Args)
{
    if (Text.isEmpty())
        return QString();
    QString r = Text;
    // The closing ">" keeps "<tx1>" apart from "<tx10>". Each replacement runs over the text
    // produced so far, so a later placeholder or a "<cr>" inside an argument is expanded too.
    // Placeholders without an argument stay in the text.
    for (qsizetype i = 0; i < Args.size(); ++i)
        r.replace(QStringLiteral("<tx%1>").arg(i + 1), Args[i], Qt::CaseSensitive);
    r.replace(QLatin1String("<cr>"), QStringLiteral("\r"), Qt::CaseSensitive);
    r.replace(QLatin1String("<lf>"), QStringLiteral("\n"), Qt::CaseSensitive);
    return r;
}

bool CheckDateStr(const QString &S)
{
    try {
        QDate d;
        return TryStrToDate(S, ProgramFormats(), d);
    } catch (...) {
        return false;
    }
}

QDate StrToDateDef(const QString &S, const QDate &Default)
{
    QDate d;
    return TryStrToDate(S, ProgramFormats(), d) ? d : Default;
}

QString FormatStampStr(const QString &Stamp)
{
    // The parts are cut out by fixed 0-based positions and not checked: "20240305143059" gives
    // "05.03.2024 14:30:59". Parts beyond the end of a shorter stamp come out empty, but the dots
    // and colons remain.
    return Stamp.mid(6, 2) + QLatin1Char('.') + Stamp.mid(4, 2) + QLatin1Char('.') + Stamp.mid(0, 4) +
           QLatin1Char(' ') + Stamp.mid(8, 2) + QLatin1Char(':') + Stamp.mid(10, 2) + QLatin1Char(':') +
           Stamp.mid(12, 2);
}

// ================================================================ integer conversions

// The runtime's integer reading: leading blanks, optional sign, decimal or "$"/"0x" hexadecimal,
// nothing after the digits.
static bool parseInt64(const QString &S, qint64 Min, qint64 Max, qint64 &Value)
{
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (i < n && (S[i] == QLatin1Char(' ') || S[i] == QLatin1Char('\t')))
        ++i;
    bool neg = false;
    if (i < n && (S[i] == QLatin1Char('-') || S[i] == QLatin1Char('+'))) {
        neg = S[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && S[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && S[i] == QLatin1Char('0') && (S[i + 1] == QLatin1Char('x') || S[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A text with no digit after the sign or the prefix, such as "", "-" or "$", is not a number.
    if (i >= n)
        return false;
    quint64 acc = 0;
    // The limit is the largest permitted magnitude. -Min would overflow for the smallest 64-bit
    // value, so 1 is added before negating and again afterwards as unsigned: for int, 2147483647 +
    // 1 = 2147483648.
    const quint64 limit = neg ? quint64(-(Min + 1)) + 1 : quint64(Max);
    for (; i < n; ++i) {
        const char16_t c = S[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // The test comes before the multiplication, so acc can never pass the limit. With limit
        // 2147483647 and acc 214748364, digit 7 passes, as 2147483640 / 10 is 214748364, while
        // digit 8 yields 214748363 and is refused. Hexadecimal input obeys the same limit, so
        // "$FFFFFFFF" fails for int and does not become -1.
        if (acc > (limit - quint64(d)) / quint64(base))
            return false;
        acc = acc * quint64(base) + quint64(d);
    }
    // The negation is done unsigned, because the magnitude of the smallest 64-bit value does not
    // fit into qint64.
    Value = neg ? qint64(0 - acc) : qint64(acc);
    return true;
}

bool TryStrToInt(const QString &S, int &Value)
{
    qint64 v;
    if (!parseInt64(S, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v))
        return false;
    // Value is written only on success, so the caller's variable keeps its content when the text
    // is refused.
    Value = int(v);
    return true;
}

int StrToInt(const QString &S)
{
    int v;
    if (!TryStrToInt(S, v))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(S));
    return v;
}

int StrToIntDef(const QString &S, int Default)
{
    int v;
    return TryStrToInt(S, v) ? v : Default;
}

qint64 StrToInt64(const QString &S)
{
    qint64 v;
    if (!parseInt64(S, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), v))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(S));
    return v;
}

qint64 StrToInt64Def(const QString &S, qint64 Default)
{
    qint64 v;
    return parseInt64(S, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), v) ? v
                                                                                                  : Default;
}

// ================================================================ text files

bool IsValidUTF8(const QByteArray &Bytes)
{
    const uchar *p = reinterpret_cast<const uchar *>(Bytes.constData());
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // The high bits of the first byte tell how many bytes follow, and each of those must have
        // the form 10xxxxxx. C3 A4 passes; E4 followed by "n" fails, since E4 announces two such
        // bytes. Plain ASCII and an empty array are valid.
        const uchar c = p[i];
        int follow;
        if (c < 0x80)
            follow = 0;
        else if ((c & 0xE0) == 0xC0)
            follow = 1;
        else if ((c & 0xF0) == 0xE0)
            follow = 2;
        else if ((c & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        if (i + follow >= n && follow > 0)
            return false; // the following bytes must lie within the string
        for (int k = 1; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

TTextEncoding DetectFileEncoding(const QString &FileName, int &Kind, bool &HasCRLF)
{
    // Both results are set before anything can return or raise, so a missing file leaves 0 and
    // false.
    Kind = 0;
    HasCRLF = false;
    // by name (helper): reads the file its caller names, to guess its encoding
    QFile f(FileName);
    if (!f.exists())
        return TTextEncoding::Default();
    // errno is cleared first so that a value left by an earlier call is not reported as the cause;
    // if it is still 0 after a failure, EIO stands in.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        const int e = errno != 0 ? errno : EIO;
        throw EOSError(e, QStringLiteral("\nDatei öffnen: %1").arg(FileName));
    }
    const QByteArray b = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        const int e = errno != 0 ? errno : EIO;
        throw EOSError(e, QStringLiteral("\nDatei lesen: %1").arg(FileName));
    }
    // Only a pair at byte offset 4 or later counts. In UTF-16 a zero byte lies between CR and LF,
    // so line ends of such files are not found here.
    if (b.size() >= 4 && b.indexOf("\r\n", 4) >= 0)
        HasCRLF = true;
    TTextEncoding enc = TTextEncoding::Default();
    bool marked = false;
    // The length is passed in because some of the signatures contain zero bytes, at which a string
    // comparison would stop.
    auto starts = [&](const char *sig, qsizetype len) { return b.size() >= len && memcmp(b.constData(), sig, size_t(len)) == 0; };
    if (b.size() > 2 && starts("\xEF\xBB\xBF", 3)) {
        enc = TTextEncoding::UTF8();
        Kind = 4;
        marked = true;
    }
    if (starts("\xFF\xFE", 2)) {
        enc = TTextEncoding::Unicode();
        Kind = 2;
        marked = true;
    }
    if (starts("\xFE\xFF", 2)) {
        enc = TTextEncoding::BigEndianUnicode();
        Kind = 2;
        marked = true;
    }
    if (starts("\x00\x00\xFE\xFF", 4)) {
        enc = TTextEncoding::BigEndianUnicode();
        Kind = 4;
        marked = true;
    }
    // FF FE 00 00 also begins with FF FE, so this test must come after the two-byte one to raise
    // Kind from 2 to 4.
    if (starts("\xFF\xFE\x00\x00", 4)) {
        enc = TTextEncoding::Unicode();
        Kind = 4;
        marked = true;
    }
    // Without a mark, bytes that form valid UTF-8 are read as UTF-8 and Kind stays 0. This
    // includes pure ASCII and an empty file; the default encoding remains for everything else.
    if (!marked && IsValidUTF8(b))
        enc = TTextEncoding::UTF8();
    return enc;
}

TTextEncoding DetectFileEncoding(const QString &FileName)
{
    int kind;
    bool crlf;
    // by name (helper): reads the file its caller names, to guess its encoding
    return DetectFileEncoding(FileName, kind, crlf);
}

void LoadLinesFromStream(TStrings &List, QIODevice &Stream, const TTextEncoding &Encoding)
{
    // The stream is decoded in one piece, so a character of several bytes cannot be cut apart
    // between two reads.
    const QString text = Encoding.GetString(Stream.readAll());
    List.BeginUpdate();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            List.Add(text.mid(start, i - start));
            // The LF of a CR LF pair is skipped, or it would end a second, empty line.
            if (c == u'\r' && i + 1 < n && text[i + 1].unicode() == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without a line end is still added, while a text that ends in a line feed adds no
    // empty line after it.
    if (start < n)
        List.Add(text.mid(start));
    List.EndUpdate();
}

void SaveLinesToStream(const TStrings &List, QIODevice &Stream, const TTextEncoding &Encoding)
{
    QString chunk;
    auto flush = [&]() {
        const QByteArray b = Encoding.GetBytes(chunk);
        errno = 0;
        // A partial write counts as a failure too. chunk is emptied only after a complete write.
        if (Stream.write(b) != b.size())
            throw Exception(QStringLiteral("Fehler beim Schreiben: %1").arg(DeviceErrorText(Stream, errno)));
        chunk.clear();
    };
    for (int i = 0; i < List.Count(); ++i) {
        chunk += List[i];
        chunk += QLatin1Char('\n');
        // The size is checked only after a whole item and its line feed, so an item is never split
        // between two conversions by Encoding. One long item can therefore make a chunk much
        // larger than 4096 characters.
        if (chunk.size() >= 4096)
            flush();
    }
    if (!chunk.isEmpty())
        flush();
}
