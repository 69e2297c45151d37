// The comparisons of a synchronisation and the rewrite of the other file, without windows.
#include "sync_test_support.h"

#include "adr_load.h"
#include "adr_save.h"
#include "adr_textstream.h"
#include "lock_session.h"
#include "lockfile.h"
#include "session_hooks.h"
#include "storage_hooks.h"
#include "tw_codepage.h"
#include "tw_msgdlg.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>

using namespace synctest;

namespace {

// The open file lives in the global Session(), so it is emptied before and after each test and no
// address leaks into the next one. SyncFiles builds on this fixture and inherits the TearDown.
class SyncCompare : public ::testing::Test {
protected:
    void SetUp() override { ResetOpenFile(); }
    void TearDown() override
    {
        // The lock goes first, while the session still describes the file it belongs to. For
        // SyncFiles this also happens before the temporary directory is removed, because gtest
        // runs TearDown before it destroys the fixture's members.
        ReleaseFileLock();
        ResetOpenFile();
    }
};

// Fourteen digits from the year down to the second, so T1 < T2 < T3 holds for the text as well as
// for the time. The tests rely on this order to say which version is newer.
const QString T1 = QStringLiteral("20240101100000");
const QString T2 = QStringLiteral("20240202100000");
const QString T3 = QStringLiteral("20240303100000");

} // namespace

