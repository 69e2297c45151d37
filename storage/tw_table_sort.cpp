// The visible order of a table: sort keys, sorting by up to three fields, the find test, and the
// reminder and deletion lists.
#include "tw_table.h"
#include "tw_table_internal.h"

#include "tw_collate.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

using namespace twtable;

namespace {

// Sort kind of a field: 1 integer, 2 float, 0 text (dates included: their keys sort as text).
int sortKindOf(const TCSVFieldDef2 *f)
{
    if (f->Typ == ftInteger)
        return 1;
    if (f->Typ == ftFloat)
        return 2;
    return 0;
}

bool isLinkField(const TCSVFieldDef2 *f)
{
    return f->VorgabenTyp == VorgabenTypLink && !f->Vorgaben.isEmpty();
}

// Sorts entries by parts and fills the visible order. Source[e][p] is the text that part p of
// entry e is compared by: the key part for text parts, the number's text for numeric parts.
// Text parts compare with the program's collation, numeric parts as numbers (0 when not a number).
void sortAndFill(TStringList &SortList, const QStringList &Keys, const std::vector<int> &Rows,
                 const std::vector<QStringList> &Source, const std::vector<int> &Kinds)
{
    const size_t n = Rows.size();
    const size_t parts = Kinds.size();
    // Text parts: one collation key per distinct text (towns, names and dates repeat a lot), each
    // entry holding the index of its key.
    // A key is made only when a comparison first needs it: with a first field that decides almost
    // every comparison, the later fields cost next to nothing.
    std::vector<std::vector<QString>> texts(parts);
    // Optional, because QCollatorSortKey cannot be default-constructed and a slot may stay unused.
    std::vector<std::vector<std::optional<QCollatorSortKey>>> textKeys(parts);
    std::vector<std::vector<int>> textIndex(parts);
    std::vector<std::vector<long double>> numbers(parts);
    for (size_t p = 0; p < parts; ++p) {
        if (Kinds[p] == 0) {
            // Maps each text to its slot: "Bonn", "Ulm", "Bonn" give two texts and the indexes 0,
            // 1, 0.
            QHash<QString, int> seen;
            textIndex[p].resize(n);
            for (size_t e = 0; e < n; ++e) {
                // value() yields an empty text for an entry with fewer parts than there are sort
                // fields.
                const QString text = Source[e].value(qsizetype(p));
                auto it = seen.constFind(text);
                if (it == seen.constEnd()) {
                    it = seen.insert(text, int(texts[p].size()));
                    texts[p].push_back(text);
                }
                textIndex[p][e] = it.value();
            }
            // Sized once here and not again, because keyOf hands out references into it and a
            // comparison holds two of them at a time.
            textKeys[p].resize(texts[p].size());
        } else {
            numbers[p].resize(n);
            for (size_t e = 0; e < n; ++e) {
                const QString s = Source[e].value(qsizetype(p)).trimmed();
                long double v = 0;
                if (Kinds[p] == 1) {
                    bool ok = false;
                    const qint64 i = s.toLongLong(&ok);
                    v = ok ? (long double)i : 0.0L;
                } else {
                    double d = 0;
                    v = TryTextToFloat(s, d) ? d : 0.0;
                }
                numbers[p][e] = v;
            }
        }
    }
    auto keyOf = [&](size_t p, int i) -> const QCollatorSortKey & {
        std::optional<QCollatorSortKey> &k = textKeys[p][size_t(i)];
        if (!k)
            k.emplace(QLMSortKey(texts[p][size_t(i)]));
        return *k;
    };
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    // A later part is asked only when the earlier ones are equal. Entries equal in every part keep
    // the order they came in, which needs both the stable sort and the false at the end.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t p = 0; p < parts; ++p) {
            if (Kinds[p] == 0) {
                const int ia = textIndex[p][a];
                const int ib = textIndex[p][b];
                if (ia == ib)
                    continue;
                const int c = keyOf(p, ia).compare(keyOf(p, ib));
                if (c != 0)
                    return c < 0;
            } else {
                const long double x = numbers[p][a];
                const long double y = numbers[p][b];
                // A NaN would break the ordering, but it cannot get here: TryTextToFloat refuses
                // what is not finite.
                if (x != y)
                    return x < y;
            }
        }
        return false;
    });
    // The order is already decided, so the list's own sorting is switched off before the entries
    // are added. Clearing is possible because FilterSortedList has copied keys and rows out of
    // this same list first.
    SortList.Clear();
    SortList.SetSorted(false);
    for (size_t e : order)
        SortList.AddObject(Keys[qsizetype(e)], new TIObject(Rows[e]));
}

