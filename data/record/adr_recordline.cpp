#include "adr_recordline.h"

#include "adr_session.h"
#include "tw_codepage.h"
#include "tw_tools.h"

#include <QVarLengthArray>

#include <algorithm>
#include <new>
#include <limits>

std::vector<int> TakeNewAdrIDs(qsizetype Count)
{
    std::vector<int> ids;
    ids.reserve(size_t(qMax<qsizetype>(Count, 0)));
    TAdrSession &session = Session();
    while (qsizetype(ids.size()) < Count && session.HighestAdrID < std::numeric_limits<int>::max())
        ids.push_back(++session.HighestAdrID);
    if (qsizetype(ids.size()) == Count)
        return ids;
    // The top of the range is reached: the gaps below it, lowest first.
    std::vector<int> used;
    used.reserve(size_t(session.AdrList.Count()) + ids.size());
    for (int i = 0; i < session.AdrList.Count(); ++i)
        used.push_back(session.AdrList[i]->ID);
    used.insert(used.end(), ids.begin(), ids.end());
    std::sort(used.begin(), used.end());
    auto u = used.begin();
    qint64 candidate = 1;
    while (qsizetype(ids.size()) < Count) {
        while (u != used.end() && qint64(*u) < candidate)
            ++u;
        if (candidate > std::numeric_limits<int>::max()) {
            ids.push_back(0); // every number is taken
        } else if (u != used.end() && qint64(*u) == candidate) {
            ++candidate;
            continue;
        } else {
            ids.push_back(int(candidate++));
        }
    }
    return ids;
}

int TakeNextAdrID()
{
    return TakeNewAdrIDs(1).front();
}

namespace {

const QChar recordSep = SepFields; // U+0001

void appendValue(QString &Line, const QString &Value)
{
    Line += recordSep;
    if (Value.contains(recordSep))
        Line += RecordLineValue(Value);
    else
        Line += Value;
}

QString recordLine(const TAdresse *Adr, bool closingSeparator)
{
    QString line;
    if (!Adr)
        return line;
    line.reserve(256);
    line += QString::number(Adr->ID);
    for (int f = 0; f < AdrFieldCount; ++f)
        appendValue(line, Adr->Value(f));
    if (closingSeparator)
        line += recordSep;
    return line;
}

// The scramble moves every character whose code lies in this range one code up or down.
constexpr char16_t scrambleLow = 32;
constexpr char16_t scrambleHigh = 254;
// The reader takes back every character of the range widened by one code at each end.
constexpr char16_t unscrambleLow = scrambleLow - 1;
constexpr char16_t unscrambleHigh = scrambleHigh + 1;

// An even key character moves the scrambled character one code up, an odd one one code down.
inline bool movesUp(QChar keyChar)
{
    return (keyChar.unicode() & 1u) == 0;
}

// The key as text: the 8-bit password read with the default code page, as it always was.
QString passwordKey(const QByteArray &Password)
{
    static QByteArray lastPassword;
    static QString lastKey;
    if (Password.isEmpty())
        return QString();
    if (Password != lastPassword) {
        lastPassword = Password;
        lastKey = AnsiToUnicode(Password);
    }
    return lastKey;
}

} // namespace

QString InvalidDataLineText(QStringView Line)
{
    return QStringLiteral("Datenzeile ") + Line.toString() + QStringLiteral(" ist ungültig!");
}

QString RecordLineValue(const QString &Value)
{
    QString v = Value;
    v.replace(recordSep, QLatin1Char(' '));
    return v;
}

QString AdrToText(const TAdresse *Adr)
{
    return recordLine(Adr, true);
}

QString AdrToFieldLines(const TAdresse *Adr)
{
    return recordLine(Adr, false);
}

QString AdrFieldsToLine(const TAdresse *Adr, const TStrings &Fields)
{
    QString line;
    if (!Adr)
        return line;
    line += QString::number(Adr->ID);
    for (int i = 0; i < Fields.Count(); ++i)
        appendValue(line, GetAdrFieldValue(Fields[i], Adr));
    return line;
}

// ---------------------------------------------------------------- columns

TAdrColumnMap::TAdrColumnMap(const TStrings &Columns)
{
    m_columns.reserve(size_t(Columns.Count()));
    for (int i = 0; i < Columns.Count(); ++i)
        add(Columns[i]);
}

TAdrColumnMap::TAdrColumnMap(const QStringList &Columns)
{
    m_columns.reserve(size_t(Columns.size()));
    for (const QString &c : Columns)
        add(c);
}

