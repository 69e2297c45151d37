#include "tw_inifile.h"

#include "qlm_error.h"
#include "tw_safefile.h"
#include "tw_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QtDebug>

#include <cerrno>
#include <limits>

namespace {

const QString kValueMarker = QStringLiteral("%qlm%");

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Blanks and tabs only: other white space belongs to the name.
QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString HexEscape(QChar c)
{
    return QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

bool IsHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// "%XX" sequences back to characters; anything malformed stays as it stands.
QString PercentDecode(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('%') && i + 2 < s.size() && IsHex(s.at(i + 1)) && IsHex(s.at(i + 2))) {
            bool ok = false;
            const uint v = s.mid(i + 1, 2).toString().toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(v));
                i += 2;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

bool NameNeedsEscape(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.front();
    if (first == QLatin1Char('%') || first == QLatin1Char('[') || first == QLatin1Char(';'))
        return true;
    if (IsBlank(first) || IsBlank(name.back()))
        return true;
    for (QChar c : name)
        if (c == QLatin1Char('=') || c.unicode() < 0x20)
            return true;
    return false;
}

bool NameCharNeedsEscape(QChar c)
{
    return c == QLatin1Char('%') || c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']')
           || c == QLatin1Char(';') || IsBlank(c) || c.unicode() < 0x20;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString TIniFile::EncodeName(const QString &name)
{
    if (!NameNeedsEscape(name))
        return name;
    QString out = QStringLiteral("%");
    for (QChar c : name)
        out += NameCharNeedsEscape(c) ? HexEscape(c) : QString(c);
    return out;
}

QString TIniFile::DecodeName(const QString &raw)
{
    if (!raw.startsWith(QLatin1Char('%')))
        return raw;
    return PercentDecode(QStringView(raw).mid(1));
}

QString TIniFile::EncodeValue(const QString &value)
{
    if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')) && !value.startsWith(kValueMarker))
        return value;
    QString out = kValueMarker;
    for (QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += HexEscape(c);
        else
            out += c;
    }
    return out;
}

QString TIniFile::DecodeValue(const QString &raw)
{
    if (!raw.startsWith(kValueMarker))
        return raw;
    return PercentDecode(QStringView(raw).mid(kValueMarker.size()));
}

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    // by name (helper): reads the settings file its maker names
    Load();
}

TIniFile::~TIniFile()
{
    if (!m_modified)
        return;
    try {
        // by name (helper): writes what changed into the file its maker named
        UpdateFile();
    } catch (const std::exception &e) {
        qWarning("settings file not written: %s", e.what());
    }
}

void TIniFile::Reload()
{
    m_sections.clear();
    m_modified = false;
    // by name (helper): reads the file its maker named again
    Load();
}

void TIniFile::Load()
{
    m_sections.clear();
    m_sections.push_back(Section{QString(), false, QString(), {}});
    if (m_fileName.isEmpty())
        return;
    // Read without waiting: a named pipe or a device in the settings file's place never holds up
    // the start; it is passed over (and said once) as if there were no settings yet.
    QByteArray bytes;
    // by name (helper): reads the file its maker named, non-blocking, size-limited, regular files only (a link the
    //   user has there is followed)
    const int err = ReadSideFile(m_fileName, SideFileMaxBytes, bytes, true);
    if (err == ENOENT || err == ENOTDIR)
        return;
    // by name (helper): only picks the message for the file its maker named when that is a folder
    if (err == NotOwnFileError && !QFileInfo(m_fileName).isDir()) {
        SaySideFileSkippedOnce(m_fileName, err);
        return;
    }
    if (err == NotOwnFileError)
        throw EOSError(EISDIR, QStringLiteral("Einstellungen lesen: ") + m_fileName);
    if (err != 0)
        throw EOSError(err, QStringLiteral("Einstellungen lesen: ") + m_fileName);
    // Every byte-order mark at the start goes, not just the first: an editor that added one more
    // would otherwise hide the first section's header behind the one left, and the next write
    // (which writes none) would move that section's keys elsewhere.
    qsizetype start = 0;
    while (bytes.size() - start >= 3 && bytes.at(start) == '\xEF' && bytes.at(start + 1) == '\xBB' && bytes.at(start + 2) == '\xBF')
        start += 3;
    const QByteArrayView body = QByteArrayView(bytes).sliced(start);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(body);
    if (utf8.hasError())
        text = QString::fromLatin1(body);

    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype n = (!lines.isEmpty() && lines.back().isEmpty()) ? lines.size() - 1 : lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = TrimBlanks(line);
        if (t.size() >= 2 && t.front() == QLatin1Char('[') && t.back() == QLatin1Char(']')) {
            Section s;
            s.name = DecodeName(TrimBlanks(t.mid(1, t.size() - 2)));
            s.headerText = line; // kept exactly as it was written
            m_sections.push_back(std::move(s));
            continue;
        }
        Line l;
        l.text = line;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!t.isEmpty() && t.front() != QLatin1Char(';') && eq >= 0) {
            l.kind = Line::Entry;
            l.key = DecodeName(TrimBlanks(line.left(eq)));
            l.value = DecodeValue(line.mid(eq + 1));
        }
        m_sections.back().lines.push_back(std::move(l));
    }
}

