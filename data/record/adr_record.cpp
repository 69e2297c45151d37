/*
 * Address records are kept here as one text buffer with a table of field starts, and their fields
 * are reached by index or by accepted name. Storing or moving values runs inside a TAdrDataChange,
 * which waits while another thread holds the data through HoldAdrListChanges. A global epoch
 * number tells caches whether a watched member was written since they were built. The last
 * functions translate between field names, the captions of the free fields and the names used in
 * filter conditions.
 */
#include "adr_record.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tw_sharedtext.h"

#include "adr_session.h"
#include "tw_tools.h"

#include <QHash>

TStringList FieldList;

namespace {

// Several names may lead to one field: "STRASSE" and "STRAßE" both give 8, "ANREDETEXT" and
// "ANREDE" both give 14.
struct AcceptedName {
    const char16_t *name;
    int field;
};

// Every accepted name, upper case as the ASCII conversion leaves it.
const AcceptedName acceptedNames[] = {
    {u"NAME", 0},
    {u"NAME2", 1},
    {u"NAME3", 2},
    {u"VORNAME", 3},
    {u"TITEL", 4},
    {u"GEBOREN", 5},
    {u"KATEGORIE", 6},
    {u"ZUSATZ", 7},
    {u"STRASSE", 8},
    {u"STRAßE", 8},
    {u"LAND", 9},
    {u"PLZ", 10},
    {u"ORT", 11},
    {u"STAAT", 12},
    {u"ANREDEKOPF", 13},
    {u"ANREDETEXT", 14},
    {u"ANREDE", 14},
    {u"ANMERKUNG1", 15},
    {u"ANMERKUNG2", 16},
    {u"FELD1", 17},
    {u"FELD2", 18},
    {u"FELD3", 19},
    {u"FELD4", 20},
    {u"FELD5", 21},
    {u"FELD6", 22},
    {u"FELD7", 23},
    {u"FELD8", 24},
    {u"FELD9", 25},
    {u"FELD10", 26},
    {u"FELD11", 27},
    {u"FELD12", 28},
    {u"FELD13", 29},
    {u"FELD14", 30},
    {u"FELD15", 31},
    {u"FELD16", 32},
    {u"TELEFON1", 33},
    {u"TELEFON2", 34},
    {u"HANDY", 35},
    {u"HANDY2", 36},
    {u"FAX", 37},
    {u"FAX2", 38},
    {u"EMAIL", 39},
    {u"EMAIL2", 40},
    {u"INTERNET", 41},
    {u"LINK", 42},
    {u"STICHWORT", 43},
    {u"INFO", 44},
    {u"CREATETIME", 45},
    {u"LASTTIME", 46},
    {u"NEXTREMIND", 47},
    {u"PICTUREPATH", 48},
    {u"DOCFILES", 49},
    {u"DSGVORELEVANT", 50},
    {u"DSGVOAUSSCHLUSSGRUND", 51},
    {u"DSGVOSPEICHERGRUND", 52},
    {u"DSGVOANMERKUNG", 53},
    {u"DSGVOLOESCHDATUM", 54},
    {u"DSGVOANONYMISIERT", 55},
    {u"TABELLE1", 56},
    {u"TABELLE2", 57},
    {u"TABELLE3", 58},
};

const QHash<QString, int> &acceptedNameTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const AcceptedName &a : acceptedNames)
            t.insert(QString::fromUtf16(a.name), a.field);
        return t;
    }();
    return table;
}

// Only "a" to "z" change; umlauts, "ß" and everything else stay.
QString asciiUpper(const QString &S)
{
    // A name without small ASCII letters is returned as a shared copy, so the usual upper-case
    // look-up converts nothing.
    for (QChar c : S)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            return UpperCaseASCII(S);
    return S;
}

} // namespace

// The position of a name in AdrFieldNamesText is its field index, so that text must hold exactly
// AdrFieldCount names in index order. Unlike asciiUpper, toUpper also converts umlauts and turns
// "ß" into "SS".
const std::array<QString, AdrFieldCount> &AdrFieldIds()
{
    static const std::array<QString, AdrFieldCount> ids = [] {
        std::array<QString, AdrFieldCount> r;
        const QStringList names = AdrFieldNamesText.split(QLatin1Char(';'));
        Q_ASSERT(names.size() == AdrFieldCount);
        for (int i = 0; i < AdrFieldCount; ++i)
            r[size_t(i)] = names[i].toUpper();
        return r;
    }();
    return ids;
}

// "Straße" becomes "STRAßE", which has its own table entry, and gives 8. An unknown name gives
// NoAdrField.
int AdrFieldIndexOf(const QString &FieldName)
{
    return acceptedNameTable().value(asciiUpper(FieldName), NoAdrField);
}

