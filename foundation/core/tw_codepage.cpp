#include "tw_codepage.h"
#include "tw_codepage_stream.h"

#include <algorithm>
#include <array>

#include "qlm_error.h"

#include <QtEndian>

#include <cerrno>
#include <iconv.h>
#include <map>
#include <string>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the iconv codec passes QString data as UTF-16LE");

namespace {

// One iconv descriptor per direction and code page, per thread (a descriptor is not thread-safe).
class IconvCache {
public:
    ~IconvCache()
    {
        for (auto &e : m_map)
            if (e.second != iconv_t(-1))
                iconv_close(e.second);
    }
    iconv_t get(const std::string &to, const std::string &from)
    {
        const std::string key = to + '\n' + from;
        auto it = m_map.find(key);
        if (it == m_map.end())
            it = m_map.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        else if (it->second != iconv_t(-1))
            iconv(it->second, nullptr, nullptr, nullptr, nullptr); // reset the shift state
        return it->second;
    }

private:
    std::map<std::string, iconv_t> m_map;
};

iconv_t descriptor(const char *to, const char *from)
{
    thread_local IconvCache cache;
    return cache.get(to, from);
}

[[noreturn]] void unknownCodePage(const char *name)
{
    throw Exception(QStringLiteral("Unbekannte Codepage: %1").arg(QString::fromLatin1(name)));
}

bool is1252(const char *name)
{
    return qstricmp(name, "CP1252") == 0 || qstricmp(name, "WINDOWS-1252") == 0;
}

// The five bytes code page 1252 leaves undefined; Windows maps them to the same code point.
bool undefined1252(uint c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

} // namespace

QByteArray CodePageIconvName(int CodePage)
{
    switch (CodePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "US-ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28605: return "ISO-8859-15";
    case 20866: return "KOI8-R";
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 10000: return "MACINTOSH";
    default: return "CP" + QByteArray::number(CodePage);
    }
}

bool IsCodePageSupported(int CodePage)
{
    const QByteArray name = CodePageIconvName(CodePage);
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == iconv_t(-1))
        return false;
    iconv_close(cd);
    return true;
}

namespace {

// Decodes Bytes with Cd. A byte the code page does not define becomes the character with its own
// code (Windows behaviour), and the reading goes on after it; with Carry, the bytes of a
// character cut by the end of Bytes go there instead, for the next call.
QString decodeWith(iconv_t Cd, const QByteArray &Bytes, QByteArray *Carry)
{
    QString out;
    out.resize(Bytes.size() + 8);
    char *in = const_cast<char *>(Bytes.constData());
    size_t inLeft = size_t(Bytes.size());
    qsizetype written = 0; // in UTF-16 units
    while (inLeft > 0) {
        size_t outLeft = size_t(out.size() - written) * 2;
        if (outLeft < 8) {
            out.resize(out.size() * 2 + 8);
            continue;
        }
        char *outp = reinterpret_cast<char *>(out.data() + written);
        const size_t before = outLeft;
        const size_t r = iconv(Cd, &in, &inLeft, &outp, &outLeft);
        written += qsizetype((before - outLeft) / 2);
        if (r != size_t(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 8);
            continue;
        }
        if (errno == EINVAL && Carry) {
            *Carry = QByteArray(in, qsizetype(inLeft));
            break;
        }
        if (written >= out.size())
            out.resize(out.size() * 2 + 8);
        out[written++] = QChar(uchar(*in));
        ++in;
        --inLeft;
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(written);
    return out;
}

} // namespace

namespace {

// Code page 1252 has one character per byte and no state: its 256 characters, taken once from
// iconv byte by byte, decode a text by table (every import and every 1252 file passes here).
const std::array<char16_t, 256> &table1252()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        iconv_t cd = iconv_open("UTF-16LE", "CP1252");
        for (int b = 0; b < 256; ++b) {
            const QString c = cd == iconv_t(-1) ? QString() : decodeWith(cd, QByteArray(1, char(b)), nullptr);
            t[size_t(b)] = c.size() == 1 ? c.at(0).unicode() : char16_t(b);
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
        return t;
    }();
    return table;
}

// The byte of each character code page 1252 holds (0 for none but NUL), the table turned round.
const std::array<uchar, 0x10000> &bytes1252()
{
    static const std::array<uchar, 0x10000> bytes = [] {
        std::array<uchar, 0x10000> b{};
        const std::array<char16_t, 256> &t = table1252();
        for (int i = 1; i < 256; ++i)
            b[t[size_t(i)]] = uchar(i);
        return b;
    }();
    return bytes;
}

// Text in code page 1252 by table; false when a character is not in it (iconv then says what
// it becomes).
bool encode1252(const QString &Text, QByteArray &Out)
{
    const std::array<uchar, 0x10000> &b = bytes1252();
    Out.resize(Text.size());
    char *d = Out.data();
    const char16_t *s = reinterpret_cast<const char16_t *>(Text.constData());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const uchar c = b[s[i]];
        if (c == 0 && s[i] != 0)
            return false;
        d[i] = char(c);
    }
    return true;
}

} // namespace

