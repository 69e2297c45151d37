#include "tw_textdecoder.h"

#include "tw_codepage.h"

#include <QChar>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <array>
#include <cstring>
#include <iconv.h>

namespace {

constexpr char16_t Undefined = 0xFFFF;

// The characters of an 8-bit code page's upper half (Undefined for a byte it leaves undefined),
// taken from iconv byte by byte. Empty when iconv does not know the name.
using TUpperHalf = std::array<char16_t, 128>;

bool upperHalf(const char *Name, TUpperHalf &Table)
{
    iconv_t cd = iconv_open("UTF-16LE", Name);
    if (cd == iconv_t(-1))
        return false;
    for (int b = 0x80; b < 0x100; ++b) {
        char in = char(b);
        char out[8];
        char *inp = &in, *outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Some converters hold a letter back for a combining mark that may follow (1255, 1258).
        if (r != size_t(-1))
            r = iconv(cd, nullptr, nullptr, &outp, &outLeft);
        char16_t c = Undefined;
        if (r != size_t(-1) && sizeof out - outLeft == 2)
            c = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
        Table[size_t(b - 0x80)] = c;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

// The three Latin code pages the guess chooses between, taken once and only read afterwards.
struct TLatinPages {
    TUpperHalf West{}, Central{}, Iso2{};
    // Bytes that read as the same character in all three: text made only of them (German
    // umlauts, "ß", "é") reads alike whichever is chosen.
    std::array<bool, 128> Shared{};
    TLatinPages()
    {
        upperHalf("CP1252", West);
        upperHalf("CP1250", Central);
        upperHalf("ISO-8859-2", Iso2);
        for (size_t i = 0; i < 128; ++i)
            Shared[i] = West[i] != Undefined && West[i] == Central[i] && West[i] == Iso2[i];
    }
};

const TLatinPages &latinPages()
{
    static const TLatinPages pages;
    return pages;
}

// The lines of Bytes that hold a byte above 127, up to about Max bytes: what the guess looks at.
QByteArray linesWithHighBytes(QByteArrayView Bytes, qsizetype Max)
{
    QByteArray out;
    const char *p = Bytes.data();
    const char *end = p + Bytes.size();
    while (p < end && out.size() < Max) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl + 1 : end;
        for (const char *q = p; q < lineEnd; ++q)
            if (uchar(*q) >= 0x80) {
                out.append(p, lineEnd - p);
                if (!nl)
                    out.append('\n');
                break;
            }
        p = lineEnd;
    }
    return out;
}

// Whether Bytes read as Latin text with a few accented letters ("Müller", "Größe"). Words of the
// non-Latin scripts are runs of bytes above 127: every letter of a Cyrillic, Greek, Hebrew,
// Arabic or Thai word is one, and every character of the East Asian codes begins with one (its
// second byte is 0x40 or above). So a word here is a run of bytes from 0x40 up, and it is dense
// when at least half its bytes are above 127; Latin text has few dense words ("Öl", "süß").
bool latinSample(QByteArrayView Bytes)
{
    qsizetype withHigh = 0, dense = 0, length = 0, high = 0;
    auto endWord = [&] {
        if (high > 0) {
            ++withHigh;
            dense += 2 * high >= length;
        }
        length = high = 0;
    };
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x40) {
            endWord();
            continue;
        }
        ++length;
        high += b >= 0x80;
    }
    endWord();
    return withHigh > 0 && 4 * dense < withHigh;
}

bool onlySharedBytes(QByteArrayView Bytes)
{
    const TLatinPages &pages = latinPages();
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && !pages.Shared[b - 0x80])
            return false;
    }
    return true;
}

// How the bytes read in a code page, by their letters.
struct TReading {
    qsizetype Bad = 0;    // what no text holds: see judged()
    qsizetype High = 0;   // letters from bytes above 127
    qsizetype Script = 0; // of those, the letters in runs of four and more
};

bool letterLike(QChar C)
{
    return C.isLetter() || C.isMark();
}

