#include "tw_textdecoder.h"

#include "tw_codepage.h"

#include <QChar>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>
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

// The Latin code pages the guess chooses between, taken once and only read afterwards.
struct TLatinPages {
    TUpperHalf West{}, West15{}, Central{}, Iso2{}, Baltic{}, Turkish{};
    // Bytes that read as the same character in all of them: text made only of them (German
    // umlauts, "ß", "é") reads alike whichever is chosen.
    std::array<bool, 128> Shared{};
    TLatinPages()
    {
        upperHalf("CP1252", West);
        upperHalf("ISO-8859-15", West15);
        upperHalf("CP1250", Central);
        upperHalf("ISO-8859-2", Iso2);
        upperHalf("WINDOWS-1257", Baltic);
        upperHalf("WINDOWS-1254", Turkish);
        for (size_t i = 0; i < 128; ++i)
            Shared[i] = West[i] != Undefined && West[i] == Central[i] && West[i] == Iso2[i] && West[i] == West15[i] &&
                        West[i] == Baltic[i] && West[i] == Turkish[i];
    }
};

const TLatinPages &latinPages()
{
    static const TLatinPages pages;
    return pages;
}

// Where a text of Size bytes from P may be cut without splitting a character of any code the
// guess reads: after a byte below "0", which no multi-byte code uses inside a character (their
// later bytes are 0x40 and above, GB18030's digits 0x30 to 0x39), looked for near the end. Size
// itself when there is none (the East Asian readings then pass over a character cut short at the
// end).
qsizetype characterCut(const char *P, qsizetype Size)
{
    for (qsizetype i = Size; i > 0 && i > Size - 256; --i)
        if (uchar(P[i - 1]) < 0x30)
            return i;
    return Size;
}

// The lines of Bytes that hold a byte above 127, up to Max bytes: what the guess looks at. A run
// of one byte tells no more than its first few: it is shortened (by an even count, so that the
// characters of a double-byte code keep their places). A line longer than the room left is cut
// to it, so that the sample never grows with a file's longest line; Cut then tells so.
QByteArray linesWithHighBytes(QByteArrayView Bytes, qsizetype Max, bool &Cut)
{
    constexpr qsizetype LongestRun = 16;
    Cut = false;
    QByteArray out;
    QByteArray line;
    const char *p = Bytes.data();
    const char *end = p + Bytes.size();
    while (p < end && out.size() < Max) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl + 1 : end;
        if (std::none_of(p, lineEnd, [](char c) { return uchar(c) >= 0x80; })) {
            p = lineEnd;
            continue;
        }
        const qsizetype room = Max - out.size();
        line.clear();
        for (const char *q = p; q < lineEnd && line.size() <= room;) {
            const char *r = q + 1;
            while (r < lineEnd && *r == *q)
                ++r;
            qsizetype run = r - q;
            if (run > LongestRun)
                run = LongestRun + (run - LongestRun) % 2;
            line.append(q, run);
            q = r;
        }
        if (line.size() > room) {
            out.append(line.constData(), characterCut(line.constData(), room));
            Cut = true;
            return out;
        }
        out += line;
        if (!nl)
            out.append('\n');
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
    // How many languages the words with accented letters take (counted greedily: the language
    // of the most words first): a right reading's words are of a language or two, a wrong one
    // scatters them over more ("Ayţe" Romanian beside "Yýlmaz" Czech and "Straße" German).
    int Languages = 0;
};

// The fewest languages, counted greedily, that Words (each the languages a word may be, with how
// many words there are of it) take.
int languagesTaken(std::vector<std::pair<quint32, qsizetype>> Words)
{
    int taken = 0;
    while (!Words.empty()) {
        std::array<qsizetype, 32> of{};
        for (const auto &[mask, count] : Words)
            for (unsigned l = 0; l < 32; ++l)
                of[l] += ((mask >> l) & 1) ? count : 0;
        const unsigned most = unsigned(std::max_element(of.begin(), of.end()) - of.begin());
        std::erase_if(Words, [most](const auto &W) { return (W.first >> most) & 1; });
        ++taken;
    }
    return taken;
}

