/*
 * Supplies the starting content of a new address file from constant tables and literals. A
 * template name is looked up in one table, its comma-separated text is split into sixteen names,
 * and the names chosen in the dialog are joined into a caption string with "#" after each. The
 * default filters go into a list the caller passes, while the table definitions are written
 * straight into the current session.
 */
#include "newfile_templates.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "adr_session.h"
#include "tw_tools.h"

namespace {

// Both pointers refer to zero-terminated UTF-16 literals, which fromUtf16 reads up to the zero.
// Fields is split at every comma, so a field name must not contain one; "/" and brackets are fine.
struct TTemplate {
    const char16_t *Name;
    const char16_t *Fields;
};

// The templates of the new-file dialog, in the order the dialog lists them.
const TTemplate Templates[] = {
    {u"Privatkontakte", u"Facebook,Instagram,LinkedIn/Xing,Twitter,Skype/Teams,Hobby,Hochzeitstag,Beziehungsstatus"},
    {u"Kundenverwaltung",
     u"Kundennummer,Branche,Status,Ansprechpartner,Abteilung,Kundengruppe,Externe Referenz,Eintrittsdatum,"
     u"Vertragsnummer,Zahlungsart,Letzter Kontakt,Nächster Termin,Umsatz (Vorjahr),Bewertung,Mahnstufe,Kundentyp"},
    {u"Vereinsverwaltung",
     u"Mitgliedsnummer,Vereinsfunktion,Gruppe / Abteilung,Eintrittsdatum,Austrittsdatum,Mitgliedsstatus,"
     u"Ansprechpartner,Beitragstyp,Ehrenamt,Ausbildung/Kurs,Letzter Beitrag,Befreiungsgrund,Spendenstatus,"
     u"Mitgliedsausweis-Nr.,Vereinsrolle intern,Notfallkontakt"},
    {u"Personalverwaltung",
     u"Personalnummer,Abteilung,Position,Eintrittsdatum,Vertragsart,Status,Vorgesetzter,Arbeitsort,"
     u"Beschäftigungsgrad,Qualifikation,Gehaltsgruppe,Weiterbildung,Arbeitszeitmodell,Betriebszugehörigkeit,"
     u"Urlaubstage aktuell,Letztes Mitarbeitergespräch"},
    {u"Architekten",
     u"Kundennummer,Projektname,Bauort,Leistungsphase,Bauherr,Status,Abgabedatum,Budget,Planer,Tragwerksplaner,"
     u"Bauleitung,Gewerke,Kostenberechnung,Baubeginn,Bauende,Bemerkung"},
    {u"Handwerker",
     u"Kundennummer,Gewerk,Auftragstyp,Status,Kundentermin,Rechnungsnummer,Materialliste,Ansprechpartner,Ort,PLZ,"
     u"Einsatzdatum,Monteur,Abnahme durch,Kosten,Garantiefrist,Bemerkung"},
    {u"Öffentliche Verwaltung",
     u"Vorgangsnummer,Bürgernummer,Anliegen,Abteilung,Zuständiger,Status,Beantragt am,Genehmigt am,Bearbeiter,"
     u"Fälligkeit,Verlängerung,Maßnahme,Kostenstelle,Vorgangsart,Bemerkung,Archivnummer"},
    {u"Dienstleister",
     u"Kundennummer,Projektname,Status,Ansprechpartner,Budget,Vertrag bis,Letzter Kontakt,Nächster Termin,Branche,"
     u"Leistungsart,Kampagnenname,Agenturstatus,Abrechnungsart,Deadline,Zahlungseingang,Bemerkung"},
    {u"Bildungsbereich-Kurse",
     u"Teilnehmernummer,Kursname,Kursnummer,Status,Startdatum,Enddatum,Dozent,Raum,Kosten,Kategorie,Kursart,"
     u"Ermäßigung,Prüfungstermin,Zertifikat ausgestellt,Kontaktaufnahme,Bemerkung"},
};

} // namespace