// A symbol, a number sign or the pilcrow, which text never puts next to a letter: "£ód", "Pawe³",
// "Kov¥" and "Wi¶niewski" are wrong readings; "€ 5" and "20 °C" keep their distance.
bool symbolLike(QChar C)
{
    if (C.unicode() == 0x00B6) // the pilcrow, a paragraph's mark
        return true;
    switch (C.category()) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Counted as bad: a byte the code page leaves undefined or reads as a control character; a
// symbol next to a letter; a capital right after a small letter where either is not ASCII
// ("ŁódĽ"); a word that mixes ASCII letters with letters of another script ("Mόller").
TReading judged(QByteArrayView Bytes, const TUpperHalf &Upper)
{
    TReading r;
    const auto *p = reinterpret_cast<const uchar *>(Bytes.data());
    const qsizetype n = Bytes.size();
    auto charAt = [&](qsizetype i) { return QChar(p[i] < 0x80 ? char16_t(p[i]) : Upper[p[i] - 0x80]); };
    bool prevLetter = false, prevLower = false, prevHigh = false;
    bool wordAscii = false, wordOther = false;
    qsizetype run = 0;
    auto endRun = [&] {
        if (run >= 4)
            r.Script += run;
        run = 0;
    };
    auto endWord = [&] {
        if (wordAscii && wordOther)
            ++r.Bad;
        wordAscii = wordOther = false;
        prevLetter = prevHigh = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const bool high = p[i] >= 0x80;
        const QChar c = charAt(i);
        if (high && (c.unicode() == Undefined || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))) {
            ++r.Bad;
            endRun();
            endWord();
            continue;
        }
        if (letterLike(c)) {
            if (high) {
                ++r.High;
                ++run;
                const QChar::Script s = c.script();
                if (s != QChar::Script_Latin && s != QChar::Script_Common && s != QChar::Script_Inherited)
                    wordOther = true;
            } else {
                endRun();
                wordAscii = true;
            }
            if (prevLetter && prevLower && c.isUpper() && (high || prevHigh))
                ++r.Bad;
            prevLetter = true;
            prevLower = c.isLower();
            prevHigh = high;
            continue;
        }
        endRun();
        if (high && symbolLike(c) && (prevLetter || (i + 1 < n && letterLike(charAt(i + 1)))))
            ++r.Bad;
        endWord();
    }
    endRun();
    endWord();
    return r;
}

QByteArray detectorAnswer(QByteArrayView Bytes)
{
    uchardet_t ud = uchardet_new();
    uchardet_handle_data(ud, Bytes.data(), size_t(Bytes.size()));
    uchardet_data_end(ud);
    QByteArray name = QByteArray(uchardet_get_charset(ud)).toUpper();
    uchardet_delete(ud);
    return name;
}

bool startsWithAny(const QByteArray &Name, std::initializer_list<const char *> Prefixes)
{
    for (const char *p : Prefixes)
        if (Name.startsWith(p))
            return true;
    return false;
}

// The East Asian codes: a detector tells them apart well.
bool eastAsian(const QByteArray &Name)
{
    return startsWithAny(Name, {"SHIFT_JIS", "EUC-", "ISO-2022-", "GB", "BIG5", "UHC"});
}

// The 8-bit code pages of the non-Latin scripts a detector names.
bool otherScript(const QByteArray &Name)
{
    return startsWithAny(Name, {"WINDOWS-1251", "KOI8-", "IBM866", "IBM855", "ISO-8859-5", "MAC-CYRILLIC", "WINDOWS-1253",
                                "ISO-8859-7", "WINDOWS-1255", "ISO-8859-8", "WINDOWS-1256", "ISO-8859-6", "TIS-620",
                                "WINDOWS-874"});
}

bool iconvKnows(const QByteArray &Name)
{
    iconv_t cd = iconv_open("UTF-16LE", Name.constData());
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

} // namespace

QByteArray GuessCodePage(QByteArrayView Bytes)
{
    static const QByteArray West("CP1252"), Central("CP1250"), Iso2("ISO-8859-2");
    // The lines with letters above 127 are what counts (64 KiB of them: 3 ms of the detector).
    const QByteArray sample = linesWithHighBytes(Bytes, qsizetype(64) << 10);
    if (sample.isEmpty())
        return West;
    const bool latin = latinSample(sample);
    if (latin && onlySharedBytes(sample))
        return West;
    const QByteArray answer = detectorAnswer(sample);
    if (!latin && eastAsian(answer) && iconvKnows(answer))
        return answer;
    const TLatinPages &pages = latinPages();
    const TReading west = judged(sample, pages.West);
    if (!latin && otherScript(answer)) {
        TUpperHalf table;
        if (upperHalf(answer.constData(), table)) {
            const TReading other = judged(sample, table);
            if (other.Script > 0 && 3 * other.Script >= other.High && other.Bad <= west.Bad)
                return answer;
        }
    }
    const TReading central = judged(sample, pages.Central), iso2 = judged(sample, pages.Iso2);
    const bool takeIso2 = iso2.Bad < central.Bad || (iso2.Bad == central.Bad && answer == Iso2);
    const TReading &ce = takeIso2 ? iso2 : central;
    const bool named = answer == "WINDOWS-1250" || answer == Iso2;
    if (ce.Bad < west.Bad || (ce.Bad == west.Bad && named))
        return takeIso2 ? Iso2 : Central;
    return West;
}