void TAdrColumnMap::add(const QString &name)
{
    Column c;
    if (name == u"ID") {
        c.kind = IdColumn;
    } else if (const int f = AdrFieldIndexOf(name); f != NoAdrField) {
        c.kind = FieldColumn;
        c.field = f;
    }
    m_columns.push_back(c);
}

// ---------------------------------------------------------------- reading

namespace {

// A record number of plain decimal digits, read without a temporary string; anything else (signs,
// blanks, other forms) is left to the general number reader.
bool plainId(QStringView Text, int &Id)
{
    if (Text.isEmpty() || Text.size() > 9)
        return false;
    int v = 0;
    for (QChar c : Text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    Id = v;
    return true;
}

} // namespace

bool ParseDataLine(TAdresse *Adr, QStringView Line, int Version, const TAdrColumnMap &Columns, const QString &Key,
                   bool *Unnumbered)
{
    if (!Adr)
        return true;
    bool valid = true;
    // Field i + 1 of the line for column i; the line is walked once, without splitting it first.
    const QChar *p = Line.data();
    const qsizetype n = Line.size();
    // The text each field takes from the line; a field without a column keeps its value. Of two
    // columns that name one field the later one wins.
    std::array<QStringView, AdrFieldCount> texts;
    std::array<bool, AdrFieldCount> fromLine{};
    qsizetype pos = 0;
    for (int i = 0; i < Columns.Count(); ++i) {
        QStringView text; // a line with fewer values leaves the last columns empty
        if (pos < n) {
            qsizetype end = pos;
            while (end < n && p[end] != recordSep)
                ++end;
            text = Line.mid(pos, end - pos);
            pos = end + 1;
        }
        switch (Columns.KindOf(i)) {
        case TAdrColumnMap::IdColumn:
            if (text.isEmpty()) {
                if (Unnumbered)
                    *Unnumbered = true;
                else
                    Adr->ID = TakeNextAdrID();
            } else {
                int id = 0;
                if (plainId(text, id) || TryStrToInt(text.toString(), id))
                    Adr->ID = id;
                else
                    valid = false;
            }
            break;
        case TAdrColumnMap::FieldColumn:
            texts[size_t(Columns.FieldOf(i))] = text;
            fromLine[size_t(Columns.FieldOf(i))] = true;
            break;
        case TAdrColumnMap::IgnoredColumn:
            break;
        }
    }
    // All values in one allocation; scrambled values are unscrambled straight into it.
    Adr->SetAllValues([&](int f) { return fromLine[size_t(f)] ? texts[size_t(f)].size() : Adr->View(f).size(); },
                      [&](int f, QChar *To) {
                          if (!fromLine[size_t(f)]) {
                              const QStringView old = Adr->View(f);
                              std::copy(old.begin(), old.end(), To);
                          } else if (Key.isEmpty()) {
                              std::copy(texts[size_t(f)].begin(), texts[size_t(f)].end(), To);
                          } else {
                              UnscrambleWithKeyInto(texts[size_t(f)], Key, To);
                          }
                      });
    if (Version == 20)
        Adr->Info.replace(QStringLiteral("##"), QString(SepItems));
    return valid;
}

bool ParseDataLine(TAdresse *Adr, const QString &Line, int Version)
{
    const TAdrColumnMap columns(Session().FileFieldList);
    return ParseDataLine(Adr, QStringView(Line), Version, columns, passwordKey(Session().FileInfo.Password));
}

bool UpdateAdrFromServer(const QString &IDText, const QString &Line)
{
    const int id = StrToInt(IDText);
    // The server's line carries plain values: it must never be unscrambled.
    struct PasswordAside {
        QByteArray saved = Session().FileInfo.Password;
        PasswordAside() { Session().FileInfo.Password.clear(); }
        ~PasswordAside() { Session().FileInfo.Password = saved; }
    } aside;
    bool valid = true;
    for (int i : Session().AdrList.IndicesOfID(id)) {
        TAdresse *a = Session().AdrList[i];
        if (a->Deleted == 0 && !ParseDataLine(a, Line, 45))
            valid = false;
    }
    return valid;
}

// ---------------------------------------------------------------- value scramble

// Scrambling: the characters are taken from the first to the last while the key characters are
// used in turn (the first key character for the first text character, and so on, starting over at
// the end of the key); a character from code 32 to 254 moves one code up when its key character's
// code is even and one code down when it is odd; the result is written in reverse order.
//
// A surrogate pair (a character outside the basic plane) lies outside the range and passes
// unchanged, but reversing its two halves would make it invalid text, which UTF-8 cannot store.
// The pair therefore keeps its order inside the reversed result; it still uses two key positions,
// so every other character is scrambled exactly as before.
void ScrambleWithKeyInto(QStringView Text, QStringView Key, QChar *Dest)
{
    const qsizetype n = Text.size();
    const qsizetype keyLen = Key.size();
    if (keyLen == 0) {
        std::copy(Text.begin(), Text.end(), Dest);
        return;
    }
    const QChar *src = Text.data();
    const QChar *key = Key.data();
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = src[i];
        if (c.isHighSurrogate() && i + 1 < n && src[i + 1].isLowSurrogate()) {
            Dest[n - 2 - i] = c;
            Dest[n - 1 - i] = src[i + 1];
            ++i;
            k = (k + 2) % keyLen;
            continue;
        }
        char16_t u = c.unicode();
        if (u >= scrambleLow && u <= scrambleHigh)
            u = movesUp(key[k]) ? char16_t(u + 1) : char16_t(u - 1);
        Dest[n - 1 - i] = QChar(u);
        k = (k + 1) % keyLen;
    }
}

