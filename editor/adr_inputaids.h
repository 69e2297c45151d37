#pragma once
// The input aids of the address window on its controls: the rules of data/editaids/editaids.h applied to
// the window's combo boxes, edits and the Info memo, the keys Ctrl+D, T, N, F and I, and the
// commands of the button bar that insert into the last focused field (dialling code, web address,
// date and time).
#include <QChar>
#include <qnamespace.h>
#include <QString>

class QComboBox;
class QWidget;
class TfrmAdrWork;


// The character code a control key stands for (Ctrl+D 4, Ctrl+T 20, Ctrl+N 14, Ctrl+F 6,
// Ctrl+I 9), or a null character.
QChar ControlKeyChar(int Key, bool Ctrl);

// ---- aids on the window
void SuggestAnrede(TfrmAdrWork *Window, const QString &Vorname);
// The popup item "Anrede / Geschlecht anhand von Vornamen ermitteln" of cboAnredeKopf.
void AnredeFromVornameCommand(TfrmAdrWork *Window);
void FillSalutations(TfrmAdrWork *Window);
void FillMailSuggestions(TfrmAdrWork *Window);
// The domain completion of an e-mail combo box after a change of its text.
void CompleteEmailDomain(QComboBox *Combo);
void FillTownFromPostcode(TfrmAdrWork *Window);
// The phone-field keys; True when the key is consumed.
bool AdrPhoneKeyPress(TfrmAdrWork *Window, QWidget *Focus, QChar Key);
// Ctrl+I: labelled lines of the clipboard into the fields.
void AdrFromClipboard(TfrmAdrWork *Window);

// ---- insertion at the caret of an edit, a combo box, the memo or a table cell
void InsertFieldText(QWidget *Control, const QString &Text);
// Ctrl+D / Ctrl+T; True (and the key consumed) when Key is one of them and Control takes text.
bool InsertDateTimeKey(QWidget *Control, QChar Key);

// ---- hooks of the window (called by TfrmAdrWork)
void InputAidsFieldEnter(TfrmAdrWork *Window, QWidget *Field);
void InputAidsFieldExit(TfrmAdrWork *Window, QWidget *Field);
// A key pressed in Field (the focused field control or the memo); True when consumed.
bool InputAidsKey(TfrmAdrWork *Window, QWidget *Field, int Key, Qt::KeyboardModifiers Mods);
// Once per window: context menus and the settings of the aids' controls.
void InputAidsSetup(TfrmAdrWork *Window);

// Registers the window commands of the input aids (dialling code, web address, fax and phone
// keys, date and time). Runs at program start; tests run it themselves.
void InstallInputAidCommands();
