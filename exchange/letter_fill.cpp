#include "letter_fill.h"

#include "adr_record.h"
#include "export_target.h"
#include "qlm_error.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <zip.h>

#include <list>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString Dmy(const QDate &D)
{
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

QString WordRun(const QString &Text)
{
    return QStringLiteral("<w:rPr><w:r><w:t>") + Text + QStringLiteral("</w:t></w:r></w:rPr>");
}

QString ZipErrorText(int Code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, Code);
    const QString s = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
}

// libzip's text of a failed system call ends in the system's English text: the program names
// that error in German.
QString ZipFailureText(zip_error_t *E)
{
    if (E && zip_error_system_type(E) == ZIP_ET_SYS && zip_error_code_system(E) != 0)
        return OsErrorText(zip_error_code_system(E));
    return QString::fromUtf8(zip_error_strerror(E));
}

// Forces a written file to the disk; 0 or the system's error number.
int syncFile(const QString &Name)
{
    // by name (helper): syncs the file its caller names
    const int fd = ::open(QFile::encodeName(Name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fdatasync(fd) == 0 ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    return error != 0 || closed ? error : errno;
}

QString Fail(QString &Error, const QString &Template, const QString &Reason)
{
    Error = ExpandMsgPlaceholders(
        QStringLiteral("Aus der Vorlage<cr><cr><tx1><cr><cr>konnte kein neues Dokument erstellt werden:<cr><tx2>"), {Template, Reason});
    return {};
}

} // namespace

QString AddressBlockText(const TAdresse *Adr, int Mode, const QString &Sep, bool OmitCountryCode, bool PrintState)
{
    if (!Adr)
        return {};
    QString r = Adr->Vorname.isEmpty() ? Adr->Name : Adr->Vorname + QLatin1Char(' ') + Adr->Name;
    if (Mode != -1)
        for (const QString &v : {Adr->Name2.value(), Adr->Name3.value()})
            if (!v.isEmpty())
                r += Sep + v;
    if (!Adr->Titel.isEmpty())
        r = Adr->Titel + QLatin1Char(' ') + r;
    if (Mode != -1) {
        if (!Adr->AnredeKopf.isEmpty())
            r = Adr->AnredeKopf + Sep + r;
        if (!Adr->Zusatz.isEmpty())
            r += Sep + Adr->Zusatz;
    }
    if (Mode == 1) {
        r += Sep;
        if (!Adr->Strasse.isEmpty())
            r += Adr->Strasse + Sep;
        if (!Adr->Land.isEmpty() && !OmitCountryCode)
            r += Adr->Land + QLatin1Char('-');
        r += Adr->Plz + QLatin1Char(' ') + Adr->Ort;
        if (PrintState)
            r += Sep + Adr->Staat;
    }
    return r;
}

bool ExtractOdfBookmark(const QString &Text, qsizetype From, qsizetype &Pos, qsizetype &End)
{
    Pos = Text.indexOf(QLatin1String("<text:bookmark"), From);
    if (Pos < 0)
        return false;
    End = Text.indexOf(QLatin1Char('>'), Pos + 27);
    if (End < 0)
        End = Pos + 14;
    End = qMin(End, Text.size() - 1);
    return true;
}

bool ExtractWordBookmark(const QString &Text, qsizetype From, qsizetype &Pos, qsizetype &End)
{
    Pos = Text.indexOf(QLatin1String("<w:bookmarkStart"), From);
    if (Pos < 0)
        return false;
    const qsizetype e = Text.indexOf(QLatin1String("<w:bookmarkEnd"), From);
    End = e < 0 ? -1 : Text.indexOf(QLatin1Char('>'), e + 13);
    // An end before the start (or none) leaves nothing to cut: the filling stops there.
    return End >= Pos;
}

QString XmlEscaped(const QString &S)
{
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        switch (c.unicode()) {
        case '&': r += QStringLiteral("&amp;"); break;
        case '<': r += QStringLiteral("&lt;"); break;
        case '>': r += QStringLiteral("&gt;"); break;
        case '"': r += QStringLiteral("&quot;"); break;
        case '\'': r += QStringLiteral("&apos;"); break;
        default: r += c;
        }
    }
    return r;
}