TIniFile::Section *TIniFile::FindSection(const QString &name)
{
    for (Section &s : m_sections)
        if (s.hasHeader && SameName(s.name, name))
            return &s;
    return nullptr;
}

const TIniFile::Section *TIniFile::FindSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (s.hasHeader && SameName(s.name, name))
            return &s;
    return nullptr;
}

TIniFile::Line *TIniFile::FindEntry(Section &s, const QString &key)
{
    for (Line &l : s.lines)
        if (l.kind == Line::Entry && SameName(l.key, key))
            return &l;
    return nullptr;
}

const TIniFile::Line *TIniFile::FindEntry(const Section &s, const QString &key)
{
    for (const Line &l : s.lines)
        if (l.kind == Line::Entry && SameName(l.key, key))
            return &l;
    return nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    for (const Section &s : m_sections) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        if (const Line *l = FindEntry(s, ident))
            return l->value;
    }
    return defaultValue;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    for (Section &s : m_sections) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        if (Line *l = FindEntry(s, ident)) {
            if (l->value != value) {
                l->value = value;
                l->text.clear(); // written anew
                m_modified = true;
            }
            return;
        }
    }
    Section *s = FindSection(section);
    if (!s) {
        Section &last = m_sections.back();
        if (!last.lines.empty() && !TrimBlanks(last.lines.back().text).isEmpty())
            last.lines.push_back(Line{Line::Raw, QString(), QString(), QString()});
        else if (last.lines.empty() && last.hasHeader)
            last.lines.push_back(Line{Line::Raw, QString(), QString(), QString()});
        m_sections.push_back(Section{section, true, QString(), {}});
        s = &m_sections.back();
    }
    // New keys go right after the section's last entry: blank lines and comments that follow it
    // belong to what comes next.
    auto pos = s->lines.begin();
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
        if (it->kind == Line::Entry)
            pos = it + 1;
    s->lines.insert(pos, Line{Line::Entry, QString(), ident, value});
    m_modified = true;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    const qint64 v = ReadInt64(section, ident, defaultValue);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return defaultValue;
    return int(v);
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

