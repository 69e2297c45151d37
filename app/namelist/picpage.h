#pragma once
// The pictures page "&3 Bilder" of the detail notebook: the picture links (PicturePath) of the
// current address in the list picList, the shown picture in the paint box pbBild, and the commands
// on them (add, remove, delete with the file, rename or move, order, the picture viewer, open,
// open the folder, default folders).
class QEvent;
class QObject;
class Tfrm_Main;

// 1-based number within PicturePath of the picture shown.
int &CurrentPicNr();

void ShowPictureTab();
void FillPictureList();
void ShowPictureList();
void AddPictureLinks(QObject *Sender);
void RemovePictureLink(QObject *Sender);
void DeletePictureFile(QObject *Sender);
void EditPictureLinks(QObject *Sender);
void ChangePictureOrder(QObject *Sender);
void ShowZoomPicture();
void OpenPictureFile();
void OpenPicFolder();
void DefaultPicFolderMenu();
void OpenPicFolderEx(QObject *Sender);
void EditDefaultPicFolders();

// The main window's message hook for the picture viewer: arrow keys go to the open viewer unless
// its zoom or picture list has the focus. True when the key was handed on.
bool RouteZoomArrowKeys(QObject *Target, QEvent *Event);

// Wires the page into the main window (once per window).
void InstallPicPage(Tfrm_Main *Form);
