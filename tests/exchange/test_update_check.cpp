// The update check against a small HTTP server on 127.0.0.1: versions, the check file, error
// pages, oversize answers, and the signed release archive.
#include "frm_update.h"
#include "test_support.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace {

// Answers GET requests from a table of path -> (status, body).
class LoopbackHttp : public QObject {
public:
    // The server has no thread of its own. Its handlers run in the test's thread, so an answer is
    // written only while the code that waits for it lets an event loop run.
    LoopbackHttp()
    {
        // Port 0 lets the system pick a free port, so a port already in use cannot make the tests
        // fail. Url() reads the chosen port back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // The socket is also the context object of this connection, so the lambda cannot
                // run with an s that has been deleted.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in pieces. The bytes are gathered per socket, and
                    // nothing is answered before the blank line that ends a GET request's header.
                    buffer[s] += s->readAll();
                    if (!buffer[s].contains("\r\n\r\n"))
                        return;
                    // "GET /a.dat HTTP/1.1" splits at the blanks into three words, and word 1 is
                    // the path. value() gives an empty path instead of failing when there is no
                    // second word.
                    const QByteArray path = buffer[s].split(' ').value(1);
                    requests << QString::fromLatin1(path);
                    // A path missing from the table gets status 404 with an HTML body, so a test
                    // produces an error page simply by removing an entry.
                    const auto r = pages.value(QString::fromLatin1(path), {404, QByteArray("<html>Nicht gefunden</html>")});
                    s->write("HTTP/1.1 " + QByteArray::number(r.first) + (r.first == 200 ? " OK" : " Fehler") +
                             "\r\nContent-Length: " + QByteArray::number(r.second.size()) + "\r\nConnection: close\r\n\r\n" +
                             r.second);
                    // The socket closes only after the bytes written above have gone out, so a
                    // large body is not cut off here.
                    s->disconnectFromHost();
                });
                // Deletion waits for the event loop because the socket is still busy sending its
                // own signal at this point.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // The path is filled in last, so a percent sign in it is not taken for a place marker.
    QString Url(const QString &Path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(Path); }

    QTcpServer server;
    // Looked up anew for each request, so a test can change an answer between two clicks of the
    // same dialog.
    QHash<QString, QPair<int, QByteArray>> pages;
    QHash<QTcpSocket *, QByteArray> buffer;
    QStringList requests;
};

// A signing key of the test's own; the program checks against its public part.
class TestKey {
public:
    TestKey()
    {
        // The key pair is made afresh for each object and belongs to it until the destructor. The
        // context is needed only for making it.
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    QByteArray Public() const
    {
        // A raw Ed25519 public key has 32 bytes. n goes in as the room available and comes back as
        // the length written.
        QByteArray pub(32, '\0');
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(pub.data()), &n);
        return pub;
    }
    QByteArray Sign(const QByteArray &Data) const
    {
        // An Ed25519 signature has 64 bytes, whatever the length of the data.
        QByteArray sig(64, '\0');
        size_t n = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // The digest stays null because Ed25519 does its own hashing. For the same reason the data
        // is signed in one call and not fed in piece by piece.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &n,
                       reinterpret_cast<const unsigned char *>(Data.constData()), size_t(Data.size()));
        EVP_MD_CTX_free(ctx);
        return sig;
    }

private:
    EVP_PKEY *key = nullptr;
};

// Records the folders and files the program asks the desktop to open.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, so it has to be a slot of a Q_OBJECT class. That is
    // also why the .moc file is included at the end.
    void open(const QUrl &U) { opened << U; }
};

// Four "key=value" lines followed by one more line of text. The description starts in the fourth
// line and runs to the end, so the dialog should show "Neue Funktionen" and "Zweite Zeile" without
// the key and with plain line feeds.
QByteArray checkFile(const QString &Version, const QString &Date)
{
    return (QStringLiteral("Version=") + Version + QStringLiteral("\r\nDatum=") + Date +
            QStringLiteral("\r\nTyp=All\r\nBeschreibung=Neue Funktionen\r\nZweite Zeile\r\n"))
        .toUtf8();
}