bool letterLike(QChar C)
{
    return C.isLetter() || C.isMark();
}

// The accented letters of the languages written in the Western and Central European code pages.
// A word's accented letters all belong to one language ("Dvořák", "Gonçalves"); a wrong reading
// mixes them ("Dvoøák": "ø" and "á" are no one language's, "Tomáą": "á" and "ą" neither). The
// lists are only as long as that test needs: the letters of the readings the guess compares.
constexpr const char16_t *LanguageLetters[] = {
    u"äöüß",              // German (and every Central European page has it)
    u"àâæçéèêëîïôœùûüÿ",  // French
    u"áéíñóúü",           // Spanish, Galician, Basque
    u"áâãàçéêíóôõú",      // Portuguese
    u"àèéìíîòóùú",        // Italian
    u"àçèéíïòóú",         // Catalan
    u"áéíóúäëïöü",        // Dutch
    u"æøåéóòô",           // Danish, Norwegian
    u"åäöéü",             // Swedish
    u"äöåšž",             // Finnish
    u"áðéíóúýþæö",        // Icelandic
    u"âêîôûùüñ",          // Breton
    u"áčďéěíňóřšťúůýž",   // Czech
    u"áäčďéíĺľňóôŕšťúýž", // Slovak
    u"ąćęłńóśźż",         // Polish
    u"áéíóöőúüű",         // Hungarian
    u"čćđšž",             // Slovenian, Croatian, Bosnian
    u"ăâîșşțţ",           // Romanian
    u"çë",                // Albanian
    u"ąčęėįšųūž",         // Lithuanian
    u"āčēģīķļņšūž",       // Latvian
    u"äöõüšž",            // Estonian
    u"âçğıîöşûü",         // Turkish
};

// The places of the languages the rules below name.
enum TLanguage : unsigned { German = 0, Lithuanian = 19, Latvian = 20, Estonian = 21, Turkish = 22 };
static_assert(std::size(LanguageLetters) == 23);

constexpr quint32 AllLanguages = ~quint32(0);
// The languages of the Baltic code page: its readings are words of these or none. Other
// languages' letters that it has too ("ś", "č", "ē") make Polish, Czech or Latvian words of
// Western text read in it ("Núñez" as "Nśńez", "Hélène" as "Hélčne").
constexpr quint32 BalticLanguages =
    (quint32(1) << German) | (quint32(1) << Lithuanian) | (quint32(1) << Latvian) | (quint32(1) << Estonian);

// The languages (one bit each) whose words a lower-case letter may stand in; 0 for a letter no
// language above has (it tells nothing: "µ", "ª").
class TLanguageMasks {
public:
    TLanguageMasks()
    {
        static_assert(std::size(LanguageLetters) <= 32);
        for (size_t l = 0; l < std::size(LanguageLetters); ++l)
            for (const char16_t *p = LanguageLetters[l]; *p; ++p)
                if (*p < m_masks.size())
                    m_masks[*p] |= quint32(1) << l;
    }
    quint32 Of(QChar Lower) const { return Lower.unicode() < m_masks.size() ? m_masks[Lower.unicode()] : 0; }

private:
    std::array<quint32, 0x250> m_masks{};
};

const TLanguageMasks &languageMasks()
{
    static const TLanguageMasks masks;
    return masks;
}

