/*
 * Lists the filled fields of an address as rows with a proposed mark, and later overwrites the
 * fields that were finally marked. AnonymRows asks AnonymPreMarked for the proposal; ApplyAnonym
 * works from the resulting field names alone.
 */
#include "anonymise.h"

#include "adr_record.h"

bool AnonymPreMarked(const QString &FieldName)
{
    static const QStringList marked = {
        "Name", "Name2", "Name3", "Vorname", "Anrede", "AnredeKopf", "Strasse", "Info", "eMail", "eMail2", "Handy", "Handy2",
        "Fax", "Fax2", "Zusatz", "Geboren", "Telefon1", "Telefon2", "Internet", "Link", "Anmerkung1", "Anmerkung2", "PicturePath",
        "DocFiles"};
    return marked.contains(FieldName, Qt::CaseInsensitive);
}

QList<TAnonymRow> AnonymRows(const TAdresse *Adr)
{
    QList<TAnonymRow> rows;
    for (const QString &f : AdrFieldNamesText.split(QLatin1Char(';'))) {
        if (f == u"CreateTime" || f == u"LastTime")
            continue;
        const QString v = GetAdrFieldValue(f, Adr);
        if (v.trimmed().isEmpty())
            continue;
        rows.append({f, GetFieldDisplayName(f, false), v, AnonymPreMarked(f)});
    }
    return rows;
}

void ApplyAnonym(TAdresse *Adr, const QStringList &MarkedFields, const QString &Now)
{
    for (const QString &f : MarkedFields)
        SetAdrFieldValue(f, QStringLiteral("XXX"), Adr);
    // The note and the stamp follow the loop, so no entry in MarkedFields can overwrite them; they
    // are set even when that list is empty.
    Adr->DSGVOAnonymisiert = QStringLiteral("Teilweise");
    Adr->LastTime = Now;
}
