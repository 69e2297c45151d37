/*
 * Keeps mail templates in INI files, fills their placeholders and finds the address they are
 * filled from. In memory a template's text has real line feeds; in the file each one is stored as
 * "##", and ReadMailTemplate and WriteMailTemplate convert between the two. FirstMailRecipient
 * reduces the recipient fields to the bare address that MailTemplateAdr compares with the list,
 * and the address found there can be handed to FillMailTemplate. Folders are passed in by the
 * caller, and nothing is kept between calls.
 */
#include "mail_templates.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "tw_inifile.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {
const QString Inhalt = QStringLiteral("Inhalt");

QString Dmy(const QDate &D)
{
    return D.toString(QStringLiteral("dd.MM.yyyy"));
}

QString PathIn(const QString &Folder, const QString &FileName)
{
    return QDir(Folder).filePath(FileName);
}
} // namespace

QList<TMailTemplate> ListMailTemplates(const QString &Folder)
{
    QList<TMailTemplate> r;
    // by name (helper): the mail templates in the folder its caller names
    const QStringList files = QDir(Folder).entryList({QStringLiteral("Mailvorlage*.*")},
                                                     QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &f : files) {
        // by name (helper): as above
        const TIniFile ini(PathIn(Folder, f));
        // Subject and text stay empty in the list; ReadMailTemplate has to be called for the
        // chosen file before they are used.
        r.append({f, ini.ReadString(Inhalt, QStringLiteral("Bezeichnung"), f), {}, {}});
    }
    // Sorted by German rules, so that umlauts stand next to their base letters. The files arrive
    // sorted by file name and the sort is stable, so templates with the same name stay in file
    // name order.
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(r.begin(), r.end(), [&c](const TMailTemplate &a, const TMailTemplate &b) { return c.compare(a.Name, b.Name) < 0; });
    return r;
}

TMailTemplate ReadMailTemplate(const QString &Folder, const QString &FileName)
{
    // by name (helper): reads a mail template in the folder its caller names
    const TIniFile ini(PathIn(Folder, FileName));
    TMailTemplate t;
    t.FileName = FileName;
    // Unlike in the list, a file without this key gives an empty name here, not its file name.
    t.Name = ini.ReadString(Inhalt, QStringLiteral("Bezeichnung"), QString());
    t.Subject = ini.ReadString(Inhalt, QStringLiteral("Betreff"), QString());
    t.Text = ini.ReadString(Inhalt, QStringLiteral("Text"), QString()).replace(QStringLiteral("##"), QStringLiteral("\n"));
    return t;
}

bool WriteMailTemplate(const QString &Folder, const TMailTemplate &Template)
{
    try {
        // by name (helper): writes a mail template in the folder its caller names
        TIniFile ini(PathIn(Folder, Template.FileName));
        ini.WriteString(Inhalt, QStringLiteral("Bezeichnung"), Template.Name);
        ini.WriteString(Inhalt, QStringLiteral("Betreff"), Template.Subject);
        QString text = Template.Text;
        // "\r\n" is reduced first, otherwise a "\r" would remain in front of every "##". The text
        // has to fit on one line, because it is the value of a single INI key.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ini.WriteString(Inhalt, QStringLiteral("Text"), text.replace(QLatin1Char('\n'), QStringLiteral("##")));
        // by name (helper): as above
        ini.UpdateFile();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString NextMailTemplateFileName(const QString &Folder)
{
    // Takes the first gap: with numbers 0 and 2 in use the result is number 1. The file is not
    // created here, so a second call before the template is written proposes the same name.
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("Mailvorlage%1.Txt").arg(n);
        // by name (helper): proposes a free template name in the folder its caller names
        if (!QFileInfo::exists(PathIn(Folder, name)))
            return name;
    }
}

QString FirstMailRecipient(const QString &To, const QString &Cc, const QString &Bcc)
{
    QString first;
    for (const QString *f : {&To, &Cc, &Bcc})
        if (!f->isEmpty()) {
            first = f->section(QLatin1Char(','), 0, 0);
            break;
        }
    const qsizetype lt = first.indexOf(QLatin1Char('<'));
    const qsizetype gt = first.indexOf(QLatin1Char('>'));
    if (lt >= 0 && gt >= 0)
        first = first.mid(lt + 1, gt - lt - 1);
    return first.trimmed();
}

void FillMailTemplate(QString &Text, QString *Subject, const TAdresse *Adr, const QDate &Today)
{
    // Line feeds and dates are filled before the address is checked, so they are filled without an
    // address too.
    Text.replace(QStringLiteral("##"), QStringLiteral("\n"));
    Text.replace(QStringLiteral("<Heute>"), Dmy(Today), Qt::CaseInsensitive);
    Text.replace(QStringLiteral("<Morgen>"), Dmy(Today.addDays(1)), Qt::CaseInsensitive);
    Text.replace(QStringLiteral("<Gestern>"), Dmy(Today.addDays(-1)), Qt::CaseInsensitive);
    if (!Adr)
        return;
    for (const QString &name : AdrFieldNamesText.split(QLatin1Char(';'))) {
        QString v = GetAdrFieldValue(name, Adr);
        const QString lower = name.toLower();
        // A stamp beginning with "20240315" becomes "15.03.2024". Values of fewer than eight
        // characters stay as stored.
        if ((lower == QLatin1String("createtime") || lower == QLatin1String("lasttime")) && v.size() >= 8)
            v = v.mid(6, 2) + QLatin1Char('.') + v.mid(4, 2) + QLatin1Char('.') + v.left(4);
        v.replace(QChar(2), QLatin1Char('\n'));
        v.replace(QChar(3), QLatin1Char(' '));
        const QString placeholder = QLatin1Char('<') + name + QLatin1Char('>');
        Text.replace(placeholder, v, Qt::CaseInsensitive);
        // The excluded fields are found by a part of their name, so any field whose name contains
        // "info" stays out of the subject.
        if (Subject && !lower.contains(QLatin1String("docfiles")) && !lower.contains(QLatin1String("picturepath")) &&
            !lower.contains(QLatin1String("info")))
            Subject->replace(placeholder, v, Qt::CaseInsensitive);
    }
}

const TAdresse *MailTemplateAdr(const TAdresse *Current, const TAdrList &List, const QString &Recipient)
{
    // This comes before Current: without a recipient no address is used even if one is open. The
    // pointer returned still belongs to the caller's list or to the owner of Current.
    if (Recipient.isEmpty())
        return nullptr;
    if (Current)
        return Current;
    // Upper and lower case count in the comparison. With duplicates the first address in list
    // order wins.
    for (const TAdresse *a : List)
        if (a->Deleted == 0 && (a->eMail == Recipient || a->eMail2 == Recipient))
            return a;
    return nullptr;
}
