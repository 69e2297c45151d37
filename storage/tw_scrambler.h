#pragma once
// The keyed line scrambler of the network protocol. A line is reversed (surrogate pairs kept
// whole and in order) and every code unit from 32 to 254 is moved one code up or down, the
// direction chosen by the parity of a key character that cycles along the line. It only keeps
// the protocol text from being read at a glance; it is not a cipher. The server program applies
// the same rules, so every detail here is part of the wire format.
//
// The routines keep no state and allocate only their result; they are also called on the
// network listener's worker thread.
#include <QString>

// Default of the handshake key (the fixed seven-letter key that the program and the server
// program share for the handshake and the connection tests). The network client reads the key
// from its settings with this default; the scrambler itself takes every key as an argument.
inline constexpr char DefaultHandshakeKey[] = "Kranich";

// The scrambled line, as long as Text. An empty key leaves the text unchanged. A line without
// line breaks gives a line without line breaks.
QString ScrambleText(const QString &Text, const QString &Key);
// The restored line; UnscrambleText(ScrambleText(t, k), k) == t for every well-formed t without
// the code units U+001F and U+00FF.
QString UnscrambleText(const QString &Text, const QString &Key);
// Undoes a shift of each code unit by its position (1-based) and cuts out the payload: when the
// decoded text holds an "X", the text in front of it is the decimal count and the payload is that
// many code units from position 5 on; without an "X" the decoded text is the result. A count
// that is not an integer raises EConvertError (as StrToInt).
QString DecodeShiftedText(const QString &S);
