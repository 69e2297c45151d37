#include "autolink.h"

#include "adr_record.h"
#include "tw_codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <zip.h>

#include <memory>

namespace {

void walk(const QString &Folder, const QString &Mask, bool SubDirs, const QDateTime &Since, const std::function<void()> &Tick,
          QStringList &Out)
{
    const QDir dir(Folder);
    // by name (helper): lists the folder its caller names (links to folders are not followed)
    for (const QFileInfo &fi : dir.entryInfoList({Mask}, QDir::Files | QDir::Hidden, QDir::Name)) {
        // by name (helper): as above
        if (fi.size() <= AutoLinkMaxFileSize && (!Since.isValid() || fi.lastModified() >= Since))
            Out << fi.absoluteFilePath();
        if (Tick)
            Tick();
    }
    if (!SubDirs)
        return;
    // Symbolic links to folders are not followed: a link back up would never end.
    // by name (helper): as above
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name)) {
        // by name (helper): as above
        if (fi.fileName().startsWith(QLatin1Char('.')) || fi.isSymLink())
            continue;
        walk(fi.absoluteFilePath(), Mask, SubDirs, Since, Tick, Out);
    }
}

bool readPackageMember(const QString &Path, QByteArray &Bytes)
{
    int err = 0;
    // by name (helper): reads the document package its caller names
    std::unique_ptr<zip_t, int (*)(zip_t *)> z(zip_open(QFile::encodeName(Path).constData(), ZIP_RDONLY, &err), zip_close);
    if (!z)
        return false;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zip_get_name(z.get(), zip_uint64_t(i), 0);
        if (!name || (qstrcmp(name, "word/document.xml") != 0 && qstrcmp(name, "content.xml") != 0))
            continue;
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> f(zip_fopen_index(z.get(), zip_uint64_t(i), 0), zip_fclose);
        if (!f)
            return false;
        // The sizes in the package's header are not trusted: the bytes are counted as they come.
        char buf[65536];
        zip_int64_t got;
        while ((got = zip_fread(f.get(), buf, sizeof buf)) > 0) {
            if (Bytes.size() + got > AutoLinkMaxMemberSize)
                return false;
            Bytes.append(buf, qsizetype(got));
        }
        return got == 0;
    }
    return false;
}

quint64 gram(const QChar *p)
{
    return (quint64(p[0].unicode()) << 48) | (quint64(p[1].unicode()) << 32) | (quint64(p[2].unicode()) << 16) | p[3].unicode();
}

} // namespace

QStringList FindAllTestFiles(const QString &Folder, const QString &Mask, bool SubDirs, const QDateTime &Since,
                             const std::function<void()> &Tick)
{
    QStringList out;
    // by name (helper): whether the folder its caller names is there
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return out;
    // by name (helper): lists the folder its caller names
    walk(Folder, Mask.isEmpty() ? QStringLiteral("*") : Mask, SubDirs, Since, Tick, out);
    out.sort();
    out.removeDuplicates();
    return out;
}

bool LoadFileText(const QString &Path, QString &Text)
{
    const QString suffix = QFileInfo(Path).suffix().toLower();
    QByteArray bytes;
    if (suffix == u"docx" || suffix == u"odt") {
        // by name (helper): reads the document package its caller names
        if (!readPackageMember(Path, bytes))
            return false;
        Text = QString::fromUtf8(bytes);
    } else {
        // by name (helper): reads the document its caller names (size-limited)
        QFile f(Path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > AutoLinkMaxFileSize)
            return false;
        bytes = f.read(AutoLinkMaxFileSize + 1);
        if (bytes.size() > AutoLinkMaxFileSize)
            return false;
        auto decode = QStringDecoder(QStringDecoder::Utf8);
        Text = decode(bytes);
        if (decode.hasError())
            Text = CodePageToUnicode(bytes, 1252);
    }
    Text.replace(QChar(0), QLatin1Char(' '));
    return true;
}

QString SpacedText(const QString &S)
{
    QString r;
    r.reserve(S.size() * 2);
    for (QChar c : S) {
        r += c;
        r += QLatin1Char(' ');
    }
    return r;
}

TLinkText::TLinkText(const QString &Text) : m_text(Text)
{
    m_grams.reserve(qMin<qsizetype>(m_text.size(), 1 << 20));
    for (qsizetype i = 0; i + 4 <= m_text.size(); ++i)
        m_grams.insert(gram(m_text.constData() + i));
}

bool TLinkText::Contains(const QString &Needle) const
{
    if (Needle.isEmpty())
        return false;
    // Every piece of a needle that occurs occurs in the text: a missing first or last piece
    // rules the needle out without searching.
    if (Needle.size() >= 4 &&
        (!m_grams.contains(gram(Needle.constData())) || !m_grams.contains(gram(Needle.constData() + Needle.size() - 4))))
        return false;
    return m_text.contains(Needle);
}

bool AddressNamedInText(const TAdresse &A, const TLinkText &Text)
{
    QString name;
    if (!A.Titel.isEmpty())
        name += A.Titel + QLatin1Char(' ');
    if (!A.Vorname.isEmpty())
        name += A.Vorname + QLatin1Char(' ');
    name += A.Name;
    const QString place = A.Plz + QLatin1Char(' ') + A.Ort;
    const auto found = [&](const QString &S) { return !S.isEmpty() && (Text.Contains(S) || Text.Contains(SpacedText(S))); };
    return !A.Name.isEmpty() && !A.Strasse.isEmpty() && found(name) && found(place) && found(A.Strasse);
}
