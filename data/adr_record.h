#pragma once
// The address record and the access to its fields by name.
//
// Every reader and writer of address data names a field by text ("Name", "PLZ", "Feld7", ...):
// dialogs, filters, sort keys, exports, printing and the network messages all go through
// GetAdrFieldValue / SetAdrFieldValue. This header also holds the fixed list of field names, the
// bracketed pseudo-fields of filter conditions, the captions of the sixteen extra fields and the
// enumerations that the data layer declares for the rest of the program.
#include "tw_stringlist.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <array>

// ---------------------------------------------------------------- the record
// One address card. A new record has empty texts, integers 0 and flags false. The members are
// declared in the order of the field-name list (record lines and the field-name list use it).
struct TAdresse {
    int Deleted = 0; // 0 live; otherwise the number of the deletion step that removed it
    bool Markiert = false;
    bool InFilter = false;
    int ID = 0;
    QString Name;
    QString Name2;
    QString Name3;
    QString Vorname;
    QString Titel;
    QString Geboren; // "dd.mm.yyyy"
    QString Kategorie; // one or several category names joined by "+"
    QString Zusatz;
    QString Strasse;
    QString Land;
    QString Plz;
    QString Ort;
    QString Staat;
    QString AnredeKopf;
    QString AnredeText; // field name "Anrede"
    QString Anmerkung1;
    QString Anmerkung2;
    QString Feld1, Feld2, Feld3, Feld4, Feld5, Feld6, Feld7, Feld8;
    QString Feld9, Feld10, Feld11, Feld12, Feld13, Feld14, Feld15, Feld16;
    QString Telefon1;
    QString Telefon2;
    QString Handy;
    QString Handy2;
    QString Fax;
    QString Fax2;
    QString eMail;
    QString eMail2;
    QString Internet;
    QString Link;
    QString Stichwort;
    QString Info; // line breaks held as U+0002
    QString CreateTime; // "yyyymmddhhnnss"
    QString LastTime;   // "yyyymmddhhnnss"
    QString NextRemind;
    QString PicturePath; // items separated by U+0002
    QString DocFiles;    // items separated by U+0002
    QString DSGVORelevant;
    QString DSGVOAusschlussgrund;
    QString DSGVOSpeichergrund;
    QString DSGVOAnmerkung;
    QString DSGVOLoeschdatum;
    QString DSGVOAnonymisiert;
    QString Tabelle1;
    QString Tabelle2;
    QString Tabelle3;
};

// ---------------------------------------------------------------- field names
// The 59 field names in record order, ";"-separated (the field-name list of the record line).
inline const QString AdrFieldNamesText = QStringLiteral(
    "Name;Name2;Name3;Vorname;Titel;Geboren;Kategorie;Zusatz;Strasse;Land;PLZ;Ort;Staat;AnredeKopf;"
    "Anrede;Anmerkung1;Anmerkung2;Feld1;Feld2;Feld3;Feld4;Feld5;Feld6;Feld7;Feld8;Feld9;Feld10;Feld11;"
    "Feld12;Feld13;Feld14;Feld15;Feld16;Telefon1;Telefon2;Handy;Handy2;Fax;Fax2;eMail;eMail2;Internet;"
    "Link;Stichwort;Info;CreateTime;LastTime;NextRemind;PicturePath;DocFiles;DSGVORelevant;"
    "DSGVOAusschlussGrund;DSGVOSpeicherGrund;DSGVOAnmerkung;DSGVOLoeschDatum;DSGVOAnonymisiert;"
    "Tabelle1;Tabelle2;Tabelle3");

inline constexpr int AdrFieldCount = 59;

// A pointer to one text member of TAdresse.
using TAdrFieldMember = QString TAdresse::*;

// The text members in record order (index 0 = Name, 58 = Tabelle3).
const std::array<TAdrFieldMember, AdrFieldCount> &AdrFieldMembers();
// The field ids in record order, upper case ("NAME" ... "TABELLE3").
const std::array<QString, AdrFieldCount> &AdrFieldIds();

// The member that a field name reaches (after ASCII upper-casing), or nullptr when the name is not
// accepted. "STRASSE"/"STRAßE" and "ANREDE"/"ANREDETEXT" reach the same member; "ID", the flag
// fields, names with blanks and the empty name are not accepted.
TAdrFieldMember AdrFieldMemberOf(const QString &FieldName);