// The line with GUID head, field numbers and separators blanked, so that only values are searched.
QString blankedLine(const QString &Line, QChar SepFields, QChar SepCont)
{
    // Characters are blanked and not removed, which keeps neighbouring values apart; removal would
    // join them into words that are not there. With ";" as SepFields and "=" as SepCont,
    // ";12=Bonn" becomes four blanks and "Bonn".
    QString s = Line;
    const qsizetype close = s.indexOf(QLatin1Char('}'));
    if (s.contains(QLatin1Char('{')) && close >= 0) {
        for (qsizetype i = 0; i <= close; ++i)
            s[i] = QLatin1Char(' ');
        for (qsizetype i = close + 1; i < s.size(); ++i)
            if (s[i] == QLatin1Char('}'))
                s[i] = QLatin1Char(' ');
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == SepFields) {
            const qsizetype j = s.indexOf(SepCont, i + 1);
            if (j < 0)
                break;
            for (qsizetype k = i; k <= j; ++k)
                s[k] = QLatin1Char(' ');
            i = j;
        }
    }
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] == SepCont)
            s[i] = QLatin1Char(' ');
    return s;
}

// The plain search is case-sensitive, so Word and Text must both come in lower-cased. An empty
// word never occurs.
bool occurs(const QString &Word, const QString &Text, bool WholeWord)
{
    if (Word.isEmpty())
        return false;
    return WholeWord ? PosWholeWordCI(Word, Text) > 0 : Text.contains(Word);
}

// "d.m.yyyy" read directly when the program's format is day, month, four-digit year: the common
// case of every date field, read without the general conversion (which looks up the current year).
bool readPlainDate(const QString &S, QDate &D)
{
    // True means that the text was read here, not that it is a date: callers must still ask
    // D.isValid(). False sends them to the general conversion, as for "1.2.24" with its two-digit
    // year.
    const TFormatSettings &fmt = ProgramFormats();
    if (fmt.DateSeparator != QLatin1Char('.') || fmt.ShortDateFormat.compare(QLatin1String("dd.mm.yyyy"), Qt::CaseInsensitive) != 0)
        return false;
    int part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (QChar c : S) {
        if (c == QLatin1Char('.')) {
            if (++k > 2)
                return false;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            part[k] = part[k] * 10 + (c.unicode() - u'0');
            if (++digits[k] > 4)
                return false;
        } else {
            return false;
        }
    }
    if (k != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return false;
    D = QDate(part[2], part[1], part[0]);
    return true; // an impossible date gives an invalid QDate: no date, as the general reading says
}

} // namespace

// Integers are filled with zeros to 20 characters ("42" gets 18 of them). Dates become year,
// month, day, hour and minute: with ":" as time separator "24.12.2023 9:05" gives "202312240905".
// A date that cannot be read is returned unchanged.
QString TCSVTableList::GetSortKey(const QString &Value, int Typ)
{
    if (Typ == ftInteger)
        return Value.size() >= 20 ? Value : QString(20 - Value.size(), QLatin1Char('0')) + Value;
    if (Typ == ftDate) {
        if (Value.isEmpty())
            return QString();
        const QString v = Value.left(16);
        const qsizetype blank = v.indexOf(QLatin1Char(' '));
        const QString datePart = blank < 0 ? v : v.left(blank);
        const QString timePart = blank < 0 ? QString() : v.mid(blank + 1).trimmed();
        QDate d;
        // Where readPlainDate has handled the text, its validity decides; only otherwise is the
        // general conversion tried. "31.2.2024" is therefore turned down without a second attempt.
        if (readPlainDate(datePart, d) ? !d.isValid() : !TryStrToDate(datePart, ProgramFormats(), d))
            return Value;
        int hh = 0, nn = 0;
        if (!timePart.isEmpty()) {
            const QStringList t = timePart.split(ProgramFormats().TimeSeparator);
            // The hour has to be readable, the minute may be missing: "9" stands for 09:00.
            bool okH = false, okN = true;
            hh = t.value(0).toInt(&okH);
            if (t.size() > 1)
                nn = t.value(1).toInt(&okN);
            if (!okH || !okN || t.size() > 2 || hh < 0 || hh > 23 || nn < 0 || nn > 59)
                return Value;
        }
        return QStringLiteral("%1%2%3%4%5")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'))
            .arg(hh, 2, 10, QLatin1Char('0'))
            .arg(nn, 2, 10, QLatin1Char('0'));
    }
    return Value;
}