// Letters of the Western languages that stand only at one place of a word: "ì" and "ù" end it
// ("lunedì", "où"), "þ" begins it and "ð" never does (Icelandic), "ã" and "õ" stand before "o",
// "e" or "s" or at its end (Portuguese "João", "Camões"). Elsewhere they are Central European
// letters read wrongly: "Kvìta" is "Květa", "Gyõr" "Győr", "Constanþa" "Constanţa", "Ðorðe"
// "Đorđe", "Bãlan" "Bălan". Likewise Polish "ą", "ę" and "ń" begin no word, and "ą" and "ę" stand
// before no vowel: "Ąubica" and "Koąice" are Slovak "Ľubica" and "Košice" of ISO-8859-2 in 1250.
// In a reading of the Baltic page, "õ" stands anywhere (Estonian "Kõiv") and "ą" and "ę" may begin
// a word (Lithuanian "Ąžuolas"): Languages are those the reading may be.
bool misplaced(QChar Lower, bool First, bool Last, QChar NextLower, quint32 Languages)
{
    const bool baltic = Languages != AllLanguages && (Languages & ((quint32(1) << Estonian) | (quint32(1) << Lithuanian)));
    switch (Lower.unicode()) {
    case u'ì':
    case u'ù':
        return !Last;
    case u'þ':
        return !First;
    case u'ð':
        return First;
    case u'õ':
        if (baltic)
            return false;
        [[fallthrough]];
    case u'ã':
        return First || !(Last || NextLower == u'o' || NextLower == u'e' || NextLower == u's');
    case u'ą':
    case u'ę':
        return (First && !baltic) || QStringView(u"aeiouy").contains(NextLower);
    case u'ń':
    case u'ğ': // Turkish: "Doğan", never at a word's start ("Ğorğe" is Croatian "Đorđe")
        return First;
    default:
        return false;
    }
}

// Quotation marks: between two letters ("Ku»ák") they are a letter read wrongly.
bool quoteMark(QChar C)
{
    switch (C.unicode()) {
    case 0x00AB: case 0x00BB: case 0x2039: case 0x203A: case 0x201A: case 0x201C: case 0x201D: case 0x201E:
        return true;
    default:
        return false;
    }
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
// symbol next to a letter, a quotation mark between two; the sign "¤", which text never uses
// (it is what "€" of ISO-8859-15 reads as elsewhere); a capital right after a small letter where
// either is not ASCII ("ŁódĽ"); a word that mixes ASCII letters with letters of another script
// ("Mόller"), or accented Latin letters of no one language ("Dvoøák"); of Languages, when the
// reading is that of a code page made for only some of them.
TReading judged(QByteArrayView Bytes, const TUpperHalf &Upper, quint32 Languages = AllLanguages)
{
    TReading r;
    const TLanguageMasks &languages = languageMasks();
    const auto *p = reinterpret_cast<const uchar *>(Bytes.data());
    const qsizetype n = Bytes.size();
    auto charAt = [&](qsizetype i) { return QChar(p[i] < 0x80 ? char16_t(p[i]) : Upper[p[i] - 0x80]); };
    bool prevLetter = false, prevLower = false, prevHigh = false;
    bool wordAscii = false, wordOther = false;
    quint32 wordLanguages = ~quint32(0);
    bool wordAccented = false;
    // The languages each accented word may be, and how many words there are of each.
    std::vector<std::pair<quint32, qsizetype>> words;
    qsizetype run = 0;
    // The look ahead of the last symbol: where it stopped, and whether a letter stood there.
    qsizetype aheadEnd = -1;
    bool aheadLetter = false;
    auto endRun = [&] {
        if (run >= 4)
            r.Script += run;
        run = 0;
    };
    auto endWord = [&] {
        if (wordAscii && wordOther)
            ++r.Bad;
        else if (wordAccented && wordLanguages == 0)
            ++r.Bad;
        else if (wordAccented) {
            const auto w = std::find_if(words.begin(), words.end(), [&](const auto &W) { return W.first == wordLanguages; });
            if (w != words.end())
                ++w->second;
            else
                words.emplace_back(wordLanguages, 1);
        }
        wordAscii = wordOther = false;
        wordLanguages = ~quint32(0);
        wordAccented = false;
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
                // "İ" is Turkish, though its small letter is the plain "i": it counts as "ı".
                else if (const quint32 m = languages.Of(c.unicode() == 0x0130 ? QChar(0x0131) : c.toLower())) {
                    wordLanguages &= m & Languages;
                    wordAccented = true;
                    const QChar next = i + 1 < n ? charAt(i + 1) : QChar(u' ');
                    r.Bad += misplaced(c.toLower(), !prevLetter, !letterLike(next), next.toLower(), Languages) ? 1 : 0;
                }
            } else {
                endRun();
                wordAscii = true;
            }
            if (prevLetter && prevLower && c.isUpper() && (high || prevHigh))
                ++r.Bad;
            // The ordinal signs follow a number ("1ª", "Nº"), never begin a word ("ªtefan").
            if (high && (c.unicode() == 0x00AA || c.unicode() == 0x00BA) && !prevLetter && i + 1 < n &&
                charAt(i + 1).isLetter())
                ++r.Bad;
            prevLetter = true;
            prevLower = c.isLower();
            prevHigh = high;
            continue;
        }
        endRun();
        // A letter after it, also behind further symbols or quotation marks ("©»astný"). The
        // look ahead goes over such a run once: every character of the run finds what its first
        // one found, so a long run of symbols costs its length, not its square.
        if (high && i >= aheadEnd) {
            aheadLetter = false;
            qsizetype k = i + 1;
            for (; k < n; ++k) {
                const QChar next = charAt(k);
                if (letterLike(next)) {
                    aheadLetter = true;
                    break;
                }
                if (p[k] < 0x80 || !(symbolLike(next) || quoteMark(next)))
                    break;
            }
            aheadEnd = k;
        }
        const bool letterFollows = high && aheadLetter;
        if (high && (c.unicode() == 0x00A4 || (symbolLike(c) && (prevLetter || letterFollows)) ||
                     (quoteMark(c) && prevLetter && letterFollows)))
            ++r.Bad;
        endWord();
    }
    endRun();
    endWord();
    r.Languages = languagesTaken(std::move(words));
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