// The value of the named field; empty for a name that is not accepted. Values are neither trimmed
// nor converted.
QString GetAdrFieldValue(const QString &FieldName, const TAdresse *Adr);
// Stores Value into the named field; nothing for a name that is not accepted.
void SetAdrFieldValue(const QString &FieldName, const QString &Value, TAdresse *Adr);

// The value a filter condition compares: "[Erfaßt]" CreateTime, "[Geändert]" LastTime, "[Bild]"
// PicturePath, "[Dokument]" DocFiles (ASCII letters in any case), else GetAdrFieldValue.
QString GetConditionFieldValue(const TAdresse *Adr, const QString &FieldName);
// The same function under the name the file-session code uses.
inline QString IsSpecialFieldToken(const TAdresse *Adr, const QString &FieldName)
{
    return GetConditionFieldValue(Adr, FieldName);
}

// ---------------------------------------------------------------- captions
// The 59 field ids of the record line, upper case, in record order; filled by InitDataUnit.
// Searched without regard to case. Program-wide: the same for every file.
extern TStringList FieldList;
// The default captions of a new file.
inline const QString DefaultFieldCaptions =
    QStringLiteral("Feld1#Feld2#Feld3#Feld4#Feld5#Feld6#Feld7#Feld8#Feld9#Feld10#Feld11#Feld12#Feld13#"
                   "Feld14#Feld15#Feld16");

// The caption under which a field id is shown: "ERFASST", "GEÄNDERT", "BILDER", "DOKUMENTE" for
// the time stamps and linked files, the file's caption for an extra field (with WithFieldName:
// "FELD1 (Kunde )"), else FieldName unchanged.
QString GetFieldDisplayName(const QString &FieldName, bool WithFieldName);
// The field id for a caption chosen by the user; the reverse of GetFieldDisplayName. A standard
// field name always wins over an extra-field caption that spells the same word.
QString FieldIdFromDisplayName(const QString &Text);
// The number of extra fields offered: 16.
int MaxExtraFields();

// ---------------------------------------------------------------- other types of the data layer
// One file found by the backup listing; a list of them owns these objects.
class TFileInfo : public TObject {
public:
    QString SrcFile;  // file name without folder
    QString SrcPath;  // the folder part of the search mask
    QString SrcTime;  // time of last change as time text
    QString SrcDate;  // date of last change, "dd.mm.yyyy"
    qint64 srcSize = 0;
    QDateTime srcdt;
    QString FileType; // lower-case extension without its dot, at most three characters
};

// The section being read from an address text stream.
enum TDataReadmode { unbekannt, kategorien, Datensatz, Feldnamen, Filterliste, Verwaltung, Tabellen };

enum TAdrpartDef {
    adPostAdresse,
    adAnredeKopf,
    adSortName,
    adTitel,
    adVorname,
    adName,
    adName2,
    adName3,
    adStrasse,
    adPLZ,
    adOrt,
    adLand,
    adStaat
};

// A set of TAdrpartDef, a 16-bit word of bits numbered by ordinal.
class TAdrpart {
public:
    constexpr TAdrpart() = default;
    constexpr TAdrpart(std::initializer_list<TAdrpartDef> parts)
    {
        for (TAdrpartDef p : parts)
            m_bits = quint16(m_bits | (1u << p));
    }
    static constexpr TAdrpart FromWord(quint16 bits)
    {
        TAdrpart r;
        r.m_bits = bits;
        return r;
    }
    constexpr bool Contains(TAdrpartDef p) const { return (m_bits >> p) & 1u; }
    constexpr quint16 Word() const { return m_bits; }

private:
    quint16 m_bits = 0;
};

enum TExportType { csv, vcard };
enum TImportType { impcsv, impvcard };

// The printouts, 0 to 18; their ordinals are stored as plain integers.
enum TPrintType {
    TelefonListeA4,
    TelefonListeA5,
    AnschriftenListeA4,
    AnschriftenListeA5,
    AnschriftenUndTelefonListeA4,
    AnschriftenUndTelefonListeA5,
    KalenderA4Quer3Spalten80x125,
    KalenderA5Hoch2Spalten15x21,
    KalenderA5Hoch1Spalten15x21,
    BirthdayList,
    BirthdayListA5,
    KalenderKurz,
    KalenderLang,
    EttikettenUser,
    AnwenderListe,
    Karteikarte1,
    Karteikarte2,
    Envelope,
    PrintPic
};

enum TPrintUmfang { Eine, Markierte, Alle };
enum TFileOpenMode { SingleMode, MultiMode };