// Made once per pass over the records, so that FindText is not split and lower-cased anew for
// every row.
struct TCSVTableList::FindSetup {
    bool single = false;           // exactly one search word
    QStringList words;             // lower-cased, trimmed
    bool allFields = false;        // FindField is "*.* Alle Felder"
    // Stays null when all fields are searched or FindField names no field; passesFind hands it to
    // gfc together with the name.
    const TCSVFieldDef2 *field = nullptr;
    QList<const TCSVFieldDef2 *> linkFields;
};

TCSVTableList::FindSetup TCSVTableList::prepareFind() const
{
    FindSetup f;
    f.single = CountSepFields(QLatin1Char('+'), FindText) == 1;
    if (f.single) {
        QString w = LowerCaseLocale(FindText.trimmed());
        // A plus left at the end of the one word is cut, or it would be searched for as a
        // character.
        if (w.endsWith(QLatin1Char('+')))
            w.chop(1);
        f.words.append(w);
    } else {
        for (const QString &w : SplitSepFields(QLatin1Char('+'), FindText))
            f.words.append(LowerCaseLocale(w.trimmed()));
    }
    f.allFields = FindField == QLatin1String(FindAllFields);
    if (!f.allFields)
        f.field = fieldForRead(FindField);
    for (const TCSVFieldDef2 *d : Fieldlist)
        if (isLinkField(d))
            f.linkFields.append(d);
    return f;
}

// row indexes DataList directly, so the caller has to pass a valid one. Several words are joined
// by AND: one that is missing rejects the record. filterMode is set when an existing list is
// narrowed, not when it is built.
bool TCSVTableList::passesFind(int row, const FindSetup &find, bool filterMode) const
{
    const QStringList &words = find.words;
    const QList<const TCSVFieldDef2 *> &linkFields = find.linkFields;
    if (!find.allFields) {
        const TCSVFieldDef2 *f = find.field;
        QString text = gfc(FindField, row, true, QString(), f);
        if (f && isLinkField(f))
            text = GetRelationalContent(text, f);
        text = LowerCaseLocale(text);
        for (const QString &w : words)
            if (!occurs(w, text, OptFindWord))
                return false;
        return true;
    }

    // Works on a copy, in which the keys of link fields are replaced by the texts they lead to;
    // the stored record stays as it is.
    QString text = DataList[row];
    for (const TCSVFieldDef2 *lf : linkFields) {
        // Looked up anew in the changed text for each link field, since earlier replacements move
        // the positions behind them.
        const qsizetype p = FindEntryValue(text, lf->Nr, SepFields, SepCont);
        if (p < 0)
            continue;
        const QString stored = EntryValueAt(text, p, SepFields).toString();
        // An empty search text would match at every position in the replacement below.
        if (stored.isEmpty())
            continue;
        const QString shown = GetRelationalContent(stored, lf);
        if (filterMode) {
            const qsizetype at = text.indexOf(stored);
            if (at >= 0)
                text.replace(at, stored.size(), shown);
        } else {
            text.replace(stored, shown, Qt::CaseSensitive);
        }
    }
    const QString lower = LowerCaseLocale(text);
    // The blanked line hides the GUID and the field numbers from one-character searches.
    const QString blanked = filterMode ? lower : LowerCaseLocale(blankedLine(text, SepFields, SepCont));

    if (find.single) {
        const QString &w = words.first();
        if (!occurs(w, lower, false))
            return false;
        const QString &target = w.size() > 1 ? lower : blanked;
        if (OptFindWord)
            return PosWholeWordCI(w, target) > 0;
        // A longer word was already found in this same text by the test above, so only a single
        // character is searched again.
        return w.size() > 1 || target.contains(w);
    }
    for (const QString &w : words) {
        // Skipping is needed because occurs reports an empty word as missing, which would reject
        // the record.
        if (w.isEmpty())
            continue;
        if (!lower.contains(w) || !occurs(w, blanked, OptFindWord))
            return false;
    }
    return true;
}

