#pragma once
// File-wide commands on linked files: the check for links whose file is missing, the change of
// link targets and the automatic document assignment.
class QObject;
class Tfrm_Main;

void FindBrokenLinks(QObject *Sender);
void ShowChangeLinks();
void InstallLinkCheck(Tfrm_Main *Form);