QString ScrambleWithKey(const QString &Text, const QString &Key)
{
    if (Key.isEmpty() || Text.isEmpty())
        return Text;
    QString out(Text.size(), Qt::Uninitialized);
    ScrambleWithKeyInto(Text, Key, out.data());
    return out;
}

// Unscrambling: the characters are taken from the last to the first with the key used in turn
// from its first character; a character from code 31 to 255 moves one code down for an even and
// one code up for an odd key character; the results are appended in the order taken, which
// restores the text. Characters 31 and 255 of a value therefore do not survive a file with a
// password (code 31 comes back as 32 or 30, 255 as 254 or 256).
//
// Afterwards a surrogate pair that came out as low half, high half (a pair kept in order by the
// scramble above) is put the right way round; a pair that older files stored reversed comes out
// correct already and is left as it is.
void UnscrambleWithKeyInto(QStringView Text, QStringView Key, QChar *Dest)
{
    const qsizetype n = Text.size();
    const qsizetype keyLen = Key.size();
    if (keyLen == 0) {
        std::copy(Text.begin(), Text.end(), Dest);
        return;
    }
    const QChar *src = Text.data();
    const QChar *key = Key.data();
    QChar *dst = Dest;
    bool hasSurrogates = false;
    qsizetype k = 0;
    for (qsizetype j = 0; j < n; ++j) {
        char16_t u = src[n - 1 - j].unicode();
        if (u >= unscrambleLow && u <= unscrambleHigh)
            u = movesUp(key[k]) ? char16_t(u - 1) : char16_t(u + 1);
        else if (QChar::isSurrogate(u))
            hasSurrogates = true;
        dst[j] = QChar(u);
        k = (k + 1) % keyLen;
    }
    if (hasSurrogates) {
        for (qsizetype i = 0; i + 1 < n;) {
            if (dst[i].isHighSurrogate() && dst[i + 1].isLowSurrogate()) {
                i += 2;
            } else if (dst[i].isLowSurrogate() && dst[i + 1].isHighSurrogate()) {
                std::swap(dst[i], dst[i + 1]);
                i += 2;
            } else {
                ++i;
            }
        }
    }
}

QString UnscrambleWithKey(const QString &Text, const QString &Key)
{
    if (Key.isEmpty() || Text.isEmpty())
        return Text;
    QString out(Text.size(), Qt::Uninitialized);
    UnscrambleWithKeyInto(Text, Key, out.data());
    return out;
}

// ---------------------------------------------------------------- text helpers

bool SplitTextToList(TStrings &List, const QString &Text, QChar Sep)
{
    List.Clear();
    for (QStringView f : SplitSepFieldViews(Sep, Text))
        List.Add(f.toString().toUpper());
    return List.Count() > 0;
}

int PosOfNthOccurrence(const QString &SubStr, const QString &Text, int N)
{
    if (N < 1)
        return -1;
    int count = 0;
    for (qsizetype p = 0; p < Text.size(); ++p) {
        if (QStringView(Text).mid(p).startsWith(SubStr)) {
            if (++count == N)
                return int(p + 1);
        }
    }
    return -1;
}