// Rebuilds the visible order from all records in DataList: test against FindText, make the key,
// sort. The result is held in ascending order; a descending display is left to GetIDX.
void TCSVTableList::SetSortedList(const QString &ASortField)
{
    SortList.Clear();
    SortList.SetSorted(false);
    const int n = DataList.Count();

    // Without a sort field, or in a table without any field to sort by: stored order.
    if (ASortField.isEmpty() || Fieldlist.IsEmpty()) {
        if (!ASortField.isEmpty())
            SortField = ASortField;
        // The empty keys make all entries equal, so a later FilterSortedList leaves them in stored
        // order.
        for (int i = 0; i < n; ++i)
            SortList.AddObject(QString(), new TIObject(i));
        return;
    }

    SortField = ASortField;
    const TCSVFieldDef2 *f1 = FieldByName(SortField);
    if (!f1) {
        f1 = Fieldlist[0];
        SortField = f1->Feldname;
    }
    // Names that are empty or unknown are dropped, so a part's position follows this list and not
    // the number in SortField2 or SortField3: with only SortField3 set, its part is the second.
    QList<const TCSVFieldDef2 *> sortFields{f1};
    for (const QString *name : {&SortField2, &SortField3}) {
        if (name->isEmpty())
            continue;
        if (const TCSVFieldDef2 *f = FieldByName(*name))
            sortFields.append(f);
    }
    std::vector<int> kinds;
    for (const TCSVFieldDef2 *f : sortFields)
        kinds.push_back(sortKindOf(f));

    const bool finding = !FindText.isEmpty();
    const FindSetup find = prepareFind();
    QStringList keys;
    std::vector<int> rows;
    std::vector<QStringList> source;
    keys.reserve(n);
    rows.reserve(size_t(n));
    source.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (finding && !passesFind(i, find, false))
            continue;
        QStringList parts;
        QStringList src;
        for (qsizetype p = 0; p < sortFields.size(); ++p) {
            const TCSVFieldDef2 *f = sortFields[p];
            QString value = gfc(f->Feldname, i, true, QString(), f);
            // Without a find text a link sort field sorts by the text it shows.
            if (p == 0 && !finding && f->VorgabenTyp == VorgabenTypLink)
                value = GetRelationalContent(value, f);
            QString part = GetSortKey(value, f->Typ);
            src.append(kinds[size_t(p)] == 0 ? part : value);
            parts.append(std::move(part));
        }
        // The joined key becomes the entry's text in SortList, from which FilterSortedList gets
        // the parts back by splitting at the same character.
        keys.append(parts.join(QChar(0x0007)));
        rows.push_back(i);
        source.push_back(std::move(src));
    }
    sortAndFill(SortList, keys, rows, source, kinds);
}

// Narrows the present SortList without going back to records it no longer holds. Its keys must
// have been made with the same sort fields in the same order, as their parts are matched to the
// fields by position only.
void TCSVTableList::FilterSortedList(const QString &ASortField)
{
    if (!Fieldlist.IsEmpty()) {
        SortField = ASortField;
        if (!FieldByName(SortField))
            SortField = Fieldlist[0]->Feldname;
    }
    QList<const TCSVFieldDef2 *> sortFields;
    if (const TCSVFieldDef2 *f1 = FieldByName(SortField))
        sortFields.append(f1);
    for (const QString *name : {&SortField2, &SortField3})
        if (!name->isEmpty())
            if (const TCSVFieldDef2 *f = FieldByName(*name))
                sortFields.append(f);
    // An empty find text narrows nothing.
    if (!FindText.isEmpty()) {
        const FindSetup find = prepareFind();
        // Runs backwards, because a deletion moves the entries behind it.
        for (int e = SortList.Count() - 1; e >= 0; --e) {
            const auto *o = static_cast<const TIObject *>(SortList.Objects(e));
            // The row is checked before passesFind, which reads DataList without a range test.
            if (!o || o->I < 0 || o->I >= DataList.Count() || !passesFind(o->I, find, true))
                SortList.Delete(e);
        }
    }

    // Sort again by the keys already made.
    std::vector<int> kinds;
    for (const TCSVFieldDef2 *f : sortFields)
        kinds.push_back(sortKindOf(f));
    QStringList keys;
    std::vector<int> rows;
    std::vector<QStringList> source;
    // Everything is copied out before sortAndFill clears SortList. An entry without an object gets
    // -1 as its row, the value GetSortedDataListIndex also returns for no record.
    for (int e = 0; e < SortList.Count(); ++e) {
        const auto *o = static_cast<const TIObject *>(SortList.Objects(e));
        keys.append(SortList[e]);
        rows.push_back(o ? o->I : -1);
        source.push_back(SortList[e].split(QChar(0x0007)));
    }
    sortAndFill(SortList, keys, rows, source, kinds);
}