// One address of the open file against one data line of the other file.
TEST_F(SyncCompare, EachCaseIsListedWhereTheUserExpectsIt)
{
    // Each row starts from two equal addresses, lets make change them, and names the lists in
    // which the result has to turn up. A row with false in the first three flags expects the pair
    // to be treated as the same address.
    struct Case {
        const char *name;
        std::function<void(TAdresse &Open, TAdresse &Other, QString &Line)> make;
        bool offeredAsNew;    // the other file's line
        bool missingInOther;  // the open file's address
        bool changed;
        // Compared with ExtValid of the pair, so it has a meaning only in rows where changed is
        // true.
        bool otherPreselected;
        bool idNoNumber = false;
    };
    const Case cases[] = {
        {"identical", [](TAdresse &, TAdresse &, QString &) {}, false, false, false, false},
        {"other ID, same content, other times",
         [](TAdresse &, TAdresse &b, QString &) {
             // Neither ID nor creation time matches here, so the pair is recognised by content
             // alone. That works only because ID, creation time and change time are left out of
             // the content comparison.
             b.ID = 77;
             b.CreateTime = T2;
             b.LastTime = T3;
         },
         false, false, false, false},
        {"equal to a deleted address",
         [](TAdresse &a, TAdresse &b, QString &) {
             // A deleted address still counts when content is compared: the line must not be
             // offered as new, or a synchronisation would bring back what the user has deleted.
             // The deleted address itself is not reported as missing in the other file either.
             a.Deleted = 1;
             b.ID = 5;
         },
         false, false, false, false},
        {"follow-up date alone", [](TAdresse &, TAdresse &b, QString &) { b.NextRemind = QStringLiteral("01.02.2027"); },
         false, false, false, false},
        {"change time alone, other newer", [](TAdresse &, TAdresse &b, QString &) { b.LastTime = T3; }, false, false, true, true},
        {"open version newer",
         [](TAdresse &a, TAdresse &b, QString &) {
             // Both sides keep ID 1 and creation time T1, so they are a changed pair. The open
             // version has the later change time T3, and therefore the other version is not
             // preselected although its town differs.
             a.LastTime = T3;
             b.Ort = QStringLiteral("Bonn");
         },
         false, false, true, false},
        {"equal change times, other line longer", [](TAdresse &, TAdresse &b, QString &) { b.Ort = QStringLiteral("Kölner Bucht"); },
         false, false, true, true},
        {"equal change times, equal length", [](TAdresse &, TAdresse &b, QString &) { b.Ort = QStringLiteral("Kölm"); },
         false, false, true, false},
        {"same ID, other creation time and name",
         [](TAdresse &, TAdresse &b, QString &) {
             // Identity needs ID and creation time together. ID 1 matches but T2 is not T1, and
             // the names differ as well, so these are two unrelated addresses: one is listed as
             // new, the other as missing, and no pair is formed.
             b.CreateTime = T2;
             b.Name = QStringLiteral("Schulz");
         },
         true, true, false, false},
        {"ID no number, same content", [](TAdresse &, TAdresse &, QString &) {}, false, false, false, false, true},
        {"ID no number, other content", [](TAdresse &, TAdresse &b, QString &) { b.Name = QStringLiteral("Schulz"); },
         true, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The address list is global and would otherwise grow from row to row; index 0 and the
        // single expected pair are right only with exactly one address in it.
        ResetOpenFile();
        TAdresse *open = Adr(1, QStringLiteral("Meier"), QStringLiteral("Jan"), T1);
        // Copied before make runs, so a change to one side, such as Deleted on the open address,
        // does not reach the other.
        TAdresse other = *open;
        QString line;
        c.make(*open, other, line);
        if (line.isEmpty())
            line = LineOf(other, StandardFields());
        // The line begins with the ID, and that is the single digit 1 here. Replacing one
        // character turns "1" into "x1" and leaves the rest alone, so the creation time still
        // matches but the ID can no longer identify the address.
        if (c.idNoNumber)
            line.replace(0, 1, QStringLiteral("x1"));
        Session().AdrList.Add(open);
        const TExtFile ext = ExtOf(StreamLines(StandardFields(), {line}));
        // The lines before ExtDataStart are the file's header, so the only data line has exactly
        // this index. The comparisons report positions in ExtLines, not numbers counted from the
        // first address.
        const int lineIndex = ext.ExtDataStart;

        const auto fresh = FindNewExtLines(ext, Session().AdrList);
        // An empty optional stands for a cancelled comparison. No progress callback is passed
        // here, so a value has to come back, and the next line may dereference it.
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(fresh->contains(lineIndex), c.offeredAsNew);
        EXPECT_EQ(FindAdrsWithoutCounterpart(ext, Session().AdrList).contains(0), c.missingInOther);
        const QList<TChangedPair> pairs = FindChangedPairs(ext, Session().AdrList);
        // An assertion rather than an expectation, because the checks below read pairs[0].
        ASSERT_EQ(pairs.size(), c.changed ? 1 : 0);
        if (c.changed) {
            EXPECT_EQ(pairs[0].Line, lineIndex);
            EXPECT_EQ(pairs[0].AdrIndex, 0);
            EXPECT_EQ(pairs[0].ExtValid, c.otherPreselected);
        }
    }
}

// The other file lists its fields in another order: identity, times and names are found by the
// other file's own field-name line, and a record filled from its line gets the right values.
TEST_F(SyncCompare, AnotherFieldOrderIsComparedFieldByField)
{
    // Only the named fields change places. The ID is not one of them and stays at the start of
    // each line, whatever the field order.
    QStringList reversed = StandardFields();
    std::reverse(reversed.begin(), reversed.end());
    Session().AdrList.Add(Adr(1, QStringLiteral("Meier"), QStringLiteral("Jan"), T1));
    Session().AdrList.Add(Adr(2, QStringLiteral("Huber"), QStringLiteral("Eva"), T1));
    TAdresse same = *Session().AdrList[0];
    TAdresse changed = *Session().AdrList[1];
    // Ort and change time differ while ID 2 and T1 stay, so this line must pair with the second
    // address and, being newer, be preselected.
    changed.Ort = QStringLiteral("Bonn");
    changed.LastTime = T3;
    const TAdresse fresh = AdrValue(9, QStringLiteral("Neu"), QStringLiteral("Ida"), T2);
    const TExtFile ext =
        ExtOf(StreamLines(reversed, {LineOf(same, reversed), LineOf(changed, reversed), LineOf(fresh, reversed)}));

    // The first two data lines are found by ID and creation time, leaving the third, at
    // ExtDataStart + 2. If the creation time were read from the column it has in the standard
    // order, those two could not be recognised by identity.
    EXPECT_EQ(FindNewExtLines(ext, Session().AdrList).value(), QList<int>{ext.ExtDataStart + 2});
    EXPECT_EQ(ExtLineEntryText(ext, ext.ExtDataStart + 2), QStringLiteral("Neu, Ida"));
    EXPECT_TRUE(FindAdrsWithoutCounterpart(ext, Session().AdrList).isEmpty());
    const QList<TChangedPair> pairs = FindChangedPairs(ext, Session().AdrList);
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].AdrIndex, 1);
    EXPECT_TRUE(pairs[0].ExtValid);

    // Starts from an empty record, so each value checked below must come from the line, put in
    // place by the reversed field names.
    TAdresse filled;
    EXPECT_TRUE(ParseExtLine(&filled, ext.ExtLines[pairs[0].Line], QString(), ext));
    EXPECT_EQ(filled.ID, 2);
    EXPECT_EQ(filled.Ort, QStringLiteral("Bonn"));
    EXPECT_EQ(filled.LastTime, T3);
    EXPECT_EQ(filled.Vorname, QStringLiteral("Eva"));
}