// Bytes decoded in the named encoding only when every byte sequence is one it defines; with
// CutShort (the bytes end inside a line) a character that their end cuts short is left out.
bool strictlyDecoded(QByteArrayView Bytes, const char *Name, bool CutShort, QString &Text)
{
    iconv_t cd = iconv_open("UTF-16LE", Name);
    if (cd == iconv_t(-1))
        return false;
    // A byte gives at most one UTF-16 unit, a four-byte sequence two.
    QByteArray out(2 * Bytes.size() + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(Bytes.data());
    char *o = out.data();
    size_t inLeft = size_t(Bytes.size()), outLeft = size_t(out.size());
    bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1) ? inLeft == 0 : CutShort && errno == EINVAL && inLeft < 4;
    ok = ok && iconv(cd, nullptr, nullptr, &o, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (ok)
        Text = QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()), qsizetype(out.size() - qsizetype(outLeft)) / 2);
    return ok;
}

// How the bytes read in an East Asian code: what its characters are, judged without the
// detector, which needs more text than one address gives. Chinese text in GB18030 is made of
// the common characters of GB2312; Japanese text in Shift_JIS of kanji and kana, never of the
// half-width katakana that the bytes of Chinese text make there, and the bytes of Japanese text
// read in GB18030 are rare characters outside GB2312. Valid: the code defines every byte.
struct TEastAsianReading {
    bool Valid = false;
    qsizetype Bad = 0;
};

TEastAsianReading eastAsianReading(QByteArrayView Bytes, const char *Name, bool Chinese, bool CutShort)
{
    TEastAsianReading r;
    QString text;
    if (!strictlyDecoded(Bytes, Name, CutShort, text))
        return r;
    r.Valid = true;
    iconv_t common = Chinese ? iconv_open("GB2312", "UTF-16LE") : iconv_t(-1);
    auto inGb2312 = [&](char16_t U) {
        if (common == iconv_t(-1))
            return false;
        char in[2] = {char(U & 0xFF), char(U >> 8)}, out[8];
        char *ip = in, *op = out;
        size_t il = 2, ol = sizeof out;
        const bool ok = iconv(common, &ip, &il, &op, &ol) != size_t(-1);
        iconv(common, nullptr, nullptr, nullptr, nullptr);
        return ok;
    };
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            continue;
        const bool kana = u >= 0x3040 && u <= 0x30FF;
        const bool punctuation = (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF5E);
        bool good = kana || punctuation;
        if (!good && c.script() == QChar::Script_Han)
            good = !Chinese || inGb2312(u);
        r.Bad += good ? 0 : 1;
    }
    if (common != iconv_t(-1))
        iconv_close(common);
    return r;
}

