#pragma once
// Anonymising an address: which of its fields are offered, which are pre-marked, and the change
// that puts "XXX" into the marked fields and notes the anonymising in the address.
#include <QList>
#include <QString>
#include <QStringList>

struct TAdresse;

struct TAnonymRow {
    QString FieldName; // the field name of the record ("Name", "Feld3", "PicturePath", ...)
    QString Caption;   // as shown: the file's caption for an extra field
    QString Value;     // untrimmed
    bool Marked = false;
};

// Whether the field is marked for anonymising before the user changes anything.
bool AnonymPreMarked(const QString &FieldName);
// One row per field whose value is not blank, in record order, without the time stamps.
QList<TAnonymRow> AnonymRows(const TAdresse *Adr);
// The marked fields become "XXX"; the address is noted as partly anonymised and stamped Now.
void ApplyAnonym(TAdresse *Adr, const QStringList &MarkedFields, const QString &Now);