QString FillLetterText(const QString &Text, bool Word, const TLetterValues &V)
{
    static const QStringList fields = AdrFieldNamesText.split(QLatin1Char(';'));
    const auto wrap = [Word](const QString &T) { return Word ? WordRun(XmlEscaped(T)) : XmlEscaped(T); };
    QString out;
    out.reserve(Text.size() + 1024);
    qsizetype from = 0, pos = 0, end = 0;
    // Inserted values are escaped and hold no bookmark, so the search goes on behind them.
    while (Word ? ExtractWordBookmark(Text, from, pos, end) : ExtractOdfBookmark(Text, from, pos, end)) {
        const QString span = Text.mid(pos, end - pos + 1);
        QString insert; // a later insertion stands before an earlier one
        if (span.contains(QLatin1String("Adr_Alles"))) {
            const QString block = AddressBlockText(V.Adr, 1, QStringLiteral("\n"), V.OmitCountryCode, V.PrintState).trimmed();
            QString lines;
            if (!block.isEmpty())
                for (const QString &l : block.split(QLatin1Char('\n')))
                    lines += Word ? WordRun(XmlEscaped(l)) + QStringLiteral("<w:br/>") : XmlEscaped(l) + QStringLiteral("<text:line-break/>");
            insert = lines + insert;
        }
        if (span.contains(QLatin1String("Betreff")))
            insert = wrap(V.Subject) + insert;
        if (span.contains(QLatin1String("Bezug")))
            insert = wrap(V.Reference) + insert;
        if (span.contains(QLatin1String("Datum")))
            insert = wrap(Dmy(V.Today)) + insert;
        for (const QString &f : fields)
            if (span.contains(f)) {
                insert = wrap(V.Adr ? GetAdrFieldValue(f, V.Adr) : QString()) + insert;
                break;
            }
        out += QStringView(Text).mid(from, pos - from);
        out += insert;
        from = end + 1;
    }
    out += QStringView(Text).mid(from);
    return out;
}

QString LetterTextEntry(bool Word)
{
    return Word ? QStringLiteral("word/document.xml") : QStringLiteral("content.xml");
}