// The lines of Bytes (each with its line feed), handed to Take one by one.
template <typename F>
void forEachLine(QByteArrayView Bytes, F Take)
{
    const char *p = Bytes.data();
    const char *end = p + Bytes.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl + 1 : end;
        Take(QByteArrayView(p, lineEnd - p), nl != nullptr);
        p = lineEnd;
    }
}

bool hasHighByte(QByteArrayView Bytes)
{
    return std::any_of(Bytes.begin(), Bytes.end(), [](char c) { return uchar(c) >= 0x80; });
}

// Whether a valid UTF-8 line reads as text: no control characters of the upper range, and no
// word that mixes ASCII letters with letters of the other scripts that two bytes of code page
// 1252 make by chance ("Fuߓ" is 1252's "Fuß“"; "Sony株式会社" is text).
bool readsAsUtf8Text(QByteArrayView Line)
{
    const QString text = QString::fromUtf8(Line);
    bool ascii = false, other = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0x9F)
            return false;
        if (!(c.isLetter() || c.isMark())) {
            if (ascii && other)
                return false;
            ascii = other = false;
            continue;
        }
        if (u < 0x80)
            ascii = true;
        else if (const QChar::Script s = c.script();
                 u < 0x800 && s != QChar::Script_Latin && s != QChar::Script_Common && s != QChar::Script_Inherited)
            other = true;
    }
    return !(ascii && other);
}

const QByteArray MixedPrefix("UTF-8+");

} // namespace

