#pragma once
// Connects the file session to the network client: closing, saving, "Speichern unter" and the
// file properties of a file held by the Quillmap server talk to the server through F_NetCom.
// The program installs these once at start; tests of the session alone leave them out.

void InstallNetSessionHooks();
void RemoveNetSessionHooks();