TEST_F(SyncCompare, TheHeaderDecidesWhetherAFileCanBeSynchronised)
{
    struct Case {
        QStringList lines;
        TExtHeader result;
    };
    // The same valid field-name line serves the first three rows, so only the version record
    // decides between them: 45 is accepted, 44 is too old, and a word in place of the number means
    // that this is no address file.
    const QString fields = FieldNameLine(StandardFields());
    const Case cases[] = {
        {{MakeVersionRecord(QStringLiteral("45"), 0, {}), fields}, TExtHeader::Ok},
        {{MakeVersionRecord(QStringLiteral("44"), 0, {}), fields}, TExtHeader::OldVersion},
        {{MakeVersionRecord(QStringLiteral("zehn"), 0, {}), fields}, TExtHeader::NoAddressFile},
        {{QStringLiteral("Name;Vorname"), QStringLiteral("Meier;Jan")}, TExtHeader::NoAddressFile},
        {{}, TExtHeader::NoAddressFile},
    };
    for (const Case &c : cases) {
        TExtFile e;
        e.ExtLines = c.lines;
        QString msg;
        // value(0) gives an empty string for the row without lines, where an index access would
        // fail.
        EXPECT_EQ(CheckExtHeader(e, msg), c.result) << c.lines.value(0).toStdString();
        if (c.result == TExtHeader::NoAddressFile)
            EXPECT_EQ(msg, QStringLiteral("Die Datei ist anscheinend keine Adressendatei!"));
        if (c.result == TExtHeader::OldVersion)
            EXPECT_TRUE(msg.startsWith(QStringLiteral("Bei der externen Datei handelt es sich um eine frühere Dateiversion")));
    }
}

