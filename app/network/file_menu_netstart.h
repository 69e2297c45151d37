#pragma once
// The start file fetched from the Quillmap server: the open-from-server dialog (shown, counting
// down, or hidden), the server's file list, the fetch and the network state of the main window.
#include "startfile.h"

// Runs the network start for the request of the start-file choice.
void NetworkStartFile(const TNetStartRequest &Request);

// The message when the start file is not in the server's list.
QString NetStartFileMissingText(const QString &FileName);
// The message when the fetch failed.
inline const QString NetStartFetchFailedText =
    QStringLiteral("Datei existiert nicht (mehr) auf Server oder es besteht kein Zugriff!\r\n\r\nMöglicherweise war auch "
                   "die Eingabe eines Passworts erforderlich!\r\n\r\nBitte wenden Sie sich an Ihren Netzwerkadministrator "
                   "für weiter Unterstützung.");
