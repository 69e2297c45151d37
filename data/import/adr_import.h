#pragma once
// Taking imported records into the open file (delimited-text and vCard imports alike).
#include "adr_record.h"

#include <QString>
#include <functional>

// Every character below code 32 becomes a blank, in place.
void ControlCharsToBlanks(QString &Text);

// Takes the records of ImportAdrList into AdrList and ViewList (sort keys made in one pass, the
// shown list sorted once). Single-user mode: each gets HighestAdrID + 1. Network mode: the server
// must allow the insert (its reply is shown otherwise and nothing is taken); each record gets
// a number from the server and is appended only after the server answered "OK" to its
// "InsertAdr"; any other answer shows the send error and stops (the records not taken stay in
// ImportAdrList). Afterwards the session announces ImportedAdrsShown when at least one record was
// taken (the window side: the name list follows the shown list, the first row is shown, the
// marked count is updated and only the marked addresses are listed).
// True when every record was taken.
bool InsertImportedAdr();

// Frees the records of ImportAdrList and empties it.
void ClearImportAdrList();