// A null record and an unknown name both give an empty text, which the caller cannot tell from an
// empty field.
QString GetAdrFieldValue(const QString &FieldName, const TAdresse *Adr)
{
    if (!Adr)
        return QString();
    const int f = AdrFieldIndexOf(FieldName);
    return f == NoAdrField ? QString() : Adr->Value(f);
}

void SetAdrFieldValue(const QString &FieldName, const QString &Value, TAdresse *Adr)
{
    if (!Adr)
        return;
    const int f = AdrFieldIndexOf(FieldName);
    if (f != NoAdrField)
        Adr->SetValue(f, Value);
}

// ---------------------------------------------------------------- watched members

namespace {
// Starting at 1 with writtenInEpoch at 0 means that epoch 1 counts as unwritten until the first
// Note(), while a cache still at epoch 0 always counts as out of date.
std::atomic<quint64> recordEpoch{1};
// The latest epoch in which a watched member was written; only ever raised.
std::atomic<quint64> writtenInEpoch{0};
} // namespace

// Returns the number of the new epoch. A cache must take it before reading the records, so that a
// write during the reading counts as later. If this returns 2, earlier writes left at most 1 and
// WrittenSince(2) is false; the next Note() stores 2 and makes it true.
quint64 TRecordWrites::BeginEpoch()
{
    return recordEpoch.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool TRecordWrites::WrittenSince(quint64 Epoch)
{
    return writtenInEpoch.load(std::memory_order_acquire) >= Epoch;
}

void TRecordWrites::Note()
{
    const quint64 now = recordEpoch.load(std::memory_order_acquire);
    quint64 seen = writtenInEpoch.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as this or another thread has
    // stored an epoch at least as new. Further writes in the same epoch store nothing.
    while (seen < now && !writtenInEpoch.compare_exchange_weak(seen, now, std::memory_order_acq_rel))
        ;
}

// ---------------------------------------------------------------- holding the data still

namespace {

// One flag, not a count: a single release ends the hold, however often it was set.
std::atomic<bool> g_dataHeld{false};
// Set on the thread that holds the data: what it makes and frees for itself while it reads is
// none of the hold's business.
thread_local bool t_holding = false;

} // namespace

// Each thread counts its changes under way in a slot of its own, so that the threads that read a
// file and fill many new records at once do not contend for one counter.
struct TChangeSlot {
    // Nesting depth of the changes on the owning thread. Only that thread writes it, but the
    // holder reads it, hence the atomic.
    std::atomic<int> depth{0};
};

namespace {

struct TChangeSlots {
    std::mutex lock;
    std::vector<TChangeSlot *> all;
};
// Never freed: threads may end after the program's statics are gone.
TChangeSlots &changeSlots()
{
    static auto *known = new TChangeSlots;
    return *known;
}
// Set once the thread's slot is gone (the thread is ending): records freed after that, such as
// those of the program's statics, are no longer anyone's concern.
thread_local bool t_slotGone = false;
// Registers the thread's slot for the holder's scan. Removal takes the same lock as the scan, so
// the holder cannot read a slot whose thread has ended.
struct TThreadChangeSlot {
    TChangeSlot slot;
    TThreadChangeSlot()
    {
        const std::lock_guard<std::mutex> l(changeSlots().lock);
        changeSlots().all.push_back(&slot);
    }
    ~TThreadChangeSlot()
    {
        const std::lock_guard<std::mutex> l(changeSlots().lock);
        auto &v = changeSlots().all;
        v.erase(std::remove(v.begin(), v.end(), &slot), v.end());
        t_slotGone = true;
    }
};
TChangeSlot *threadChangeSlot()
{
    // Must be asked before the thread_local below is touched, which may already be destroyed. The
    // flag is a plain bool and stays readable until the thread ends.
    if (t_slotGone)
        return nullptr;
    thread_local TThreadChangeSlot own;
    return &own.slot;
}

} // namespace

TAdrDataChange::TAdrDataChange() : m_slot(threadChangeSlot())
{
    if (!m_slot)
        return;
    TChangeSlot &s = *m_slot;
    // The holding thread would otherwise wait below for a release that only it can give.
    if (t_holding) {
        s.depth.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A change inside a change of the same thread is part of it: it never waits halfway.
    if (s.depth.load(std::memory_order_relaxed) > 0) {
        s.depth.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    for (;;) {
        // Both sides need the default sequentially consistent order here. With weaker orders the
        // change could miss the flag while the holder misses the depth, and both would go on.
        s.depth.store(1); // announced first, then the hold looked at: the holder sees one or the other
        if (!g_dataHeld.load())
            return;
        // The announcement is withdrawn while waiting, else the holder would see this change as
        // under way until its timeout. After the wait the loop announces again, since a new hold
        // may have begun meanwhile.
        s.depth.store(0);
        while (g_dataHeld.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Must run on the constructing thread. Going from 2 to 1 leaves the outer change under way; only 1
// to 0 lets a holder go on.
TAdrDataChange::~TAdrDataChange()
{
    if (m_slot)
        m_slot->depth.fetch_sub(1);
}

// Raises the flag first, so no new outer change gets through, then waits for those under way to
// end. The flag stays set even when false is returned, so ReleaseAdrListHold() is due in both
// cases, on this same thread because t_holding belongs to it.
bool HoldAdrListChanges(int TimeoutMs)
{
    t_holding = true;
    g_dataHeld.store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    const TChangeSlot *own = threadChangeSlot();
    for (;;) {
        bool quiet = true;
        {
            const std::lock_guard<std::mutex> l(changeSlots().lock);
            // The caller's own slot is left out: a change around this call could not end while the
            // call waits.
            for (const TChangeSlot *s : changeSlots().all)
                quiet = quiet && (s == own || s->depth.load() == 0);
        }
        if (quiet)
            return true;
        // Tested after the scan, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ReleaseAdrListHold()
{
    t_holding = false;
    g_dataHeld.store(false);
}

// ---------------------------------------------------------------- the record's buffer

static_assert(std::is_standard_layout_v<TAdresse>, "the fields find their record by its address");

// The text buffer is shared through QString's implicit sharing, whereas the wide table has one
// owner and is copied. Both tables have AdrFieldCount + 1 entries, the last being the end of the
// last field.
TAdresse::TAdresse(const TAdresse &Other)
    : Deleted(Other.Deleted), Markiert(Other.Markiert), InFilter(Other.InFilter), ID(Other.ID), m_text(Other.m_text)
{
    std::copy(std::begin(Other.m_start), std::end(Other.m_start), m_start);
    if (Other.m_wideStart) {
        m_wideStart = new quint32[AdrFieldCount + 1];
        std::copy(Other.m_wideStart, Other.m_wideStart + AdrFieldCount + 1, m_wideStart);
    }
}

TAdresse::~TAdresse()
{
    const TAdrDataChange change;
    delete[] m_wideStart;
    m_wideStart = nullptr;
    // Emptied here because members are destroyed after the body, when the change has already
    // ended.
    m_text = QString();
}

// Other keeps its ID and flags but is left with empty text and zero starts, so it remains a valid
// record with empty fields.
TAdresse::TAdresse(TAdresse &&Other) noexcept
    : Deleted(Other.Deleted), Markiert(Other.Markiert), InFilter(Other.InFilter), ID(Other.ID),
      m_text(), m_wideStart(nullptr)
{
    const TAdrDataChange change; // the other record loses its values
    m_text = std::move(Other.m_text);
    m_wideStart = std::exchange(Other.m_wideStart, nullptr);
    std::copy(std::begin(Other.m_start), std::end(Other.m_start), m_start);
    std::fill(std::begin(Other.m_start), std::end(Other.m_start), quint16(0));
    Other.m_text = QString();
}

TAdresse &TAdresse::operator=(const TAdresse &Other)
{
    if (this != &Other) {
        // Whatever can fail happens while making the copy; the move after it cannot throw, so this
        // record never ends up half assigned.
        TAdresse copy(Other);
        *this = std::move(copy);
    }
    return *this;
}

TAdresse &TAdresse::operator=(TAdresse &&Other) noexcept
{
    if (this != &Other) {
        const TAdrDataChange change;
        Deleted = Other.Deleted;
        Markiert = Other.Markiert;
        InFilter = Other.InFilter;
        ID = Other.ID;
        m_text = std::move(Other.m_text);
        // A moved-from QString may hold anything, even this record's former text, so it is emptied
        // to match the zeroed starts.
        Other.m_text = QString();
        std::copy(std::begin(Other.m_start), std::end(Other.m_start), m_start);
        std::fill(std::begin(Other.m_start), std::end(Other.m_start), quint16(0));
        delete[] m_wideStart;
        m_wideStart = std::exchange(Other.m_wideStart, nullptr);
    }
    return *this;
}

QString TAdresse::Value(int Field) const
{
    // The value shares the record's buffer; the null character after it ends its text.
    return SharedSlice(m_text, View(Field));
}

// Starts holds AdrFieldCount + 1 ascending offsets, the last being the total length, so testing
// that one decides for all. A length of 65535 still fits the 16-bit table; 65536 needs the wide
// one. A non-null m_wideStart marks the wide table as the one in use.
void TAdresse::adoptText(QString &&Text, const qsizetype *Starts)
{
    const TAdrDataChange change;
    delete[] m_wideStart;
    m_wideStart = nullptr;
    if (Starts[AdrFieldCount] > 0xFFFF) {
        m_wideStart = new quint32[AdrFieldCount + 1];
        for (int i = 0; i <= AdrFieldCount; ++i)
            m_wideStart[i] = quint32(Starts[i]);
    } else {
        for (int i = 0; i <= AdrFieldCount; ++i)
            m_start[i] = quint16(Starts[i]);
    }
    m_text = Starts[AdrFieldCount] > 0 ? std::move(Text) : QString();
}

// An equal value returns early, without a change or a wait. Otherwise the whole record is laid out
// again, so setting many fields one by one copies all texts each time.
void TAdresse::SetValue(int Field, QStringView Value)
{
    Q_ASSERT(Field >= 0 && Field < AdrFieldCount);
    if (View(Field) == Value)
        return;
    // Value may point into this record's own buffer: it is copied before the buffer changes.
    const QString copy = Value.toString();
    SetAllValues([&](int i) { return i == Field ? copy.size() : View(i).size(); },
                 [&](int i, QChar *To) {
                     // The other fields are still read from the old buffer here, so it must stay
                     // intact until the last field is copied.
                     const QStringView v = i == Field ? QStringView(copy) : View(i);
                     std::copy(v.begin(), v.end(), To);
                 });
}

// Compares texts only; ID, Deleted, Markiert and InFilter do not count.
bool TAdresse::SameValues(const TAdresse &Other) const
{
    for (int i = 0; i < AdrFieldCount; ++i)
        if (View(i) != Other.View(i))
            return false;
    return true;
}

QString GetConditionFieldValue(const TAdresse *Adr, const QString &FieldName)
{
    if (!Adr)
        return QString();
    const QString U = asciiUpper(FieldName);
    // "[Erfaßt]" arrives here as "[ERFAßT]", because the ASCII conversion leaves "ß" alone.
    if (U == u"[ERFAßT]")
        return Adr->CreateTime;
    // The ASCII conversion leaves a small "ä" as it is, so the filter dialogs' own spelling is
    // compared as it stands.
    if (U == u"[GEÄNDERT]" || FieldName == u"[Geändert]")
        return Adr->LastTime;
    if (U == u"[BILD]")
        return Adr->PicturePath;
    if (U == u"[DOKUMENT]")
        return Adr->DocFiles;
    return GetAdrFieldValue(U, Adr);
}

// With "Hobby" as third caption, "FELD3" gives "Hobby", or "FELD3 (Hobby )" with the field name. A
// caption that is empty or merely repeats the field name gives FieldName unchanged.
QString GetFieldDisplayName(const QString &FieldName, bool WithFieldName)
{
    const QString U = asciiUpper(FieldName);
    if (U == u"CREATETIME")
        return QStringLiteral("ERFASST");
    if (U == u"LASTTIME")
        return QStringLiteral("GEÄNDERT");
    if (U == u"PICTUREPATH")
        return QStringLiteral("BILDER");
    if (U == u"DOCFILES")
        return QStringLiteral("DOKUMENTE");

    const QString lower = FieldName.toLower();
    for (int n = 1; n <= 16; ++n) {
        if (lower != QLatin1String("feld") + QString::number(n))
            continue;
        const QString caption = GetSepField(QLatin1Char('#'), Session().FieldCaptions, n);
        if (caption.isEmpty() || caption.toLower() == lower)
            return FieldName;
        if (WithFieldName)
            return FieldName + QStringLiteral(" (") + caption + QStringLiteral(" )");
        return caption;
    }
    return FieldName;
}

// Takes back the plain caption, not the form with the field name in front. The four fixed words
// must match in exact case; a text that matches nothing is returned as it is.
QString FieldIdFromDisplayName(const QString &Text)
{
    if (Text == u"ERFASST")
        return QStringLiteral("CREATETIME");
    if (Text == u"GEÄNDERT")
        return QStringLiteral("LASTTIME");
    if (Text == u"BILDER")
        return QStringLiteral("PICTUREPATH");
    if (Text == u"DOKUMENTE")
        return QStringLiteral("DOCFILES");

    // Names in FieldList go first, so a caption spelled like one of them does not divert it to a
    // free field.
    bool isStandardName = false;
    for (int i = 0; i < FieldList.Count() && !isStandardName; ++i)
        isStandardName = FieldList[i].compare(Text, Qt::CaseInsensitive) == 0;
    if (!isStandardName) {
        const QString upperText = Text.toUpper();
        const QStringList captions = SplitSepFields(QLatin1Char('#'), Session().FieldCaptions.toUpper());
        for (int n = 0; n < captions.size(); ++n) {
            // Captions count from 0 and fields from 1: a match at n = 2 gives "FELD3". Among equal
            // captions the first wins.
            if (captions[n] == upperText)
                return QStringLiteral("FELD") + QString::number(n + 1);
        }
    }
    return Text;
}

// Must agree with the FELD1 to FELD16 entries of acceptedNames and the loop in
// GetFieldDisplayName.
int MaxExtraFields()
{
    return 16;
}