QString CodePageToUnicode(const QByteArray &Bytes, const char *IconvName)
{
    if (Bytes.isEmpty())
        return QString();
    if (is1252(IconvName)) {
        QString out;
        AnsiToUnicodeInto(out, Bytes);
        return out;
    }
    iconv_t cd = descriptor("UTF-16LE", IconvName);
    if (cd == iconv_t(-1))
        unknownCodePage(IconvName);
    return decodeWith(cd, Bytes, nullptr);
}

TCodePageStream::TCodePageStream(const QByteArray &IconvName) : m_cd(iconv_open("UTF-16LE", IconvName.constData())) {}

TCodePageStream::~TCodePageStream()
{
    if (m_cd != iconv_t(-1))
        iconv_close(iconv_t(m_cd));
}

bool TCodePageStream::IsValid() const
{
    return m_cd != iconv_t(-1);
}

QString TCodePageStream::Decode(const QByteArray &Block, bool Last)
{
    const QByteArray bytes = m_carry + Block;
    m_carry.clear();
    return decodeWith(iconv_t(m_cd), bytes, Last ? nullptr : &m_carry);
}

QByteArray UnicodeToCodePage(const QString &Text, const char *IconvName)
{
    if (Text.isEmpty())
        return QByteArray();
    const bool cp1252 = is1252(IconvName);
    QByteArray out;
    if (cp1252 && encode1252(Text, out))
        return out;
    iconv_t cd = descriptor(IconvName, "UTF-16LE");
    if (cd == iconv_t(-1))
        unknownCodePage(IconvName);
    out.resize(Text.size() + 8);
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(Text.constData()));
    size_t inLeft = size_t(Text.size()) * 2;
    qsizetype written = 0;
    while (true) {
        size_t outLeft = size_t(out.size() - written);
        if (outLeft < 8) {
            out.resize(out.size() * 2 + 8);
            continue;
        }
        char *outp = out.data() + written;
        const size_t before = outLeft;
        const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        written += qsizetype(before - outLeft);
        if (r != size_t(-1)) {
            // flush any shift state
            outLeft = size_t(out.size() - written);
            outp = out.data() + written;
            const size_t b2 = outLeft;
            iconv(cd, nullptr, nullptr, &outp, &outLeft);
            written += qsizetype(b2 - outLeft);
            break;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 8);
            continue;
        }
        // EILSEQ / EINVAL: one character the code page cannot hold (a whole surrogate pair when
        // it is one) becomes "?", except the undefined bytes of 1252.
        const char16_t u = char16_t(uchar(in[0]) | (uchar(in[1]) << 8));
        qsizetype units = 1;
        if (QChar::isHighSurrogate(u) && inLeft >= 4) {
            const char16_t u2 = char16_t(uchar(in[2]) | (uchar(in[3]) << 8));
            if (QChar::isLowSurrogate(u2))
                units = 2;
        }
        if (written >= out.size())
            out.resize(out.size() * 2 + 8);
        out[written++] = (cp1252 && undefined1252(u)) ? char(u) : '?';
        in += units * 2;
        inLeft -= size_t(units) * 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0)
            break;
    }
    out.truncate(written);
    return out;
}

