#pragma once
// The printouts of one address per place: label sheets, envelopes, index cards and the picture
// page. All draw in tenths of a millimetre on the page of PageWidthMM x PageHeightMM.
//
// Labels use the page frame (counting pass, PageStart); envelopes, index cards and the picture
// page show one address per page and set the page count themselves.
#include "print_canvas.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

struct TAdresse;

// Label sheet page Nr: Spalten x Zeilen labels of eBreite x eHoehe mm. A format without a
// column or a row places nothing and is refused with "Bitte vervollständigen Sie Ihre Angaben".
void EttikettenPrintPage(TPrintCanvas &Ziel, int Nr, int Spalten, int Zeilen, double eBreite, double eHoehe);
// Text with the first "<Field>" of every field from Name to Info (any case) replaced by the
// address's value.
QString FillPlaceholders(const QString &Text, const TAdresse *Adr);
// The place line of labels: Land + "-" (when the country is printed and set), PLZ, " " + Ort.
QString LabelPlaceLine(const TAdresse *Adr);
// The place lines of labels: in the order of the address's country where it is not "PLZ Ort"
// and the country is printed as a line of its own (CountryPlaceLines), else LabelPlaceLine.
QStringList LabelPlaceLines(const TAdresse *Adr);
// The lines under the place line of labels and envelopes: Staat when PrintState is set and it is
// not empty, then, while the country code is left out of the place line (the postal rules'
// choice), the country line of an address abroad (ForeignCountryLine; a Staat that is that
// country is printed once, as the country line).
QStringList LinesBelowPlace(const TAdresse *Adr, bool PrintState, const QString &Home);
// The place lines of an address whose country writes its place otherwise than "PLZ Ort", with
// the lines under them, as labels and envelopes print them ("Washington, DC 20500", "VEREINIGTE
// STAATEN"); the other printouts take them for such an address. Empty for every other address and
// while the country's code is printed before the postcode (that option keeps the old place line).
QStringList PlaceInCountryOrder(const TAdresse *Adr, bool PrintState, const QString &Home);

void PrintEnvelope(TPrintCanvas &Ziel, int Nr);
// Extra envelope line: the first "<feldN>" (any case) of every extra field replaced.
QString FillExtraFieldTags(const QString &Line, const TAdresse *Adr);
void PrintKarteikarte(TPrintCanvas &Ziel, int Nr);
void PrintPicture(TPrintCanvas &Ziel, int Nr);

// A picture file read as an image only (never opened or started), under the image reader's
// allocation limit; a null image when the file is missing or no readable image.
QImage LoadPrintPicture(const QString &Path);

// The label format is refused: a column or row count that is no whole number of at least 1, or a
// width or height that is no number above 0. The fields are those of a [Labels] line.
bool LabelFormatUsable(const QString &Columns, const QString &Rows, const QString &Width, const QString &Height);
inline const QString IncompleteText = QStringLiteral("Bitte vervollständigen Sie Ihre Angaben");
inline const QString IncompleteTitle = QStringLiteral("Unzureichende Angaben");

// Installs the renderers of this unit for their print kinds.
void RegisterSheetRenderers();
