// "qlmtool import" and "qlmtool export": the readers, record builder and writers of the import
// and export commands, run with the choices a user gets who presses "Weiter" to the end.
#include "qlmtool_cmds.h"

#include "adr_dataunit.h"
#include "adr_import.h"
#include "adr_session.h"
#include "adr_vcard.h"
#include "delimited_import.h"
#include "exchange_text.h"
#include "export_csv.h"
#include "export_table.h"
#include "export_target.h"
#include "file_commands.h"
#include "adr_save.h"
#include "qlm_error.h"
#include "session_hooks.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

struct TExchangeArgs {
    QString file, target, format, encoding, assign;
    QString fields; // "--fields": the CSV export's columns, field ids separated by commas
    QChar sep = QLatin1Char(';');
    bool sepGiven = false;
    // The export keeps every value by default: line breaks inside (quoted) values, telephone
    // numbers as written. "--linebreaks blank" and "--clean-phones" do what the wizard does.
    bool blankLineBreaks = false;
    bool cleanPhones = false;
    bool valid = true;
};

// Reads "--name value" options after the first argument.
TExchangeArgs parseArgs(const QStringList &Args, const QString &TargetOption)
{
    TExchangeArgs a;
    if (Args.isEmpty()) {
        a.valid = false;
        return a;
    }
    a.file = Args.first();
    for (int i = 1; i < Args.size(); ++i) {
        const QString &o = Args.at(i);
        if (o == QLatin1String("--clean-phones") && TargetOption == QLatin1String("--to")) {
            a.cleanPhones = true;
            continue;
        }
        if (i + 1 >= Args.size()) {
            a.valid = false;
            break;
        }
        const QString v = Args.at(++i);
        if (o == TargetOption)
            a.target = v;
        else if (o == QLatin1String("--format"))
            a.format = v.toLower();
        else if (o == QLatin1String("--encoding"))
            a.encoding = v;
        else if (o == QLatin1String("--assign"))
            a.assign = v;
        else if (o == QLatin1String("--fields") && TargetOption == QLatin1String("--to"))
            a.fields = v;
        else if (o == QLatin1String("--linebreaks") && TargetOption == QLatin1String("--to")) {
            if (v == QLatin1String("blank"))
                a.blankLineBreaks = true;
            else if (v != QLatin1String("keep"))
                a.valid = false;
        }
        else if (o == QLatin1String("--separator")) {
            if (v == QLatin1String("tab") || v == QLatin1String("\t"))
                a.sep = QLatin1Char('\t');
            else if (v == QLatin1String(",") || v == QLatin1String(";"))
                a.sep = v.at(0);
            else
                a.valid = false;
            a.sepGiven = true;
        } else
            a.valid = false;
    }
    a.valid = a.valid && !a.target.isEmpty();
    return a;
}

// The file's bytes did not say their encoding and another read as well: the user learns which
// one was taken and how to take another, as the wizard shows it beside its preview.
QString GuessedEncodingText(const QByteArray &Name)
{
    return QStringLiteral("Die Zeichenkodierung der Datei ist geschätzt: gelesen wurde sie als ") + EncodingCaption(Name) +
           QStringLiteral(". Stimmen Umlaute und andere Sonderzeichen nicht, wählen Sie mit --encoding eine andere, z. B. "
                          "--encoding UTF-8, CP1252, ISO-8859-15, CP1250, ISO-8859-2, CP1254 oder CP1257.");
}

QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The records of a delimited file in ImportAdrList; False with the message in Error. Note
// receives what the user should know of a successful read (the columns not taken).
bool readCsv(const TExchangeArgs &A, QString &Error, QString &Note)
{
    // by name (user-named): the import file named on the tool's command line
    Error = ImportFileProblem(A.file);
    if (!Error.isEmpty())
        return false;
    TDelimitedImportSettings s;
    // by name (user-named): as above
    s.Read.Sep = A.sepGiven ? A.sep : DetectFileSeparator(A.file);
    s.Read.Encoding = A.encoding;
    TDelimitedRecord header;
    QList<TDelimitedRecord> preview;
    TFoundEncoding found;
    // by name (user-named): as above
    if (!ReadDelimitedPreview(A.file, s.Read, 0, header, preview, Error, &found)) {
        if (!Error.startsWith(QLatin1String("Zeile ")) && !Error.startsWith(QLatin1String("Unbekannte")))
            Error = QStringLiteral("Die Datei \"") + A.file + QStringLiteral("\" konnte nicht gelesen werden: ") + Error;
        return false;
    }
    bool emptyLabel = false;
    QStringList items = HeaderItems(header, &emptyLabel);
    if (items.size() < 2) {
        Error = OneColumnText(A.file);
        return false;
    }
    s.SkipFirst = !emptyLabel;
    if (!A.assign.isEmpty()) {
        // by name (user-named): the assignment file named on the tool's command line
        QFile f(A.assign);
        QList<TAssignmentRow> fileRows;
        QStringList lines;
        if (f.open(QIODevice::ReadOnly)) {
            QString text = QString::fromUtf8(f.readAll());
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            text.remove(QLatin1Char('\r'));
            lines = text.split(QLatin1Char('\n'));
        }
        if (!ReadIpfLines(lines, fileRows)) {
            Error = QStringLiteral("Die Datei \"") + A.assign + QStringLiteral("\" ist keine Importzuordnung (.ipf).");
            return false;
        }
        const QStringList ids = ImportFieldIds();
        QStringList assigned(ids.size());
        RestoreAssignment(fileRows, ids, items, assigned);
        for (int r = 0; r < ids.size(); ++r)
            s.Rows << TAssignmentRow(ids.at(r), assigned.at(r));
    } else {
        s.Rows = AutoAssignmentRows(items);
    }
    if (!AssignmentNamesAddress(s.Rows)) {
        Error = NoNameColumnText() + QStringLiteral(" Bitte geben Sie mit --assign eine Importzuordnung (.ipf) an.");
        return false;
    }
    s.Now = nowStamp();
    TValuesWithoutColumn left;
    // by name (user-named): the import file named on the tool's command line
    if (ReadDelimitedAddresses(A.file, s, Session().ImportAdrList, Error, {}, &left) != TImportOutcome::Done)
        return false;
    if (Session().ImportAdrList.isEmpty()) {
        // An address file without addresses is no import: nothing is written.
        Error = NoAddressLinesText(A.file);
        return false;
    }
    QStringList notes{KeptInInfoText(KeptInInfoColumns(s.Rows, left.Filled)), NotTakenText(NotTakenColumns(items, left.Filled)),
                      ValuesWithoutColumnText(left)};
    if (found.Guessed && found.Doubtful)
        notes << GuessedEncodingText(found.Name);
    notes.removeAll(QString());
    Note = notes.join(QLatin1Char('\n'));
    return true;
}

bool readVcf(const TExchangeArgs &A, QString &Error, QString &Note)
{
    // by name (user-named): as above
    QFile f(A.file);
    errno = 0;
    if (!f.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("Die Datei \"") + A.file + QStringLiteral("\" konnte nicht gelesen werden: ") + OsErrorText(errno != 0 ? errno : EIO);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (!HasVCard(bytes)) {
        Error = QStringLiteral("In der Datei \"") + A.file + QStringLiteral("\" wurde keine vCard gefunden.");
        return false;
    }
    qint64 empty = 0;
    VCardFileToAdrs(bytes, QString(), nowStamp(), Session().ImportAdrList, {}, &empty);
    if (Session().ImportAdrList.isEmpty()) {
        // Only empty cards: no import, as a delimited file with no address line.
        Error = NoAddressInVCardsText(A.file);
        return false;
    }
    Note = EmptyVCardsText(empty);
    return true;
}

QString formatOf(const QString &Format, const QString &FileName)
{
    if (!Format.isEmpty())
        return Format;
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext == QLatin1String("vcf") || ext == QLatin1String("vcard"))
        return QStringLiteral("vcf");
    return ext == QLatin1String("htm") ? QStringLiteral("html") : ext;
}

} // namespace

int QlmToolImport(const QStringList &Args, TQlmToolFiles &Files, QTextStream &Out, QString &Error)
{
    const TExchangeArgs a = parseArgs(Args, QStringLiteral("--into"));
    if (!a.valid)
        return 2;
    QString format = formatOf(a.format, a.file);
    if (format != QLatin1String("vcf") && format != QLatin1String("csv") && !a.format.isEmpty())
        return 2;
    // A named pipe or a device is not read at all: it could hold the tool for ever.
    // by name (user-named): the import file named on the tool's command line
    Error = NoRegularImportFileText(a.file);
    if (!Error.isEmpty())
        return 1;
    // vCards are read as such under any name (".txt", ".csv", none).
    // by name (user-named): as above
    if (a.format.isEmpty() && format != QLatin1String("vcf") && FileHoldsVCards(a.file))
        format = QStringLiteral("vcf");
    // by name (user-named): as above
    if (!QFileInfo(a.file).isFile()) {
        Error = QStringLiteral("Datei ") + a.file + QStringLiteral(" nicht gefunden!");
        return 1;
    }
    // by name (user-named): the address file named on the tool's command line
    const bool existing = QFileInfo::exists(a.target);
    QString loaded;
    if (existing && !Files.Load(a.target, loaded)) {
        Error = QStringLiteral("Die Adressdatei \"") + a.target + QStringLiteral("\" konnte nicht geladen werden.");
        return 1;
    }
    if (!existing)
        Files.New();
    ClearImportAdrList();
    QString note;
    const bool read = format == QLatin1String("vcf") ? readVcf(a, Error, note) : readCsv(a, Error, note);
    if (!read) {
        ClearImportAdrList();
        return 1;
    }
    const int count = int(Session().ImportAdrList.size());
    if (!InsertImportedAdr()) {
        Error = QStringLiteral("Die Adressen konnten nicht übernommen werden.");
        ClearImportAdrList();
        return 1;
    }
    ClearImportAdrList();
    if (!Files.Save(a.target, existing)) {
        Error = QStringLiteral("Die Adressdatei \"") + a.target + QStringLiteral("\" konnte nicht gespeichert werden.");
        return 1;
    }
    Out << AdrCountText(count) << " importiert: " << QFileInfo(a.target).absoluteFilePath() << "\n";
    if (!note.isEmpty())
        Out << note << "\n";
    return 0;
}