qint64 TIniFile::ReadInt64(const QString &section, const QString &ident, qint64 defaultValue) const
{
    QString s = ReadString(section, ident, QString()).trimmed();
    if (s.isEmpty())
        return defaultValue;
    bool neg = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        neg = s.front() == QLatin1Char('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s.remove(0, 1);
    } else if (s.size() > 2 && (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X")))) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty() || !s.front().isLetterOrNumber())
        return defaultValue;
    bool ok = false;
    const qint64 v = s.toLongLong(&ok, base);
    if (!ok)
        return defaultValue;
    return neg ? -v : v;
}

void TIniFile::WriteInt64(const QString &section, const QString &ident, qint64 value)
{
    WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    return ReadInt64(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString &section, const QString &ident, double defaultValue) const
{
    const QString s = ReadString(section, ident, QString()).trimmed();
    bool ok = false;
    double v = s.toDouble(&ok);
    if (!ok) {
        // Values written with a decimal comma.
        v = QLocale(QLocale::German).toDouble(s, &ok);
    }
    return ok ? v : defaultValue;
}

void TIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, QString::number(value, 'g', 17));
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    for (const Section &s : m_sections)
        if (s.hasHeader && SameName(s.name, section) && FindEntry(s, ident))
            return true;
    return false;
}

void TIniFile::ReadSection(const QString &section, QStringList &keys) const
{
    keys.clear();
    for (const Section &s : m_sections) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (const Line &l : s.lines)
            if (l.kind == Line::Entry)
                keys.append(l.key);
    }
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    ReadSection(section, keys);
    return keys;
}

void TIniFile::ReadSections(QStringList &sections) const
{
    sections.clear();
    for (const Section &s : m_sections)
        if (s.hasHeader)
            sections.append(s.name);
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    ReadSections(names);
    return names;
}

void TIniFile::ReadSectionValues(const QString &section, QStringList &values) const
{
    values.clear();
    for (const Section &s : m_sections) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (const Line &l : s.lines)
            if (l.kind == Line::Entry)
                values.append(l.key + QLatin1Char('=') + l.value);
    }
}

void TIniFile::EraseSection(const QString &section)
{
    const auto before = m_sections.size();
    std::erase_if(m_sections, [&](const Section &s) { return s.hasHeader && SameName(s.name, section); });
    if (m_sections.size() != before)
        m_modified = true;
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    for (Section &s : m_sections) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        const auto before = s.lines.size();
        std::erase_if(s.lines, [&](const Line &l) { return l.kind == Line::Entry && SameName(l.key, ident); });
        if (s.lines.size() != before)
            m_modified = true;
    }
}

QByteArray TIniFile::Serialize() const
{
    QString out;
    for (const Section &s : m_sections) {
        if (s.hasHeader)
            out += (s.headerText.isEmpty() ? QLatin1Char('[') + EncodeName(s.name) + QLatin1Char(']') : s.headerText)
                   + QLatin1Char('\n');
        for (const Line &l : s.lines) {
            if (l.kind == Line::Raw || !l.text.isEmpty())
                out += l.text;
            else
                out += EncodeName(l.key) + QLatin1Char('=') + EncodeValue(l.value);
            // Lines end with LF. A line kept as read that itself ends with CR (it was read from
            // CR CR LF) ends with CR LF, so the next read takes it as the same text: "[Alt]" CR
            // must not come back as a section header.
            out += l.text.endsWith(QLatin1Char('\r')) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
    }
    return out.toUtf8();
}

void TIniFile::UpdateFile()
{
    if (!m_modified)
        return;
    // The settings folder could not be made or may not be written this run (said once at the
    // start): its files are not kept, and that is no error of each write.
    const QString folder = QFileInfo(m_fileName).absolutePath();
    // by name (helper): whether the folder of the file its maker named exists, before a settings file is given up
    if (!SettingsNotKeptReason().isEmpty() &&
        (!QFileInfo(folder).isDir() || QDir::cleanPath(folder) == QDir::cleanPath(ConfigDir))) {
        m_modified = false;
        return;
    }
    // The settings file is replaced only by a whole new one that is on the disk: a full disk
    // leaves the old settings, never an empty file.
    // by name (helper): writes the file its maker named by TSafeFile (a link the user has there is meant)
    TSafeFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw EOSError(f.ErrorCode(), QStringLiteral("Einstellungen schreiben: ") + m_fileName);
    const QByteArray data = Serialize();
    if (f.write(data) != data.size() || !f.commit())
        throw EOSError(f.ErrorCode(), QStringLiteral("Einstellungen schreiben: ") + m_fileName);
    m_modified = false;
}
