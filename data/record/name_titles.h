#pragma once
// The words that stand before a name: the salutation of the address line ("Herr", "Frau",
// "Mr.") and the academic and professional titles ("Dr.", "Prof.", "Dipl.-Ing.", "Mag."). One
// list for every import, so that a vCard's name prefix and a delimited file's title or prefix
// column put the same words into the same fields. The lists are read only: safe on any thread.
#include <QString>
#include <QStringView>

// Whether Word (one word, any case) is a salutation of the address line; a full stop after it
// does not count ("Mr" and "Mr.").
bool IsSalutationWord(QStringView Word);
// Whether Word (one word, any case) is an academic or professional title or a part of one
// ("Dr.", "Prof.", "med." of "Dr. med.", "Mag.", any "Dipl.-" degree).
bool IsTitleWord(QStringView Word);
// Whether Word qualifies the degree before it: where it was taken ("(FH)", "(TU)", "(BA)", "(DH)",
// "(Univ.)") or that it was given for merit ("E.h."). Alone it is no title.
bool IsDegreeQualifier(QStringView Word);
// Whether Value is made only of titles, a degree's qualifier counting with the degree before it
// ("Dipl.-Kffr. (FH)", "Dr.-Ing. E.h.", "Prof. Dr.").
bool IsTitleText(const QString &Value);

// Whether Value is made only of salutation words and titles ("Herr", "Frau Dr.", "Mr.",
// "Prof. Dr.", "Dipl.-Ing.", "Frau Dipl.-Ing. (FH)"), as opposed to a letter's salutation ("Sehr
// geehrter Herr Berg").
bool IsAddressLineSalutation(const QString &Value);
// Value split into its salutation words ("Herr", "Frau", "Mr.") and its titles ("Dr.", "Prof.",
// "Dr.-Ing. E.h."), each in the order written.
void SplitAddressLineSalutation(const QString &Value, QString &Salutation, QString &Title);

// Whether Word (one word, any case) joins a family name that follows it: "van", "von", "de",
// "der", "zu", "ten", "'t", "della", ... A name particle is part of the family name ("van Gogh",
// "von und zu Guttenberg", "de la Cruz"), never a first name, a salutation or a title.
bool IsNameParticle(QStringView Word);
// Moves the name particles that end Words (a name's prefix "Dr. van", further given names "Vincent
// van") to the front of Name, as written: "Gogh" becomes "van Gogh". "und" between two particles
// ("von und zu") goes with them. KeepFirstWord leaves Words its first word (a first name "Van"
// stays one). Nothing moves when Name is empty; where Name begins with those words already, they
// only leave Words.
void MoveNameParticles(QString &Words, QString &Name, bool KeepFirstWord);