int QlmToolExport(const QStringList &Args, TQlmToolFiles &Files, QTextStream &Out, QString &Error)
{
    const TExchangeArgs a = parseArgs(Args, QStringLiteral("--to"));
    if (!a.valid)
        return 2;
    const QString format = formatOf(a.format, a.target);
    static const QStringList formats = {QStringLiteral("csv"), QStringLiteral("vcf"), QStringLiteral("html"), QStringLiteral("rtf"),
                                        QStringLiteral("doc"), QStringLiteral("xls"), QStringLiteral("xml")};
    if (!formats.contains(format))
        return 2;
    QString loaded;
    if (!Files.Load(a.file, loaded)) {
        Error = QStringLiteral("Die Adressdatei \"") + a.file + QStringLiteral("\" konnte nicht geladen werden.");
        return 1;
    }
    // No export takes the place of the file it comes from, of an address file or of one another
    // program holds; any other file is replaced, as a command line asks for.
    // by name (user-named): the export file named on the tool's command line
    if (const TExportTarget kind = ExportTargetOf(a.target); kind != TExportTarget::Free && kind != TExportTarget::Existing) {
        Error = ExportTargetRefusalText(QFileInfo(a.target).absoluteFilePath(), kind);
        return 1;
    }
    const QStringList fields = ImportFieldIds();
    if (!a.fields.isEmpty() && format != QLatin1String("csv"))
        return 2;
    // A chosen list of fields, in the order given, each column named by its field id (as the
    // export wizard's "Individuell" writes them).
    QList<TExportRow> chosen;
    for (const QString &f : a.fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int at = AdrFieldIndexOf(f.trimmed());
        if (at == NoAdrField) {
            Error = QStringLiteral("Unbekanntes Feld \"") + f.trimmed() + QStringLiteral("\" in --fields. Die Felder heißen: ") +
                    fields.join(QStringLiteral(", ")) + QLatin1Char('.');
            return 1;
        }
        chosen << TExportRow{fields.at(at), true, fields.at(at)};
    }
    QByteArray bytes;
    // Set for a format written into the file in parts instead of as one block of bytes.
    std::function<bool(QIODevice &)> write;
    int count = 0;
    if (format == QLatin1String("csv")) {
        TCsvExportOptions o;
        o.Sep = a.sep;
        o.LineBreak = a.blankLineBreaks ? QStringLiteral(" ") : QStringLiteral("\n");
        o.RemoveInvalidChars = a.cleanPhones;
        o.Rows = chosen.isEmpty() ? ExportModeRows(QStringLiteral("Datenbankexport (=alle Felder)")) : chosen;
        bytes = CsvExportBytes(o, ShownAdrs(), &count);
    } else if (format == QLatin1String("vcf")) {
        const QList<const TAdresse *> adrs = ShownAdrs();
        count = int(adrs.size());
        write = [adrs](QIODevice &Out) { return WriteVCardExport(Out, adrs); };
    } else if (format == QLatin1String("xml")) {
        const QList<const TAdresse *> adrs = ShownAdrs();
        count = int(adrs.size());
        bytes = PhoneBookXmlBytes(adrs);
    } else {
        const QList<const TAdresse *> adrs = ShownAdrsInRowOrder();
        count = int(adrs.size());
        if (format == QLatin1String("html"))
            write = [adrs, fields](QIODevice &Out) { return WriteHtmlTable(Out, adrs, fields, true); };
        else if (format == QLatin1String("xls")) {
            bytes = XlsTableBytes(adrs, fields, true);
            if (bytes.isEmpty()) {
                Error = XlsTooManyRowsText(count + 1);
                return 1;
            }
        } else
            bytes = RtfTableBytes(adrs, fields, true);
    }
    QString reason;
    // by name (user-named): the export file named on the tool's command line
    if (!(write ? WriteFileSafelyWith(a.target, write, reason) : WriteFileSafely(a.target, bytes, reason))) {
        Error = QStringLiteral("Die Datei \"") + a.target + QStringLiteral("\" konnte nicht geschrieben werden: ") + reason;
        return 1;
    }
    Out << AdrCountText(count) << " exportiert: " << QFileInfo(a.target).absoluteFilePath() << "\n";
    // Written, but not confirmed by the system: a remark of a command that succeeded.
    Error = reason;
    return 0;
}