class UpdateCheck : public ::testing::Test {
protected:
    // The members are built before this runs, so the server already listens when its address goes
    // into the settings. IniFileName must be switched before the first write, or the entry would
    // land in the file used before.
    void SetUp() override
    {
        // A settings file of the test's own, whatever ran before it.
        savedIni = IniFileName;
        ASSERT_TRUE(settings.isValid());
        IniFileName = settings.filePath(QStringLiteral("Quillmap.cfg"));
        // The archive and its signature are fetched under the same stem as this .dat address, so
        // the one entry leads all three requests to the local server.
        IniWriteString(QStringLiteral("Updates"), QStringLiteral("CheckURL"), http.Url(QStringLiteral("/Setup_Quillmap10_ARM_MAC.dat")));
        responder.SetFallback(mrOk);
        SetUpdatePublicKeyOverride(key.Public());
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        ASSERT_FALSE(downloads.isEmpty());
        // The archive test deletes and writes files in this folder. The run stops here unless the
        // folder lies below the test's home directory.
        ASSERT_TRUE(downloads.startsWith(qlmtest::homeDir())) << downloads.toStdString();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    }
    // These settings hold for the whole process and would reach later tests. The URL handler must
    // go before the recorder it points to is destroyed with the fixture.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        SetUpdatePublicKeyOverride({});
        IniFileName = savedIni;
    }
    // With no message yet the index is -1, for which value() gives an empty string.
    QString lastMessage() const { return responder.Messages().value(responder.Messages().size() - 1); }

    LoopbackHttp http;
    TestKey key;
    ScopedMsgResponder responder;
    OpenRecorder recorder;
    QString downloads;
    QTemporaryDir settings;
    QString savedIni;
};

} // namespace

TEST(UpdateVersions, ComparePartByPartThenByDate)
{
    struct Case {
        const char *current, *currentDate, *available, *availableDate;
        TVersionVerdict verdict;
    };
    // A higher number or a later date is enough for Newer: 10.16 wins despite its older date,
    // while 10.9 of 01.01.2026 is behind in both and gives Current. An unreadable number or date
    // gives Unknown, even if the other field alone would have decided.
    const Case cases[] = {
        {"10.15", "29.10.2026", "10.16", "01.01.2026", TVersionVerdict::Newer},
        {"10.15", "29.10.2026", "11.0", "01.01.2026", TVersionVerdict::Newer}, // not 110 < 1015
        {"10.15", "29.10.2026", "10.15", "30.10.2026", TVersionVerdict::Newer},
        {"10.15", "29.10.2026", "10.15", "29.10.2026", TVersionVerdict::Current},
        {"10.15", "29.10.2026", "10.9", "01.01.2027", TVersionVerdict::Newer},    // older number, later date
        {"10.15", "29.10.2026", "10.9", "01.01.2026", TVersionVerdict::Current},
        {"10.15", "29.10.2026", "10.15.1", "29.10.2026", TVersionVerdict::Newer},
        {"10.15", "29.10.2026", "zehn", "01.01.2027", TVersionVerdict::Unknown},
        {"10.15", "29.10.2026", "10.15", "bald", TVersionVerdict::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersions(QString::fromLatin1(c.current), QString::fromLatin1(c.currentDate), QString::fromLatin1(c.available),
                                  QString::fromLatin1(c.availableDate)),
                  c.verdict)
            << c.available << " " << c.availableDate;
}

TEST(UpdateVersions, TheCheckFileGivesItsValuesFromTheFourthLineOn)
{
    // Three lines carry no description, so there is no result at all rather than one with an empty
    // text.
    EXPECT_FALSE(ParseCheckFile("V=11.0\nD=01.01.2027\nT=All\n").has_value());
    // Values go by line position, not by key: "V" serves as well as "Version", and a third line
    // without "=" is taken whole. Only the first description line loses its key, so "Zweite=Zeile"
    // stays complete.
    const auto a = ParseCheckFile("V=11.0\r\nD=01.01.2027\r\nAll\r\nText=Erste\r\nZweite=Zeile\r\n");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->Version, QStringLiteral("11.0"));
    EXPECT_EQ(a->Type, QStringLiteral("All"));
    EXPECT_EQ(a->Description, QStringLiteral("Erste\nZweite=Zeile"));
    // The parser does not judge the values, so "2" passes as a date here. CompareVersions is the
    // one to turn such a date into Unknown.
    const auto b = ParseCheckFile("V=1\nD=2\nT=3\nOhne Gleichheitszeichen\nweiter");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->Description, QStringLiteral("Ohne Gleichheitszeichen\nweiter"));
}