QByteArray UnmarkedUtf16(QByteArrayView Head)
{
    const auto *p = reinterpret_cast<const uchar *>(Head.data());
    const qsizetype pairs = std::min<qsizetype>(Head.size(), qsizetype(1) << 16) / 2;
    if (pairs < 2)
        return QByteArray();
    // Every ASCII character of UTF-16 text has its zero byte on the same side; 8-bit text has no
    // zero bytes at all.
    qsizetype secondZero = 0, firstZero = 0, nul = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        const uchar a = p[2 * i], b = p[2 * i + 1];
        if (a == 0 && b == 0)
            ++nul;
        else if (b == 0)
            ++secondZero;
        else if (a == 0)
            ++firstZero;
    }
    bool le;
    if (4 * secondZero >= pairs && 8 * firstZero <= secondZero)
        le = true;
    else if (4 * firstZero >= pairs && 8 * secondZero <= firstZero)
        le = false;
    else
        return QByteArray();
    // Text holds no NUL characters, few other controls and whole surrogate pairs.
    qsizetype controls = nul, broken = 0;
    bool pendingHigh = false;
    for (qsizetype i = 0; i < pairs; ++i) {
        const char16_t u = le ? char16_t(p[2 * i] | (p[2 * i + 1] << 8)) : char16_t((p[2 * i] << 8) | p[2 * i + 1]);
        if (u < 0x20 && u != 0 && u != u'\t' && u != u'\r' && u != u'\n')
            ++controls;
        if (QChar::isLowSurrogate(u))
            broken += pendingHigh ? 0 : 1;
        else if (pendingHigh)
            ++broken;
        pendingHigh = QChar::isHighSurrogate(u);
    }
    if (broken > 0 || 32 * controls > pairs)
        return QByteArray();
    return le ? QByteArray("UTF-16LE") : QByteArray("UTF-16BE");
}

TFoundEncoding FindTextEncoding(QByteArrayView Head, bool Utf8)
{
    TFoundEncoding f;
    if (Head.startsWith("\xEF\xBB\xBF")) {
        f.BomLength = 3;
        return f;
    }
    if (Head.startsWith("\xFF\xFE") || Head.startsWith("\xFE\xFF")) {
        f.Name = Head.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
        f.BomLength = 2;
        return f;
    }
    // Before UTF-8: the ASCII characters of UTF-16 are valid UTF-8 with their zero bytes.
    if (const QByteArray u16 = UnmarkedUtf16(Head); !u16.isEmpty()) {
        f.Name = u16;
        return f;
    }
    if (Utf8)
        return f;
    f.Name = GuessCodePage(Head);
    f.Guessed = true;
    return f;
}

TFoundEncoding FindTextEncoding(QByteArrayView Bytes)
{
    return FindTextEncoding(Bytes.first(std::min(Bytes.size(), TextHeadBytes)), Bytes.isValidUtf8());
}

QString DecodeTextAs(QByteArrayView Bytes, const QByteArray &Name)
{
    const QByteArray name = Name.toUpper();
    if (name == "UTF-8" || name == "UTF8")
        return QString::fromUtf8(Bytes);
    if (name == "UTF-16LE" || name == "UTF-16BE") {
        QStringDecoder d(name == "UTF-16LE" ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return d.decode(Bytes);
    }
    return CodePageToUnicode(Bytes.toByteArray(), name.constData());
}

QString DecodeText(QByteArrayView Bytes, TFoundEncoding *Found)
{
    const TFoundEncoding f = FindTextEncoding(Bytes);
    if (Found)
        *Found = f;
    return DecodeTextAs(Bytes.sliced(f.BomLength), f.Name);
}