TFoundEncoding GuessEncoding(QByteArrayView Bytes)
{
    TFoundEncoding found;
    found.Guessed = true;
    static const QByteArray West("CP1252"), West15("ISO-8859-15"), Central("CP1250"), Iso2("ISO-8859-2"),
        Baltic("WINDOWS-1257"), Turkish("WINDOWS-1254");
    // The lines with letters above 127 are what counts (64 KiB of them: 3 ms of the detector).
    bool cut = false;
    const QByteArray sample = linesWithHighBytes(Bytes, qsizetype(64) << 10, cut);
    found.Name = West;
    if (sample.isEmpty())
        return found;
    const bool latin = latinSample(sample);
    if (latin && onlySharedBytes(sample))
        return found;
    const QByteArray answer = detectorAnswer(sample);
    if (!latin && eastAsian(answer) && iconvKnows(answer)) {
        found.Name = answer;
        return found;
    }
    const TLatinPages &pages = latinPages();
    // The readings in the order that wins when they read equally well: a non-Latin script the
    // detector named and its words confirm, then the program's own Western page, ISO-8859-15,
    // the Central European pages, the Turkish page, the Baltic page, the East Asian codes; a
    // Turkish, Baltic or Central European page that the detector names comes before the Western
    // pages.
    struct TCandidate {
        QByteArray Name;
        qsizetype Bad;
        const TUpperHalf *Table; // nullptr for the East Asian codes
        int Languages = 0;
    };
    std::vector<TCandidate> candidates;
    const TReading west = judged(sample, pages.West);
    TUpperHalf otherTable;
    if (!latin && otherScript(answer) && upperHalf(answer.constData(), otherTable)) {
        const TReading other = judged(sample, otherTable);
        if (other.Script > 0 && 3 * other.Script >= other.High && other.Bad <= west.Bad)
            candidates.push_back({answer, other.Bad, &otherTable, other.Languages});
    }
    const TReading central = judged(sample, pages.Central), iso2 = judged(sample, pages.Iso2);
    const bool takeIso2 = iso2.Bad < central.Bad || (iso2.Bad == central.Bad && answer == Iso2);
    const TCandidate ce{takeIso2 ? Iso2 : Central, takeIso2 ? iso2.Bad : central.Bad, takeIso2 ? &pages.Iso2 : &pages.Central,
                        takeIso2 ? iso2.Languages : central.Languages};
    // Central European text reads as letters in code page 1252 too ("Győr" as "Gyõr"): where
    // both read equally well, the detector decides, but only with more than one letter that
    // reads differently. A word or two of Western text ("Fañch", "Ètienne") gives it too little.
    auto differingFromWest = [&](const TUpperHalf &Table) {
        qsizetype differing = 0;
        for (const char c : sample)
            if (const auto b = uchar(c); b >= 0x80)
                differing += pages.West[b - 0x80] != Table[b - 0x80] ? 1 : 0;
        return differing;
    };
    const bool ceNamed =
        (answer == "WINDOWS-1250" || answer == Iso2) && differingFromWest(takeIso2 ? pages.Iso2 : pages.Central) >= 2;
    // Likewise Baltic text reads as letters in the Central European pages ("Kõiv" as "Kőiv"):
    // where both read equally well, the detector's Baltic answer decides.
    const bool balticNamed =
        (answer == Baltic || answer == "ISO-8859-13" || answer == "ISO-8859-4") && differingFromWest(pages.Baltic) >= 2;
    const TReading balticReading = judged(sample, pages.Baltic, BalticLanguages);
    const TCandidate baltic{Baltic, balticReading.Bad, &pages.Baltic, balticReading.Languages};
    // Turkish text differs from Western text in six letters only ("ş", "ı", "ğ" and their
    // capitals are "þ", "ý", "ð" in code page 1252, "ţ", "ý", "đ" in 1250): the detector, which
    // knows Turkish words, names it where there is more than one of them.
    const bool turkishNamed = (answer == "ISO-8859-9" || answer == Turkish) && differingFromWest(pages.Turkish) >= 2;
    const TReading turkishReading = judged(sample, pages.Turkish);
    const TCandidate turkish{Turkish, turkishReading.Bad, &pages.Turkish, turkishReading.Languages};
    if (turkishNamed)
        candidates.push_back(turkish);
    if (balticNamed)
        candidates.push_back(baltic);
    if (ceNamed)
        candidates.push_back(ce);
    candidates.push_back({West, west.Bad, &pages.West, west.Languages});
    const TReading west15 = judged(sample, pages.West15);
    candidates.push_back({West15, west15.Bad, &pages.West15, west15.Languages});
    if (!ceNamed)
        candidates.push_back(ce);
    if (!turkishNamed)
        candidates.push_back(turkish);
    // Lithuanian, Latvian and Estonian text, judged by the words of those languages alone.
    if (!balticNamed)
        candidates.push_back(baltic);
    if (!latin) {
        // Chinese and Japanese text of one address is too short for the detector. Where it
        // reads as well as code page 1252, it wins when most of its bytes make no letters there
        // ("’†‘º" is "中村"; "ÑÑ" stays Spanish).
        std::vector<TCandidate> eastAsia;
        const TEastAsianReading gb = eastAsianReading(sample, "GB18030", true, cut);
        const TEastAsianReading sjis = eastAsianReading(sample, "SHIFT_JIS", false, cut);
        if (gb.Valid)
            eastAsia.push_back({"GB18030", gb.Bad, nullptr});
        if (sjis.Valid)
            eastAsia.push_back({"SHIFT_JIS", sjis.Bad, nullptr});
        const qsizetype highBytes = std::count_if(sample.begin(), sample.end(), [](char c) { return uchar(c) >= 0x80; });
        const auto westAt = std::find_if(candidates.begin(), candidates.end(), [](const TCandidate &c) { return c.Name == West; });
        candidates.insert(2 * west.High < highBytes ? westAt : candidates.end(), eastAsia.begin(), eastAsia.end());
    }
    const TCandidate *best = &candidates.front();
    for (const TCandidate &c : candidates)
        if (c.Bad < best->Bad)
            best = &c;
    // Where the Turkish page reads as well as a Central European one, the reading whose words
    // take fewer languages wins: "Ayşe Yılmaz, İstanbul" all Turkish words, not "Ayţe" of
    // Romanian beside "Yýlmaz" and "Ýstanbul" of Czech. Against the Western page this does not
    // count: a German list with a Czech "Nový" would read as Turkish "Novı".
    if (best->Name == Central || best->Name == Iso2) {
        const auto t = std::find_if(candidates.begin(), candidates.end(), [](const TCandidate &c) { return c.Name == Turkish; });
        if (t != candidates.end() && t->Bad == best->Bad && t->Languages < best->Languages)
            best = &*t;
    }
    found.Name = best->Name;
    // Doubtful: another reading that gives other text is as good, and only the order above
    // chose ("Fañch" or "Fańch").
    auto differs = [&sample](const TCandidate &A, const TCandidate &B) {
        if (!A.Table || !B.Table)
            return true;
        return std::any_of(sample.begin(), sample.end(), [&](char c) {
            const auto b = uchar(c);
            return b >= 0x80 && (*A.Table)[b - 0x80] != (*B.Table)[b - 0x80];
        });
    };
    found.Doubtful = std::any_of(candidates.begin(), candidates.end(),
                                 [&](const TCandidate &c) { return &c != best && c.Bad == best->Bad && differs(c, *best); });
    return found;
}