QString CodePageToUnicode(const QByteArray &Bytes, int CodePage)
{
    return CodePageToUnicode(Bytes, CodePageIconvName(CodePage).constData());
}

QByteArray UnicodeToCodePage(const QString &Text, int CodePage)
{
    return UnicodeToCodePage(Text, CodePageIconvName(CodePage).constData());
}

void AnsiToUnicodeInto(QString &Out, QByteArrayView Bytes)
{
    const std::array<char16_t, 256> &t = table1252();
    Out.resize(Bytes.size());
    char16_t *d = reinterpret_cast<char16_t *>(Out.data());
    const uchar *b = reinterpret_cast<const uchar *>(Bytes.data());
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        d[i] = t[b[i]];
}

QString AnsiToUnicode(const QByteArray &Bytes)
{
    return CodePageToUnicode(Bytes, "CP1252");
}

QByteArray UnicodeToAnsi(const QString &Text)
{
    return UnicodeToCodePage(Text, "CP1252");
}

// ---------------------------------------------------------------- TTextEncoding

TTextEncoding TTextEncoding::GetEncoding(int CodePage)
{
    switch (CodePage) {
    case 65001: return UTF8();
    case 1200: return Unicode();
    case 1201: return BigEndianUnicode();
    default: return TTextEncoding(Kind::CodePage, CodePage);
    }
}

QByteArray TTextEncoding::GetPreamble() const
{
    switch (m_kind) {
    case Kind::UTF8: return QByteArray("\xEF\xBB\xBF", 3);
    case Kind::UTF16LE: return QByteArray("\xFF\xFE", 2);
    case Kind::UTF16BE: return QByteArray("\xFE\xFF", 2);
    case Kind::CodePage: break;
    }
    return QByteArray();
}

QString TTextEncoding::GetString(const QByteArray &Bytes) const
{
    switch (m_kind) {
    case Kind::UTF8: return QString::fromUtf8(Bytes);
    case Kind::UTF16LE:
    case Kind::UTF16BE: {
        const qsizetype n = Bytes.size() / 2;
        QString s(n, Qt::Uninitialized);
        const uchar *p = reinterpret_cast<const uchar *>(Bytes.constData());
        for (qsizetype i = 0; i < n; ++i)
            s[i] = QChar(m_kind == Kind::UTF16LE ? qFromLittleEndian<quint16>(p + 2 * i)
                                                 : qFromBigEndian<quint16>(p + 2 * i));
        if (Bytes.size() % 2)
            s.append(QChar(0xFFFD));
        return s;
    }
    case Kind::CodePage: break;
    }
    return CodePageToUnicode(Bytes, m_codePage);
}

QByteArray TTextEncoding::GetBytes(const QString &Text) const
{
    switch (m_kind) {
    case Kind::UTF8: return Text.toUtf8();
    case Kind::UTF16LE:
    case Kind::UTF16BE: {
        QByteArray b(Text.size() * 2, Qt::Uninitialized);
        uchar *p = reinterpret_cast<uchar *>(b.data());
        for (qsizetype i = 0; i < Text.size(); ++i) {
            if (m_kind == Kind::UTF16LE)
                qToLittleEndian<quint16>(Text[i].unicode(), p + 2 * i);
            else
                qToBigEndian<quint16>(Text[i].unicode(), p + 2 * i);
        }
        return b;
    }
    case Kind::CodePage: break;
    }
    return UnicodeToCodePage(Text, m_codePage);
}

bool TTextEncoding::DetectBOM(const QByteArray &Bytes, TTextEncoding &Encoding, int &PreambleLength)
{
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        Encoding = UTF8();
        PreambleLength = 3;
        return true;
    }
    if (Bytes.startsWith("\xFF\xFE")) {
        Encoding = Unicode();
        PreambleLength = 2;
        return true;
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        Encoding = BigEndianUnicode();
        PreambleLength = 2;
        return true;
    }
    PreambleLength = 0;
    return false;
}

bool FitsCodePage1252(QStringView Text)
{
    // The characters of 0x80..0x9F of the code page; the five undefined bytes map to themselves.
    static const char16_t upper[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                     0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
            continue;
        if (std::find(std::begin(upper), std::end(upper), u) == std::end(upper))
            return false;
    }
    return true;
}
