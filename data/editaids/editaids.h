#pragma once
// The input aids of the address window as rules on plain text: salutations from the first name,
// the salutation choices, e-mail suggestions and the completion of the mail domain, the town for
// a postcode, the phone-field keys, labelled clipboard lines and the insertion of a text, the date
// or the time at the caret. The window (editor/) only moves texts, carets and selections between
// its controls and these functions, so every rule here runs without a window.
#include "adr_lists.h"
#include "adr_record.h"
#include "tw_stringlist.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// ---------------------------------------------------------------- salutations
// "Herrn", "Frau" or empty for the trimmed first name, looked up in Names ("M name" / "W name",
// letter case ignored); a name listed both ways gives "Frau".
QString AnredeFromVornameIn(const TStringList &Names, const QString &Vorname);
// The same with the program's first-name list VornamenList.
QString AnredeFromVorname(const QString &Vorname);

// The salutation head SuggestAnrede puts into the window, or nothing when it leaves the field
// alone: the head of the first record (list order, deleted ones too) whose first name equals the
// trimmed Vorname exactly (even an empty head); with an empty Vorname and a Name containing
// "GmbH", "Firma".
std::optional<QString> SuggestedAnredeKopf(const TAdrList &List, const QString &Vorname, const QString &Name);

// The window's texts the salutation choices are made from.
struct TSalutationInput {
    QString Titel, Kategorie, Vorname, Name, Name2, Name3, Zusatz, AnredeKopf;
    QString Anrede;               // the current salutation text
    QStringList Templates;        // AnredeTextList
};
struct TSalutationChoices {
    QStringList Items;
    int Selected = -1; // the item that becomes the text; -1 when the text stays
};
TSalutationChoices SalutationChoices(const TSalutationInput &In);
// The salutation made from a Zusatz ("z.H. Frau Dr. Eva Meier" gives "Sehr geehrte Frau Dr.
// Meier"), or empty when the Zusatz names nobody. TitlePrefix may be changed by it.
QString SalutationFromZusatz(const QString &Zusatz, QString &TitlePrefix);

// ---------------------------------------------------------------- e-mail
// The sorted suggestions for a first name and a name (local part + "@", and the "info"/"post"
// forms with the name's domain); with Lowercase every item in lower case.
QStringList MailSuggestions(const QString &Vorname, const QString &Name, bool Lowercase);
// The domain of an address in lower case (ASCII letters only), empty without "@".
QString MailDomainOf(const QString &Address);

struct TTextEditState {
    QString Text;
    int Caret = 0;     // characters in front of the caret
    int SelStart = 0;  // the selection (SelLength 0: none)
    int SelLength = 0;
};
// The domain completion while typing: the first domain of Domains (list order) that begins with
// the lower-cased text between the first "@" and the caret replaces everything after the "@";
// the caret stays and the added rest is selected. Nothing when not Armed, no "@", the caret not
// after the "@" or nothing typed there.
std::optional<TTextEditState> CompleteMailDomain(const QString &Text, int Caret, const TStringList &Domains, bool Armed);

// ---------------------------------------------------------------- town from postcode
struct TPostcodeLists {
    const TStringList *D = nullptr, *A = nullptr, *B = nullptr, *CH = nullptr;
};
// The program's postcode lists.
TPostcodeLists ProgramPostcodeLists();
// The towns for a postcode: from the list of the country (D for "D" or any 5-character postcode,
// else A, B, CH), else the town of the first shown address (View, in shown order) with that
// 5-character postcode. The first item is the one to take.
QStringList TownsForPostcode(const QString &Land, const QString &Plz, const TPostcodeLists &Lists, const TMyStrList &View,
                             const TAdrList &Adrs);

// ---------------------------------------------------------------- phone keys
// The four phone and fax fields in this order.
enum TPhoneField { pfTelefon1, pfTelefon2, pfFax, pfFax2, pfNone };
struct TPhoneKeyResult {
    bool Consumed = false;
    TPhoneField Target = pfNone; // the field that gets Value, the focus and the caret at its end
    QString Value;
};
// Ctrl+N (14) and Ctrl+F (6) in a phone or fax field: copies the part of the number in front of
// the caret into the empty second phone or fax field. Texts in TPhoneField order.
TPhoneKeyResult PhoneFieldKey(QChar Key, TPhoneField Focus, const QString (&Texts)[4], int Caret);

// ---------------------------------------------------------------- labelled lines
// The trimmed text after Label (exact letter case) in Line, at most 255 characters; nothing when
// the line does not hold the label.
std::optional<QString> TakeLabelledValue(const QString &Label, const QString &Line);
// The labels of the clipboard text and the fields they fill, in the order they are tried.
struct TLabelTarget {
    const char *Label;
    const char *Control;
};
const QList<TLabelTarget> &ClipboardLabels();

// ---------------------------------------------------------------- insertion at the caret
// Every character with a code of 31 or less becomes a blank.
QString ControlCharsToBlanks(QString Text);
// Text inserted in front of the caret; the caret stays in front of the inserted text.
TTextEditState InsertFieldTextAt(const TTextEditState &State, const QString &Insert);
// The text of the date key (4, Ctrl+D: "dd.mm.yyyy") or the time key (20, Ctrl+T: "hh:mm");
// nothing for any other key.
std::optional<QString> DateTimeKeyText(QChar Key, const QDateTime &Now);
// The date or time key in a combo box (InCombo) or an edit or memo: the text and caret afterwards.
TTextEditState ApplyDateTimeText(const TTextEditState &State, const QString &Insert, bool InCombo);