TEST(UpdateVersions, OnlySecureAddressesAreFetched)
{
    EXPECT_TRUE(UpdateUrlAllowed(QUrl(QStringLiteral("https://download.example.org/Setup.dat"))));
    // Plain http passes for the loopback address but not for a remote host. The dialog tests below
    // depend on this exception.
    EXPECT_TRUE(UpdateUrlAllowed(QUrl(QStringLiteral("http://127.0.0.1:8080/Setup.dat"))));
    EXPECT_FALSE(UpdateUrlAllowed(QUrl(QStringLiteral("http://download.example.org/Setup.dat"))));
    EXPECT_FALSE(UpdateUrlAllowed(QUrl(QStringLiteral("ftp://download.example.org/Setup.dat"))));
    EXPECT_FALSE(UpdateUrlAllowed(QUrl(QStringLiteral("file:///tmp/Setup.dat"))));
    EXPECT_EQ(InstallerUrl(QUrl(QStringLiteral("https://d.example.org/x/Setup_Quillmap10.dat")), QStringLiteral(".tar.gz")),
              QUrl(QStringLiteral("https://d.example.org/x/Setup_Quillmap10.tar.gz")));
}

TEST_F(UpdateCheck, TheCheckTellsWhetherANewerVersionExists)
{
    struct Case {
        const char *version, *date, *message;
    };
    // The last two rows enclose the program's own version: 10.15 of 29.10.2026 is current and one
    // day later is newer. The table has to move along when that version changes.
    const Case cases[] = {
        {"10.16", "01.01.2026", "Eine neuere Programm-Version liegt vor!"},
        {"11.0", "01.01.2026", "Eine neuere Programm-Version liegt vor!"},
        {"10.15", "30.10.2026", "Eine neuere Programm-Version liegt vor!"},
        {"10.15", "29.10.2026", "Ihr Programm ist aktuell!"},
    };
    for (const Case &c : cases) {
        http.pages[QStringLiteral("/Setup_Quillmap10_ARM_MAC.dat")] = {200, checkFile(QString::fromLatin1(c.version), QString::fromLatin1(c.date))};
        TF_Update d;
        // The checks follow at once, so the click must not return before the answer has arrived
        // and been shown.
        d.bnManualCheck->click();
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.message)) << c.version;
        EXPECT_EQ(d.lbVerAv->text(), QString::fromLatin1(c.version) + QStringLiteral(" (") + QString::fromLatin1(c.date) + QLatin1Char(')'));
        EXPECT_EQ(d.mInfo->toPlainText(), QStringLiteral("Neue Funktionen\nZweite Zeile"));
        // This holds for the "aktuell" row too: a check file that could be read is enough to offer
        // the download.
        EXPECT_TRUE(d.bnDownLoadInstall->isEnabled());
    }
    EXPECT_EQ(IniReadString(QStringLiteral("Updates"), QStringLiteral("LastCheck"), QString()),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

// An error page or an answer beyond 1 MB is no check file: nothing is read from it.
TEST_F(UpdateCheck, AnErrorPageOrAnOversizeAnswerIsNoCheckFile)
{
    // The limit is 1,048,576 bytes and this body has ten more. Its status is 200, so the status
    // gives no ground for refusing it.
    http.pages[QStringLiteral("/Setup_Quillmap10_ARM_MAC.dat")] = {200, QByteArray(1024 * 1024 + 10, 'x')};
    for (int round = 0; round < 2; ++round) {
        TF_Update d;
        // Emptied so that the count below covers this round's message alone.
        responder.Clear();
        d.bnManualCheck->click();
        ASSERT_EQ(responder.Messages().size(), 1);
        EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Konnte Prüfdatei ") + d.UpdateCheckURL + QStringLiteral(" nicht laden\n")))
            << lastMessage().toStdString();
        EXPECT_EQ(d.lbVerAv->text(), QStringLiteral("-"));
        EXPECT_FALSE(d.bnDownLoadInstall->isEnabled());
        http.pages.clear(); // then a 404 page
    }
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("404")));
}