// The list stays ascending and a descending display mirrors the index: with 5 entries, 0 becomes
// 4. Hence a change of SortAToZ needs no new sorting.
int TCSVTableList::GetIDX(int idx) const
{
    return SortAToZ ? idx : SortList.Count() - idx - 1;
}

qint64 TCSVTableList::GetSortListID(qint64 CurrentRowDisplayRow) const
{
    // Goes from display row to list position to DataList row. A row out of range stays so when
    // mirrored (with 5 entries, 5 becomes -1), and the result is then -1.
    return GetSortedDataListIndex(GetIDX(int(CurrentRowDisplayRow)));
}

qint64 TCSVTableList::GetSortedDataListIndex(qint64 Idx) const
{
    if (Idx < 0 || Idx >= SortList.Count())
        return -1;
    const auto *o = static_cast<const TIObject *>(SortList.Objects(int(Idx)));
    return o ? o->I : -1;
}

// ---------------------------------------------------------------- reminder and deletion lists

void TCSVTableList::fillDateList(TStringList &list, bool ShowOnlyDue, bool deletion)
{
    // Emptied before the search for the date field, so a table without one ends with an empty list
    // and no old entries.
    list.Clear();
    const int dateSubTyp = deletion ? SubTypDeleteDate : SubTypRemindDate;
    const TCSVFieldDef2 *dateField = nullptr;
    const TCSVFieldDef2 *textField = nullptr;
    const TCSVFieldDef2 *nameField = nullptr;
    const TCSVFieldDef2 *firstNameField = nullptr;
    const TCSVFieldDef2 *anonField = nullptr;
    for (const TCSVFieldDef2 *f : Fieldlist) {
        if (!dateField && f->SubTyp == dateSubTyp)
            dateField = f;
        if (!textField && f->SubTyp == SubTypRemindText)
            textField = f;
        if (!nameField && SameTextASCII(f->Feldname, u"Name"))
            nameField = f;
        if (!firstNameField && SameTextASCII(f->Feldname, u"Vorname"))
            firstNameField = f;
        if (!anonField && f->Feldname == QLatin1String("DSGVO-Anonymisiert"))
            anonField = f;
    }
    if (!dateField)
        return;

    // Read once, so that all records are measured against the same day even around midnight.
    const QDate today = QDate::currentDate();
    struct Entry {
        QString text;
        QDate date;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < DataList.Count(); ++i) {
        const QString value = gfc(dateField->Feldname, i, true, QString(), dateField);
        if (value.isEmpty())
            continue;
        QDate d;
        const bool valid = readPlainDate(value, d) ? d.isValid() : TryStrToDate(value, ProgramFormats(), d);
        // Due means today or earlier. Values that are no date drop out here, but are listed when
        // ShowOnlyDue is off.
        if (ShowOnlyDue && !(valid && d <= today))
            continue;
        QString middle;
        if (deletion) {
            if (anonField && SameTextASCII(gfc(anonField->Feldname, i, true, QString(), anonField), u"JA"))
                continue;
            middle = nameField ? gfc(nameField->Feldname, i, true, QString(), nameField) : QString();
            if (firstNameField)
                middle += QStringLiteral(", ") + gfc(firstNameField->Feldname, i, true, QString(), firstNameField);
            // Both names reading "XXX" take a record out of the deletion list, just like "JA" in
            // the anonymisation field.
            if (middle == QLatin1String("XXX, XXX"))
                continue;
        } else if (textField) {
            middle = gfc(textField->Feldname, i, true, QString(), textField);
        }
        // A line holds the date value, a middle text and the GUID, parted by character 1. The
        // middle text comes from the name fields for deletions and from the reminder text field
        // otherwise.
        const QChar sep(0x0001);
        entries.push_back({value + sep + middle + sep + RecordGUID(DataList[i], SepFields, SepCont).toString(),
                           valid ? d : QDate()});
    }
    // Oldest first; values that are no date after all dates, in record order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date.isValid() && a.date < b.date;
    });
    for (const Entry &e : entries)
        list.Add(e.text);
}

void TCSVTableList::CheckForReminders(bool ShowOnlyDue)
{
    fillDateList(slRemind, ShowOnlyDue, false);
}

// Same pass as for reminders, but with the deletion date field, names in place of the reminder
// text, and anonymised records left out.
void TCSVTableList::CheckForToDelete(bool ShowOnlyDue)
{
    fillDateList(slToDelete, ShowOnlyDue, true);
}
