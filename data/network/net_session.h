#pragma once
// Connects the file session to the network client: closing, saving, "Speichern unter" and the
// file properties of a file held by the Quillmap server talk to the server through F_NetCom.
// The calls that need the client's answer (closing, the properties lock, requests with a reply)
// are TSessionHooks slots; the save request, leaving a file and the end of the program are
// notices of the session the client connects to. The program installs these once at start;
// tests of the session alone leave them out.

void InstallNetSessionHooks();
void RemoveNetSessionHooks();