TEST_F(UpdateCheck, OnlyAnArchiveWithTheMakersSignatureIsKept)
{
    const QByteArray archive = QByteArray("Quillmap 10.16 ") + QByteArray(100000, 'a');
    const QString target = downloads + QStringLiteral("/Setup_Quillmap10_ARM_MAC.tar.gz");
    QDir().mkpath(downloads);
    // A file left by an earlier run would let the open below succeed without any download.
    QFile::remove(target);
    http.pages[QStringLiteral("/Setup_Quillmap10_ARM_MAC.dat")] = {200, checkFile(QStringLiteral("10.16"), QStringLiteral("01.01.2027"))};
    http.pages[QStringLiteral("/Setup_Quillmap10_ARM_MAC.tar.gz")] = {200, archive};
    // The signature is a separate file named after the archive plus ".sig", made over the
    // archive's exact bytes.
    http.pages[QStringLiteral("/Setup_Quillmap10_ARM_MAC.tar.gz.sig")] = {200, key.Sign(archive)};
    TF_Update d;
    // The check comes first because a click on a disabled button does nothing, and the download is
    // offered after a check file has been read.
    d.bnManualCheck->click();
    d.bnDownLoadInstall->click();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << lastMessage().toStdString();
    EXPECT_EQ(f.readAll(), archive);
    f.close();
    EXPECT_FALSE(QFileInfo(target).isExecutable());
    EXPECT_TRUE(lastMessage().contains(target));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(downloads)); // the folder, never the file

    // A changed archive with the old signature, then one without signature: deleted, the
    // verified file from before stays.
    http.pages[QStringLiteral("/Setup_Quillmap10_ARM_MAC.tar.gz")] = {200, archive + "boese"};
    // Round 0 meets five extra bytes that the old signature does not cover. The removal at its end
    // makes round 1 get a 404 for the signature, and both must end in the same message.
    for (int round = 0; round < 2; ++round) {
        d.bnDownLoadInstall->click();
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("keine gültige Signatur"))) << lastMessage().toStdString();
        // The earlier archive must survive byte for byte, so a download may replace it only after
        // its signature has been checked.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), archive);
        f.close();
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        http.pages.remove(QStringLiteral("/Setup_Quillmap10_ARM_MAC.tar.gz.sig"));
    }
    // Still the one entry from the good download: a refused archive opens no folder.
    EXPECT_EQ(recorder.opened.size(), 1);
}

TEST_F(UpdateCheck, TheSettingsPageKeepsIntervalAndKind)
{
    // The list has no choice for 14, so the dialog falls back to "Keine (manuel)", and 0 is stored
    // by the time it has been closed.
    IniWriteInteger(QStringLiteral("Updates"), QStringLiteral("Interval"), 14);
    IniWriteString(QStringLiteral("Updates"), QStringLiteral("Update-Type"), QStringLiteral("Bugfix"));
    {
        TF_Update d;
        EXPECT_EQ(d.cbInterval->currentText(), QStringLiteral("Keine (manuel)"));
        EXPECT_EQ(d.cbCheckType->currentIndex(), 1);
        d.bnClose->click();
    }
    EXPECT_EQ(IniReadInteger(QStringLiteral("Updates"), QStringLiteral("Interval"), -1), 0);
    TF_Update d;
    d.cbInterval->setCurrentIndex(2);
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so the test sends it. Index 2 is stored as 7.
    emit d.cbInterval->activated(2);
    EXPECT_EQ(IniReadInteger(QStringLiteral("Updates"), QStringLiteral("Interval"), -1), 7);
    EXPECT_EQ(IniReadString(QStringLiteral("Updates"), QStringLiteral("Update-Type"), QString()), QStringLiteral("Bugfix"));
}

#include "test_update_check.moc"
