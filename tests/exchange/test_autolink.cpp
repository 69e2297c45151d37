// Finding, reading and matching documents for the automatic document assignment.
#include "adr_record.h"
#include "autolink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace {

class AutoLinkFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString Write(const QString &Name, const QByteArray &Bytes)
    {
        const QString p = tmp.filePath(Name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return p;
    }
    // A package with the given members, made here with the zip library.
    QString Package(const QString &Name, const QList<QPair<QByteArray, QByteArray>> &Members)
    {
        const QString p = tmp.filePath(Name);
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(p).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto &[member, data] : Members) {
            auto *copy = static_cast<char *>(malloc(size_t(data.size())));
            memcpy(copy, data.constData(), size_t(data.size()));
            zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
            EXPECT_GE(zip_file_add(z, member.constData(), src, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(z), 0);
        return p;
    }
    QTemporaryDir tmp;
};

TEST_F(AutoLinkFiles, FolderWalkSkipsDotFoldersLinksBigAndOldFiles)
{
    Write(QStringLiteral("a.txt"), "a");
    Write(QStringLiteral("b.odt"), "b");
    Write(QStringLiteral("sub/c.txt"), "c");
    Write(QStringLiteral(".versteckt/d.txt"), "d");
    Write(QStringLiteral("gross.txt"), QByteArray(AutoLinkMaxFileSize + 1, 'x'));
    Write(QStringLiteral("genau.txt"), QByteArray(AutoLinkMaxFileSize, 'x'));
    // A link back to the top folder: followed, the walk would never end.
    ASSERT_TRUE(QFile::link(tmp.path(), tmp.filePath(QStringLiteral("sub/schleife"))));
    const QString root = tmp.path();
    EXPECT_EQ(FindAllTestFiles(root, QStringLiteral("*.txt"), false, {}),
              (QStringList{root + "/a.txt", root + "/genau.txt"}));
    EXPECT_EQ(FindAllTestFiles(root, QStringLiteral("*.txt"), true, {}),
              (QStringList{root + "/a.txt", root + "/genau.txt", root + "/sub/c.txt"}));
    EXPECT_TRUE(FindAllTestFiles(root, QStringLiteral("*.txt"), true, QDateTime::currentDateTime().addDays(1)).isEmpty());
    EXPECT_TRUE(FindAllTestFiles(root + "/fehlt", QStringLiteral("*.txt"), true, {}).isEmpty());
}

TEST_F(AutoLinkFiles, ReadingTextPackagesAndEncodings)
{
    QString text;
    struct Case {
        QString Path;
        bool Readable;
        QString Contains;
    } cases[] = {
        {Write(QStringLiteral("utf8.txt"), "Jürgen Groß"), true, QStringLiteral("Jürgen Groß")},
        {Write(QStringLiteral("ansi.txt"), "J\xfcrgen Gro\xdf"), true, QStringLiteral("Jürgen Groß")},
        {Write(QStringLiteral("alt.doc"), QByteArray("H\0a\0n\0s\0", 8)), true, QStringLiteral("H a n s ")},
        {Package(QStringLiteral("brief.odt"), {{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                {"content.xml", "<text:p>Hauptstr. 1</text:p>"}}),
         true, QStringLiteral("<text:p>Hauptstr. 1</text:p>")},
        {Package(QStringLiteral("brief.docx"), {{"word/document.xml", "<w:t>50667 Köln</w:t>"}}), true, QStringLiteral("50667 Köln")},
        {Package(QStringLiteral("ohne.docx"), {{"word/andere.xml", "x"}}), false, {}},
        {Package(QStringLiteral("riesig.docx"), {{"word/document.xml", QByteArray(AutoLinkMaxMemberSize + 1, ' ')}}), false, {}},
        {Write(QStringLiteral("keinzip.docx"), "nur Text"), false, {}},
        {tmp.filePath(QStringLiteral("fehlt.txt")), false, {}},
    };
    for (const Case &c : cases) {
        text.clear();
        EXPECT_EQ(LoadFileText(c.Path, text), c.Readable) << qPrintable(c.Path);
        if (c.Readable)
            EXPECT_TRUE(text.contains(c.Contains)) << qPrintable(c.Path) << ": " << qPrintable(text);
    }
}

TEST(AutoLinkMatch, AddressNeedsNamePlaceAndStreetPlainOrSpaced)
{
    TAdresse a;
    a.Titel = QStringLiteral("Dr.");
    a.Vorname = QStringLiteral("Hans");
    a.Name = QStringLiteral("Meier");
    a.Plz = QStringLiteral("50667");
    a.Ort = QStringLiteral("Köln");
    a.Strasse = QStringLiteral("Hauptstr. 1");
    const QString letter = QStringLiteral("An Dr. Hans Meier, Hauptstr. 1, 50667 Köln");
    EXPECT_TRUE(AddressNamedInText(a, TLinkText(letter)));
    EXPECT_TRUE(AddressNamedInText(a, TLinkText(SpacedText(letter))));
    EXPECT_FALSE(AddressNamedInText(a, TLinkText(QStringLiteral("An Hans Meier, Hauptstr. 1, 50667 Köln")))) << "the title belongs to the name";
    EXPECT_FALSE(AddressNamedInText(a, TLinkText(letter.toLower()))) << "case counts";
    TAdresse noStreet = a;
    noStreet.Strasse.clear();
    EXPECT_FALSE(AddressNamedInText(noStreet, TLinkText(letter)));

    // The piece filter gives exactly what the plain search gives.
    const TLinkText t(letter);
    for (const QString &needle : {QStringLiteral("Meier"), QStringLiteral("Meie"), QStringLiteral("eier,"), QStringLiteral("Köln!"),
                                  QStringLiteral("An"), QStringLiteral("Kö"), QStringLiteral("Hauptstr. 2"), QStringLiteral("Dr. Hans Meier")})
        EXPECT_EQ(t.Contains(needle), letter.contains(needle)) << qPrintable(needle);
    EXPECT_FALSE(t.Contains(QString()));
}

} // namespace
