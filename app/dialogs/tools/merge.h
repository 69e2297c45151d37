#pragma once
// Merging two marked addresses: the current address is kept, the other marked one is its
// duplicate; the user takes values over from the duplicate in the window "Adresse abgleichen /
// Dublette bearbeiten...", and OK writes the kept side back. The duplicate stays as it is.
class TAdrList;
class TMyStrList;
class Tfrm_Main;

// The duplicate for the kept record (an AdrList index): the first marked, live, shown record
// other than the kept one, in file order; -1 when there is none.
int FindMergeDuplicate(const TAdrList &List, const TMyStrList &View, int KeptIndex);
void MergeMarkedAdrs();
void InstallMergeCommands(Tfrm_Main *Form);
