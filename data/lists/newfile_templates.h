#pragma once
// What a new address file starts with: the nine sets of names for the sixteen extra fields
// offered by the new-file dialog, the default captions, the default selection filters and the
// three per-address table definitions.
#include "tw_stringlist.h"

#include <QString>
#include <QStringList>

// The comma-separated field names of a template (the name matched without regard to case);
// empty for any other name. Position n in the list is extra field n.
QString GetTemplateFields(const QString &TemplateName);
// Clears List and adds the nine template names in their fixed order.
void FillTemplateNames(TStrings &List);
QStringList TemplateNames();
// The names of a template split at every ",", exactly 16 entries (missing ones empty).
QStringList TemplateFieldNames(const QString &TemplateName);

// The extra-field captions of a new file from the new-file dialog: after OK with the template
// fields chosen, the names of each ticked group (fields 1-8, then 9-16), each followed by "#";
// otherwise (Cancel, or no template fields) DefaultFieldCaptions.
QString NewFileFieldCaptions(bool Accepted, bool UseTemplateFields, bool First8, const QStringList &Names1to8,
                             bool Second8, const QStringList &Names9to16);

// The seven selection filters every new file gets, appended to List in their order.
void AddDefaultFilters(TStrings &List);
// TableDefList := the three default table definitions ("Tabelle1" with the columns Feld1..Feld3,
// "Tabelle2", "Tabelle3").
void SetDefaultTableDefs();