QString LetterFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = GetHomeDir() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/Quillmap/Briefe");
    // by name (private): the letter folder in the user's own cache folder, narrowed to 0700
    QDir().mkpath(folder);
    // by name (private): as above
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString FillLetterTemplate(const QString &TemplatePath, const QString &TargetFolder, const TLetterValues &Values, QString &Error)
{
    Error.clear();
    const bool word = TemplatePath.toLower().contains(QLatin1String(".dotx"));
    int code = 0;
    // by name (helper): reads the letter template its caller names
    zip_t *src = zip_open(QFile::encodeName(TemplatePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!src)
        return Fail(Error, TemplatePath, ZipErrorText(code));
    struct Closer {
        zip_t *z;
        ~Closer() { zip_discard(z); }
    } srcCloser{src};

    const zip_int64_t n = zip_get_num_entries(src, 0);
    const QString textName = LetterTextEntry(word);
    zip_int64_t textIndex = zip_name_locate(src, textName.toUtf8().constData(), 0);
    if (textIndex < 0)
        return Fail(Error, TemplatePath, QStringLiteral("Der Dokumenttext \"") + textName + QStringLiteral("\" fehlt."));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(src, textIndex, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return Fail(Error, TemplatePath, QString::fromUtf8(zip_strerror(src)));
    if (st.size > zip_uint64_t(MaxLetterTextSize))
        return Fail(Error, TemplatePath, QStringLiteral("Der Dokumenttext ist größer als 64 MB."));
    QByteArray raw(qsizetype(st.size), Qt::Uninitialized);
    {
        zip_file_t *f = zip_fopen_index(src, textIndex, 0);
        if (!f)
            return Fail(Error, TemplatePath, QString::fromUtf8(zip_strerror(src)));
        const zip_int64_t got = zip_fread(f, raw.data(), st.size);
        const QString reason = QString::fromUtf8(zip_error_strerror(zip_file_get_error(f)));
        zip_fclose(f);
        if (got != zip_int64_t(st.size))
            return Fail(Error, TemplatePath, reason);
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    QByteArray filled = FillLetterText(QString::fromUtf8(raw), word, Values).toUtf8();
    if (word)
        filled.prepend("\xEF\xBB\xBF");

    // by name (helper): writes the filled letter into the folder its caller names, placed without replacing anything
    //   there
    QDir().mkpath(TargetFolder);
    const QString target = QDir(TargetFolder).filePath(QFileInfo(TemplatePath).fileName());
    const QString work = target + QStringLiteral(".part");
    // by name (helper): as above
    QFile::remove(work);
    // by name (helper): as above
    zip_t *dst = zip_open(QFile::encodeName(work).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!dst)
        return Fail(Error, TemplatePath, ZipErrorText(code));
    bool ok = true;
    QString reason;
    const auto add = [&](zip_int64_t i) {
        const char *name = zip_get_name(src, i, ZIP_FL_ENC_RAW);
        if (!name)
            return false;
        const QByteArray nm(name);
        zip_int64_t at;
        if (nm.endsWith('/')) {
            at = zip_dir_add(dst, name, ZIP_FL_ENC_GUESS);
            return at >= 0;
        }
        zip_source_t *s = i == textIndex ? zip_source_buffer(dst, filled.constData(), zip_uint64_t(filled.size()), 0)
                                         : zip_source_zip(dst, src, zip_uint64_t(i), 0, 0, -1);
        if (!s)
            return false;
        at = zip_file_add(dst, name, s, ZIP_FL_ENC_GUESS);
        if (at < 0) {
            zip_source_free(s);
            return false;
        }
        // OpenDocument readers find the package type only in a first, stored "mimetype".
        return zip_set_file_compression(dst, zip_uint64_t(at), nm == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
    };
    const zip_int64_t mimetype = zip_name_locate(src, "mimetype", ZIP_FL_ENC_RAW);
    if (mimetype >= 0)
        ok = add(mimetype);
    for (zip_int64_t i = 0; ok && i < n; ++i)
        if (i != mimetype)
            ok = add(i);
    if (!ok) {
        reason = ZipFailureText(zip_get_error(dst));
        zip_discard(dst);
        // by name (helper): writes the filled letter into the folder its caller names, placed without replacing
        //   anything there
        QFile::remove(work);
        return Fail(Error, TemplatePath, reason);
    }
    if (zip_close(dst) != 0) {
        reason = ZipFailureText(zip_get_error(dst));
        zip_discard(dst);
        // by name (helper): as above
        QFile::remove(work);
        return Fail(Error, TemplatePath, reason);
    }
    // by name (helper): as above
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    // The letter gets its name only once it is on the disk. An earlier letter of the same template
    // may still be open in the word processor, with what the user wrote into it: it is never
    // replaced, the new one takes the next free name ("Brief-2.ott").
    // by name (helper): syncs the letter written into the folder its caller names
    int error = syncFile(work);
    QString placed;
    for (int n = 1; error == 0 && placed.isEmpty() && n < 10000; ++n) {
        const QString candidate = n == 1 ? target : NumberedFileName(target, n);
        // by name (helper): writes the filled letter into the folder its caller names, placed without replacing
        //   anything there
        if (::link(QFile::encodeName(work).constData(), QFile::encodeName(candidate).constData()) == 0) {
            placed = candidate;
        } else if (errno == EPERM || errno == EOPNOTSUPP) {
            // A file system without hard links: the rename, for a name that is not there.
            // by name (helper): as above
            if (QFileInfo::exists(candidate))
                continue;
            // by name (helper): as above
            if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(candidate).constData()) == 0)
                placed = candidate;
            else
                error = errno;
        } else if (errno != EEXIST) {
            error = errno;
        }
    }
    // by name (helper): as above
    QFile::remove(work);
    if (placed.isEmpty())
        return Fail(Error, TemplatePath, QStringLiteral("Die Kopie konnte nicht angelegt werden: ") + target + QLatin1Char('\n') +
                                             OsErrorText(error != 0 ? error : EEXIST));
    return placed;
}