// The indexes give the results of the plain nested loops that compare every line with every
// address, on a random mix of equal, changed, renumbered, deleted and new addresses.
TEST_F(SyncCompare, IndexedComparisonsAgreeWithComparingEveryPair)
{
    // A fixed seed makes each run build the same mix, so a failure can be repeated.
    QRandomGenerator rnd(4711);
    const QStringList fields = StandardFields();
    QStringList lines;
    for (int i = 1; i <= 200; ++i) {
        // 40 first parts and 5 second parts give 200 possible names for 200 addresses, so several
        // addresses can share the same content. An index must cope with such duplicates just as
        // the nested loops do.
        TAdresse *a = Adr(i, QStringLiteral("N%1").arg(rnd.bounded(40)), QStringLiteral("V%1").arg(rnd.bounded(5)), T1);
        TAdresse b = *a;
        // Seven equally likely outcomes. 0 changes the content, 1 gives a new identity, 2 deletes
        // the open address, 3 touches just the follow-up date, 4 breaks the identity through the
        // creation time, 5 writes no line, and 6 leaves both sides equal.
        switch (rnd.bounded(7)) {
        case 0: b.Ort = QStringLiteral("Bonn"); b.LastTime = T2; break;
        case 1: b.ID = 1000 + i; b.CreateTime = T2; break;
        case 2: a->Deleted = 1; break;
        case 3: b.NextRemind = QStringLiteral("x"); break;
        case 4: b.CreateTime = T3; break;
        case 5: // only in the open file
            Session().AdrList.Add(a);
            // Inside the switch this continues the for loop, so the address is in the list but no
            // line is written for it.
            continue;
        default: break;
        }
        Session().AdrList.Add(a);
        lines << LineOf(b, fields);
        // About one record in ten gets a second line whose ID is no number. For i = 12 in case 1
        // the line starts with 1012; mid() drops these four digits and "q12" takes their place.
        // Such a line can be matched by content only. With the content of case 0, "Bonn", it
        // matches no address at all, and this is where the new lines of this mix come from.
        if (rnd.bounded(10) == 0)
            lines << QStringLiteral("q%1").arg(i) + LineOf(b, fields).mid(QString::number(b.ID).size());
    }
    const TExtFile ext = ExtOf(StreamLines(fields, lines));
    const TAdrList &list = Session().AdrList;
    const QList<int> data = ExtDataLineIndexes(ext);
    auto field = [&](int l, int col) { return ExtLineField(ext.ExtLines[l], col); };
    // Content is computed once per line and once per address, so the loops below compare finished
    // texts. NeutralisedLine gets the other file's columns because it has to find there what does
    // not count as content.
    QHash<int, QString> lineContent;
    for (const int l : data)
        lineContent[l] = NeutralisedLine(ext.ExtLines[l], ext.Cols);
    QList<QString> adrContent;
    // The address is first written as a line in the other file's field order; only then can its
    // text equal a line of that file.
    for (const TAdresse *a : list)
        adrContent << NeutralisedLine(ExtCompareLine(a, ext), ext.Cols);

    QList<int> newRef;
    for (const int l : data) {
        // By identity only live addresses count, by content the deleted ones too. So a line that
        // equals a deleted address is not new, while one that shares just ID and creation time
        // with it is.
        bool found = false;
        for (const TAdresse *a : list)
            found = found || (a->Deleted == 0 && ExtLineID(ext.ExtLines[l]) == a->ID && a->CreateTime == field(l, ext.Cols.CreateTime));
        for (const QString &c : adrContent)
            found = found || lineContent[l] == c;
        if (!found)
            newRef << l;
    }
    QList<int> missingRef;
    for (int k = 0; k < list.Count(); ++k) {
        // Deleted addresses are skipped, as they are not expected in the other file. The ID is
        // compared as text here, so "q12" never equals address 12.
        const TAdresse *a = list[k];
        if (a->Deleted)
            continue;
        bool found = false;
        for (const int l : data)
            found = found || (field(l, 1) == QString::number(a->ID) && field(l, ext.Cols.CreateTime) == a->CreateTime) ||
                    lineContent[l] == adrContent[k];
        if (!found)
            missingRef << k;
    }
    // Whole lists are compared, so the order counts as well: ascending line indexes here and
    // ascending address indexes below.
    EXPECT_EQ(FindNewExtLines(ext, list).value(), newRef);
    EXPECT_EQ(FindAdrsWithoutCounterpart(ext, list), missingRef);
    // Two empty lists would agree without proving anything. These two checks make sure that the
    // mix really contains new and missing addresses.
    EXPECT_FALSE(newRef.isEmpty());
    EXPECT_FALSE(missingRef.isEmpty());
}

TEST_F(SyncCompare, TheFirstComparisonStopsWhenTheUserCancels)
{
    Session().AdrList.Add(Adr(1, QStringLiteral("Meier"), QString(), T1));
    const TAdresse other = AdrValue(2, QStringLiteral("Huber"), QString(), T1);
    const TExtFile ext = ExtOf(StreamLines(StandardFields(), {LineOf(other, StandardFields()), LineOf(other, StandardFields())}));
    int steps = 0;
    // The callback lets the comparison go on while done is below 1. The first call continues and
    // the second one ends it, hence two steps, and the missing value tells a cancelled run from
    // one that found nothing new.
    EXPECT_FALSE(FindNewExtLines(ext, Session().AdrList, [&](int done) { ++steps; return done < 1; }).has_value());
    EXPECT_EQ(steps, 2);
}

// ---------------------------------------------------------------- reading and rewriting files