QByteArray GuessCodePage(QByteArrayView Bytes)
{
    return GuessEncoding(Bytes).Name;
}

QByteArray MixedUtf8Encoding(QByteArrayView Head)
{
    // Lines of UTF-8 text that read as text, and the bytes of the lines that are not UTF-8; a
    // last line that the end of the head may have cut short does not count.
    qsizetype utf8Lines = 0;
    QByteArray others;
    forEachLine(Head, [&](QByteArrayView Line, bool Whole) {
        if (!hasHighByte(Line))
            return;
        if (Line.isValidUtf8()) {
            utf8Lines += readsAsUtf8Text(Line) ? 1 : 0;
        } else if (Whole || Head.size() < TextHeadBytes) {
            others.append(Line.data(), Line.size());
            if (!Whole)
                others.append('\n');
        }
    });
    if (utf8Lines == 0)
        return QByteArray();
    return MixedPrefix + GuessCodePage(others);
}

QByteArray MixedUtf8Fallback(const QByteArray &Name)
{
    return Name.toUpper().startsWith(MixedPrefix) ? Name.mid(MixedPrefix.size()).toUpper() : QByteArray();
}

TMixedUtf8Stream::TMixedUtf8Stream(const QByteArray &Fallback) : m_fallback(Fallback) {}

QString TMixedUtf8Stream::Decode(QByteArrayView Block, bool Last)
{
    // A line without its end waits for the next block; one longer than any address is decoded
    // as it stands, so that memory stays bounded (the reader refuses such a record anyway).
    constexpr qsizetype LongestLine = qsizetype(16) << 20;
    m_carry.append(Block.data(), Block.size());
    qsizetype cut = m_carry.lastIndexOf('\n') + 1;
    if (Last || (cut == 0 && m_carry.size() > LongestLine))
        cut = m_carry.size();
    QString text;
    forEachLine(QByteArrayView(m_carry).first(cut), [&](QByteArrayView Line, bool) {
        text += Line.isValidUtf8() ? QString::fromUtf8(Line) : DecodeTextAs(Line, m_fallback);
    });
    m_carry.remove(0, cut);
    return text;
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
    // UTF-8 text with a line or two of another program's code page in it (an address added by
    // an older tool): the UTF-8 lines stay UTF-8, only the others are read in a code page.
    f.Name = MixedUtf8Encoding(Head);
    if (!f.Name.isEmpty()) {
        f.Guessed = f.Doubtful = true;
        return f;
    }
    return GuessEncoding(Head);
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
    if (const QByteArray fallback = MixedUtf8Fallback(name); !fallback.isEmpty())
        return TMixedUtf8Stream(fallback).Decode(Bytes, true);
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
