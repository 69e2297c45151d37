#pragma once
// The OK step of the address window: decides whether the entry is taken over, asks about an
// incomplete or similar address, refuses invalid e-mail addresses, and leaves the state from
// which the main window's commands store the address (Tag, SaveImmediately, CurrentKatIndex).
#include <QString>

class QObject;

// True unless the trimmed address is not empty and has no "@", has a blank, or has no "." from
// its first "@" on. An empty address is valid.
bool IsValidEmail(const QString &Address);
// The Info text with every character of code 0-8, 11, 12 and 14-31 replaced by a blank.
QString CleanInfoControlChars(const QString &Text);

// The texts of the checks.
inline const QString MissingCategoryText = QStringLiteral("Sie müssen der Adresse eine Kategorie zuweisen!");
inline const QString SimilarAddressText =
    QStringLiteral("Ein ähnlicher Adressat ist bereits erfaßt!") + QStringLiteral("\r\r") + QStringLiteral("Trotzdem aufnehmen?");
inline const QString InvalidEmailText = QStringLiteral("Die eingegebene e-Mail-Adresse ist unzulässig!") + QStringLiteral("\r\r") +
                                 QStringLiteral("Überflüssige Leerzeichen oder fehlendes \"@\"-Zeichen oder fehlender \".\" im Providernamen.");
// "Anschrift ist nicht vollständig erfaßt! ..." for the ", "-joined labels of the empty fields.
QString IncompleteAddressText(const QString &MissingLabels);

// The OK step on frmAdrWork. Sender decides SaveImmediately: the save button bnOKSave gives True,
// everything else False. True when the entry was accepted and the window closed; on a refusal
// the window stays open with the user's entries and keeps its changed state.
bool CheckAndSaveAddress(QObject *Sender);
// The end of the program without anybody to answer: what is typed in the shown address window is
// accepted as "Übernehmen ohne speichern" accepts it (the values go into the record, the file is
// not saved), without the checks and questions of the OK step, so that nothing typed is lost.
// True when the window was open with changes and is now closed accepted; False (nothing done)
// when it is not shown or unchanged.
bool TakeOverTypedAddress();