namespace {

// Adds a temporary directory and hooks that answer the password questions from two members. A test
// can change these members between two steps, because the hooks read them at the moment of the
// question.
class SyncFiles : public SyncCompare {
protected:
    void SetUp() override
    {
        SyncCompare::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Message boxes without a prepared answer get OK, so no test stops at a dialog.
        responder.SetFallback(mrOk);
        TSessionHooks h;
        // Waiting returns at once, which keeps retries around a file from slowing down the tests.
        h.Wait = [](unsigned) {};
        h.AskOldFilePassword = [this](const QString &, QString &pw) {
            pw = oldPassword;
            return true;
        };
        hooks = std::make_unique<TScopedSessionHooks>(h);
        TStorageHooks sh;
        sh.AskPassword = [this](const QString &, QString &pw) {
            pw = containerPassword;
            // Without a password set, the question counts as not answered.
            return !pw.isEmpty();
        };
        storage = std::make_unique<TScopedStorageHooks>(sh);
    }
    QString Path(const QString &Name) const { return dir.path() + QLatin1Char('/') + Name; }

    // Reads and checks the other file as the wizard's first page does.
    TExtFile ReadChecked(const QString &File, const QString &Password = QString())
    {
        TExtFile e;
        QString msg;
        // Expectations instead of assertions, because ASSERT_TRUE can only be used in functions
        // that return void.
        EXPECT_TRUE(ReadExtFile(File, Session().TableDefList.ToStringList(), e, msg)) << msg.toStdString();
        EXPECT_EQ(CheckExtHeader(e, msg), TExtHeader::Ok) << msg.toStdString();
        // The password has to be accepted before the lines are unscrambled. Afterwards
        // ext.ExtLines holds plain values, and the comparisons can work on them as on a file
        // without password.
        if (ExtHasPassword(e)) {
            EXPECT_TRUE(AcceptExtPassword(e, Password));
            UnscrambleExtLines(e);
        }
        return e;
    }

