#pragma once
// Deferred actions carried out by the main window's one-second timer. The birthday reminder
// leaves an action in the session (Session().PendingAction); the next tick runs it once for the
// address with Session().PendingAdrID.
//
// Action texts: one containing "T1:", "T2:", "H1:" or "H2:" dials the number after the colon;
// one containing "E1:" or "E2:" writes an e-mail to the address after the colon; the text
// "Brief schreiben" starts a letter.
#include "adr_session.h"