QString GetTemplateFields(const QString &TemplateName)
{
    // Both sides are lowered, so letter case does not matter, but blanks do: a name with a
    // trailing space finds nothing.
    const QString wanted = TemplateName.toLower();
    for (const TTemplate &t : Templates)
        if (QString::fromUtf16(t.Name).toLower() == wanted)
            return QString::fromUtf16(t.Fields);
    return QString();
}

QStringList TemplateNames()
{
    QStringList names;
    for (const TTemplate &t : Templates)
        names << QString::fromUtf16(t.Name);
    return names;
}

void FillTemplateNames(TStrings &List)
{
    // Whatever the list held before is dropped, so the dialog can fill it repeatedly without
    // doubling the names.
    List.Clear();
    for (const QString &n : TemplateNames())
        List.Add(n);
}

QStringList TemplateFieldNames(const QString &TemplateName)
{
    const QString fields = GetTemplateFields(TemplateName);
    QStringList names = fields.isEmpty() ? QStringList() : fields.split(QLatin1Char(','));
    // Callers can index 0 to 15 without checking. "Privatkontakte" has eight names and gets eight
    // empty ones added; an unknown template gives sixteen empty ones.
    while (names.size() < 16)
        names << QString();
    return names.mid(0, 16);
}

QString NewFileFieldCaptions(bool Accepted, bool UseTemplateFields, bool First8, const QStringList &Names1to8,
                             bool Second8, const QStringList &Names9to16)
{
    // The defaults apply only on Cancel or without template fields. With both flags set and
    // neither group ticked, the result is an empty string instead.
    if (!Accepted || !UseTemplateFields)
        return DefaultFieldCaptions;
    QString captions;
    // Adds exactly eight "#" per group, whatever the list's length: missing names leave a bare "#"
    // so later captions keep their position, and names past the eighth are ignored. The list "A",
    // "B" gives "A#B#" followed by six more "#".
    auto append = [&captions](const QStringList &Names) {
        for (int i = 0; i < 8; ++i)
            captions += (i < Names.size() ? Names[i] : QString()) + QLatin1Char('#');
    };
    if (First8)
        append(Names1to8);
    if (Second8)
        append(Names9to16);
    return captions;
}

void AddDefaultFilters(TStrings &List)
{
    // Each text is the filter's title, then field, operator and value separated by "|", with AND
    // or OR before a second condition. Words such as <Heute> are stored as they stand, not
    // replaced by a date here. The list is not cleared first, so existing filters stay.
    for (const char16_t *f : {
             u"Adressen ohne Anrede|AnredeKopf|=||",
             u"Alle diese Woche erfassten Adressen|[Erfaßt]|>=|<Wochenanfang>|AND|[Erfaßt]|<=|<Wochenende>|",
             u"Alle diese Woche geänderten Adressen|[Geändert]|>=|<Wochenanfang>|AND|[Geändert]|<=|<Wochenende>|",
             u"Heute bearbeitete Adressen|[Erfaßt]|=|<Heute>|OR|[Geändert]|=|<Heute>|",
             u"Heute neu efasste Adressen|[Erfaßt]|=|<Heute>|",
             u"Adressaten mit Fax|Fax|<>||",
             u"Adressaten mit e-Mail|eMail|<>||",
         })
        List.Add(QString::fromUtf16(f));
}

void SetDefaultTableDefs()
{
    // Definitions already in the session are discarded first, so the result is the three defaults
    // alone.
    Session().TableDefList.Clear();
    // The table name is set off by SepFields, its columns from one another by SepItems; the other
    // two tables consist of a name without columns.
    Session().TableDefList.Add(QStringLiteral("Tabelle1") + SepFields + QStringLiteral("Feld1") + SepItems + QStringLiteral("Feld2") +
                     SepItems + QStringLiteral("Feld3"));
    Session().TableDefList.Add(QStringLiteral("Tabelle2"));
    Session().TableDefList.Add(QStringLiteral("Tabelle3"));
}