    QTemporaryDir dir;
    ScopedMsgResponder responder;
    std::unique_ptr<TScopedSessionHooks> hooks;
    std::unique_ptr<TScopedStorageHooks> storage;
    QString oldPassword;
    QString containerPassword;
};

// Builds the bytes of an old file. UTF-16 text is joined with "\n" and has no line end after the
// last line, the other two forms end each line with "\r\n". "ansi" and "ansi-only" share the
// prefix and give the same encoding; any other name means UTF-8 with its byte order mark.
QByteArray encodeLines(const QStringList &Lines, const QString &Encoding)
{
    if (Encoding == QLatin1String("utf16"))
        return EncodeAdrText(Lines.join(QLatin1Char('\n')), true);
    if (Encoding.startsWith(QLatin1String("ansi")))
        return UnicodeToAnsi(Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return QByteArrayLiteral("\xEF\xBB\xBF") + (Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

// An old ".qvb" other file is rewritten in its own field order, password and encoding, with the
// record count its loader checks, and the program's loader reads it back without a warning.
TEST_F(SyncFiles, AnOldTextFileRoundTripsThroughTheRewrite)
{
    QStringList reversed = StandardFields();
    std::reverse(reversed.begin(), reversed.end());
    struct Case {
        const char *encoding;
        QByteArray password;
        bool otherOrder;
    };
    const Case cases[] = {
        {"utf16", {}, false}, {"utf16", "Kühl", true}, {"utf8", "geheim", false}, {"ansi", {}, true}, {"ansi", "Kühl", false},
        {"ansi-only", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " pw=" + c.password.toStdString() + (c.otherOrder ? " reversed" : ""));
        ResetOpenFile();
        const QStringList fields = c.otherOrder ? reversed : StandardFields();
        // The same password as text. Scrambling the values, opening the file and answering the
        // loader's question all use this one key.
        const QString key = AnsiToUnicode(c.password);
        TAdresse old = AdrValue(1, QStringLiteral("Wüst"), QStringLiteral("Jörg"), T1);
        QString oldLine = QString::number(old.ID);
        // The ID stays readable, and just the field values are scrambled, each one separately.
        for (const QString &f : fields)
            oldLine += SepFields + ScrambleWithKey(GetAdrFieldValue(f, &old), key);
        const QString file = Path(QStringLiteral("Alt%1.qvb").arg(c.encoding));
        WriteFile(file, encodeLines(StreamLines(fields, {oldLine}, QStringLiteral("90"), c.password), QString::fromLatin1(c.encoding)));

        Session().AdrList.Add(Adr(1, QStringLiteral("Wüst"), QStringLiteral("Jörg"), T1));
        const bool ansiOnly = QLatin1String(c.encoding) == QLatin1String("ansi-only");
        // "ş" does not exist in code page 1252. The "ansi-only" row therefore uses a name that
        // fits, so the file can keep its encoding; the "ansi" rows force the change to UTF-8.
        Session().AdrList.Add(Adr(2, QStringLiteral("Özal"), ansiOnly ? QStringLiteral("Aylin") : QStringLiteral("Ayşe"), T2));
        TAdresse *gone = Adr(3, QStringLiteral("Weg"), QString(), T2);
        // The deleted address must not reach the other file, which is why the count below is 2 and
        // not 3.
        gone->Deleted = 1;
        Session().AdrList.Add(gone);
        const TExtFile ext = ReadChecked(file, key);
        EXPECT_EQ(ext.ExtIsUTF16File, QLatin1String(c.encoding) == QLatin1String("utf16"));
        // The plain compare line of the old address: it is not new.
        EXPECT_TRUE(FindNewExtLines(ext, Session().AdrList)->isEmpty());
        ASSERT_TRUE(RewriteExtFile(ext));

        const QByteArray bytes = ReadFile(file);
        // 0xD6 is "Ö" in code page 1252; in UTF-8 the same letter would take two bytes.
        if (ansiOnly)
            EXPECT_TRUE(bytes.contains("\xD6zal")); // code page 1252, as it was read
        // FF FE is the byte order mark of little-endian UTF-16, where a line feed is the byte pair
        // 0A 00. The length 2 is given because the second byte is zero.
        if (ext.ExtIsUTF16File) {
            EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
            EXPECT_FALSE(bytes.endsWith(QByteArray("\n\0", 2)));
        }
        // With a password the names are scrambled and cannot be searched for, so those rows check
        // the byte order mark instead.
        if (QLatin1String(c.encoding) == QLatin1String("ansi"))
            // "ş" is not in code page 1252: written as UTF-8 rather than lost.
            EXPECT_TRUE(c.password.isEmpty() ? bytes.contains("\xC3\x96zal") : bytes.startsWith("\xEF\xBB\xBF"));
        // Field 6 of the version record holds the number of records. Reading the file again also
        // proves that the old password still opens it.
        const QString firstLine = ExtLineField(ReadChecked(file, key).ExtLines.value(0), 6);
        EXPECT_EQ(firstLine, QStringLiteral("2"));

        // The program's own loader: no damage warning, both live addresses, the values plain.
        ResetOpenFile();
        // Messages from the steps before must not be taken for warnings of the loader, and the
        // password has to be in place before the loader asks for it.
        responder.Clear();
        oldPassword = key;
        QString name = file;
        ASSERT_TRUE(LoadAdrFile(name));
        for (const QString &m : responder.Messages())
            EXPECT_FALSE(m.contains(QStringLiteral("WARNUNG"))) << m.toStdString();
        ASSERT_EQ(Session().AdrList.Count(), 2);
        EXPECT_EQ(Session().AdrList[1]->Name, QStringLiteral("Özal"));
        EXPECT_EQ(Session().AdrList[1]->Vorname, ansiOnly ? QStringLiteral("Aylin") : QStringLiteral("Ayşe"));
        EXPECT_EQ(Session().AdrList[1]->CreateTime, T2);
        // The next row may use the same file name, as both "ansi" rows do, so nothing may still
        // hold the file.
        ReleaseFileLock();
    }
}

// A ".qvb" that someone else holds is not touched; the user is told who holds it.
TEST_F(SyncFiles, AnOtherFileInUseIsLeftAlone)
{
    const QString file = Path(QStringLiteral("Fremd.qvb"));
    WriteFile(file, encodeLines(StreamLines(StandardFields(), {}, QStringLiteral("90")), QStringLiteral("utf8")));
    const QByteArray before = ReadFile(file);
    QString lock = InuseFileName(file), sid;
    // The in-use file is created before the rewrite to play the other user. Reading is still
    // possible meanwhile, as ReadChecked shows; writing alone is refused.
    ASSERT_TRUE(CreateInuseFile(lock, sid));
    Session().AdrList.Add(Adr(1, QStringLiteral("Meier"), QString(), T1));
    const TExtFile ext = ReadChecked(file);
    EXPECT_FALSE(RewriteExtFile(ext));
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(responder.Messages().join(QString()).contains(QStringLiteral("bereits in Benutzung")));
    ReleaseInuseFile(lock, sid);
}

// A ".qlmap" other file is replaced by the open file's addresses under the open file's password.
TEST_F(SyncFiles, AContainerTargetCarriesTheOpenFilesPassword)
{
    const QString file = Path(QStringLiteral("Andere.QLMAP"));
    Session().AdrList.Add(Adr(1, QStringLiteral("Alt"), QString(), T1));
    Session().FileInfo.PassWordUtf8 = QStringLiteral("alt");
    // The container is first written under "alt", so the later check can tell whether the rewrite
    // kept that password or took the new one.
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")));

    containerPassword = QStringLiteral("alt");
    const TExtFile ext = ReadChecked(file);
    EXPECT_TRUE(ext.Container); // the extension in capitals counts as well
    Session().AdrList.Add(Adr(2, QStringLiteral("Neu"), QString(), T2));
    // Changed after reading: ext was opened with "alt", but the rewrite has to use the password
    // the session holds now.
    Session().FileInfo.PassWordUtf8 = QStringLiteral("neu");
    ASSERT_TRUE(RewriteExtFile(ext));

    QString text, pw;
    containerPassword = QStringLiteral("alt");
    // The old password must fail before the new one is tried. Success with "neu" alone would not
    // show that "alt" has stopped working.
    EXPECT_EQ(ReadAdrContainerText(file, text, pw), TContainerRead::WrongPassword);
    containerPassword = QStringLiteral("neu");
    ASSERT_EQ(ReadAdrContainerText(file, text, pw), TContainerRead::Ok);
    EXPECT_TRUE(text.contains(QStringLiteral("Neu")));
}

TEST_F(SyncFiles, ReadingTellsWhatStopsTheFirstPage)
{
    TExtFile e;
    QString msg;
    // Any letter case of the extension: an old text file is read as text.
    WriteFile(Path(QStringLiteral("ALT.QVB")), encodeLines(StreamLines(StandardFields(), {}, QStringLiteral("90")), QStringLiteral("ansi")));
    EXPECT_TRUE(ReadExtFile(Path(QStringLiteral("ALT.QVB")), {}, e, msg)) << msg.toStdString();
    EXPECT_FALSE(e.Container);
    EXPECT_EQ(CheckExtHeader(e, msg), TExtHeader::Ok);
    EXPECT_FALSE(ReadExtFile(Path(QStringLiteral("fehlt.qvb")), {}, e, msg));
    EXPECT_EQ(msg, QStringLiteral("Datei ") + Path(QStringLiteral("fehlt.qvb")) + QStringLiteral(" nicht gefunden!"));

    // Table definitions that differ from the open file's.
    const QString file = Path(QStringLiteral("Tab.qlmap"));
    // A definition is the table's name, SepFields, and its columns joined with SepItems. The
    // message shows this one as "Kontakte:Datum,Notiz". It is added before saving, so the file
    // carries it.
    Session().TableDefList.Add(QStringLiteral("Kontakte") + SepFields + QStringLiteral("Datum") + SepItems + QStringLiteral("Notiz"));
    Session().AdrList.Add(Adr(1, QStringLiteral("Alt"), QString(), T1));
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")));
    // The caller passes the open file's definitions. An empty list differs from the one in the
    // file, so reading is refused; with the session's own list the same file is accepted further
    // down.
    EXPECT_FALSE(ReadExtFile(file, {}, e, msg));
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Die Feld-Definitionen für die tabellarischen Listen unterscheiden sich")));
    EXPECT_TRUE(msg.contains(QStringLiteral("Kontakte:Datum,Notiz")));
    EXPECT_TRUE(ReadExtFile(file, Session().TableDefList.ToStringList(), e, msg)) << msg.toStdString();
}
