// Journeys of e-mail, dialing, web page, invoicing and letters: the user reaches each through the
// menus, keys and buttons of the main window; what other programs would have received is
// recorded by the desktop's link handlers and the program starter, never opened for real.
#include "journey_packages.h"
#include "journey_support.h"

#include "adr_session.h"
#include "fnewmail.h"
#include "frm_phone.h"
#include "ftvtemplate.h"
#include "phone_numbers.h"
#include "tw_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QUrl>

#include <zip.h>

namespace {

// Stands in for the desktop and the program starter while it lives: links of the five schemes and
// program starts end up in its two lists. Create it before StartProgram and let it outlive
// EndProgram, so the whole session is covered. It is a QObject because Qt delivers a link by
// calling a slot.
class Recorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
    QList<QStringList> Starts; // program, then its arguments
    Recorder()
    {
        // Qt finds the slot by its name in this string, so renaming open() compiles but loses the
        // links.
        for (const char *s : {"mailto", "tel", "http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "open");
        // The lambda notes the call and answers true without starting a process. The replaced
        // starter is kept for the destructor.
        m_previous = SetProgramStarter([this](const QString &P, const QStringList &A) {
            Starts.append(QStringList{P} + A);
            return true;
        });
    }
    ~Recorder() override
    {
        // Keep this scheme list equal to the one in the constructor.
        for (const char *s : {"mailto", "tel", "http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
        // The lambda holds this object's address, so it must not stay installed after the object
        // is gone.
        SetProgramStarter(m_previous);
    }
public slots:
    void open(const QUrl &Url) { Urls << Url; }

private:
    TProgramStarter m_previous;
};

// Replaces the whole settings file. Both tests call it before StartProgram so that the program
// starts with these values. It returns void because ASSERT_TRUE needs that.
void WriteSettings(const QString &Home, const QByteArray &Text)
{
    QDir().mkpath(Home + QStringLiteral("/.config/Quillmap"));
    QFile f(Home + QStringLiteral("/.config/Quillmap/Quillmap.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
}

} // namespace

// One session runs through four hand-offs and the recorder's lists are not cleared in between, so
// the sizes checked are running totals.
TEST_F(Journey, MailDialWebAndInvoiceReachTheOtherPrograms)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    WriteSettings(qEnvironmentVariable("HOME"), "[Optionen]\nUsePhoneExtern=1\nPhoneprog=/opt/dialer/wahl\nUsePhoneParameter=1\n"
                                                "Tallybrook=/opt/tallybrook/tb\n");
    Recorder rec;
    StartProgram({file});
    // Points into the open address list, so what is compared with it is checked before EndProgram.
    const TAdresse *a = Session().AdrList.Items(Session().CurrentAdrIndex);
    ASSERT_FALSE(a->eMail.isEmpty());
    ASSERT_FALSE(a->Telefon1.isEmpty());

    // Ctrl+E: the compose window; subject and text typed, "Senden".
    OnModal([](QWidget *m) {
        auto *mail = qobject_cast<Tf_NewMail *>(m);
        ASSERT_NE(mail, nullptr) << qPrintable(m->windowTitle());
        journey::Type(mail->edSubject, QStringLiteral("Grüße & 100% #1"));
        journey::Type(mail->mNote, QStringLiteral("Hallo"));
        journey::PressButton(mail, QStringLiteral("Senden"));
    });
    Keys(Qt::Key_E, Qt::ControlModifier);
    // A used answer alone does not mean the window has closed; the next key must reach the main
    // window, hence the second condition.
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_EQ(rec.Urls.size(), 1);
    // The subject holds characters with a meaning in a link: a bare "&" would begin another field
    // and a bare "#" would end the query. So "&" must arrive as %26, "%" as %25, "#" as %23 and
    // "ü" as its UTF-8 bytes %C3%BC.
    EXPECT_EQ(rec.Urls[0].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:") + a->eMail + QStringLiteral("?subject=Gr%C3%BC%C3%9Fe%20%26%20100%25%20%231&body=Hallo"));

    // Ctrl+T: the dial window; "Wählen" starts the dialer with the cleaned number as one argument.
    OnModal([](QWidget *m) {
        auto *phone = qobject_cast<Tfrm_Phone *>(m);
        ASSERT_NE(phone, nullptr) << qPrintable(m->windowTitle());
        journey::PressButton(phone, QStringLiteral("Wählen"));
    });
    Keys(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_EQ(rec.Starts.size(), 1);
    // The expected number comes from the program's own parser, so this checks the hand-off and not
    // the parsing rules.
    const TPhoneNumber dialled = ParsePhoneNumber(a->Telefon1.view(), PhoneRegionOf(a));
    ASSERT_TRUE(dialled.IsNumber) << a->Telefon1.toStdString();
    EXPECT_EQ(rec.Starts[0], (QStringList{QStringLiteral("/opt/dialer/wahl"), dialled.Canonical}));

    // The web page: this address has none, which the program says.
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("keine Internetadresse"));
    Menu(QStringLiteral("mnu_Internet"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed(); })) << qPrintable(ModalLog());

    // A new bill: the invoicing program's text on the clipboard.
    Menu(QStringLiteral("mnu_NewBill"));
    const QString clip = QApplication::clipboard()->text();
    // The line break after the name makes the whole field count; a longer name with the same
    // beginning would fail.
    EXPECT_TRUE(clip.startsWith(QStringLiteral("=TBQNEW-BILL=\nName:") + a->Name + QLatin1Char('\n'))) << qPrintable(clip);
    EXPECT_TRUE(clip.contains(QStringLiteral("\neMail:") + a->eMail + QLatin1Char('\n')));
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    // Still one link and one start: the web page message, the bill and the program's end added
    // none.
    EXPECT_EQ(rec.Urls.size(), 1);
    EXPECT_EQ(rec.Starts.size(), 1);
}

TEST_F(Journey, LetterFromATemplateIsFilledAndHandedToTheWordProcessor)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString home = qEnvironmentVariable("HOME");
    // The entry is name, program and template folder, parted by semicolons; the second part is
    // what must be started below.
    WriteSettings(home, "[Textverarbeitungen]\nWP1=LibreOffice;/opt/office/soffice;" + QFile::encodeName(Path(QStringLiteral("Vorlagen"))) +
                            "\n");
    Recorder rec;
    StartProgram({file});
    const TAdresse *a = Session().AdrList.Items(Session().CurrentAdrIndex);
    // Copied as UTF-8 bytes, because it is compared with the package's XML after the program has
    // ended. The address needs a first name, or the text would begin with a space.
    const QByteArray name = (a->Vorname + QLatin1Char(' ') + a->Name).toUtf8();
    // The template the user keeps in the data folder's "Vorlagen".
    const QString folder = AddTrailingSlash(DataDir) + QStringLiteral("Vorlagen");
    QDir().mkpath(folder);
    {
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(folder + QStringLiteral("/Brief.ott")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        // libzip does not copy these buffers and reads them in zip_close, so they must live until
        // then.
        static const QByteArray mime("application/vnd.oasis.opendocument.text-template");
        static const QByteArray text("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                                     "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                                     "<text:p><text:bookmark text:name=\"Adr_Alles\"/></text:p>"
                                     "<text:p><text:bookmark text:name=\"Betreff\"/></text:p></office:text></office:body>"
                                     "</office:document-content>");
        // Added first because an OpenDocument package begins with its mimetype entry; the filled
        // copy is checked for the same order.
        zip_file_add(z, "mimetype", zip_source_buffer(z, mime.constData(), zip_uint64_t(mime.size()), 0), 0);
        zip_file_add(z, "content.xml", zip_source_buffer(z, text.constData(), zip_uint64_t(text.size()), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }

    OnModal([](QWidget *m) {
        auto *letter = qobject_cast<TF_TVTemplate *>(m);
        ASSERT_NE(letter, nullptr) << qPrintable(m->windowTitle());
        // The user's own template beside the sample letters the program lays out; it sorts first.
        ASSERT_EQ(letter->lbReports->count(), 3);
        // No row is clicked, so OK takes the preselected one; this makes sure it is the template
        // written above.
        ASSERT_EQ(letter->lbReports->currentItem()->text(), QStringLiteral("Brief.ott"));
        journey::Type(letter->edBetreff, QStringLiteral("Kündigung & Rückfrage"));
        journey::PressButton(letter, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("NeuerBrief1"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_EQ(rec.Starts.size(), 1) << qPrintable(ModalLog());
    ASSERT_EQ(rec.Starts[0].size(), 2);
    EXPECT_EQ(rec.Starts[0][0], QStringLiteral("/opt/office/soffice"));
    const QString copy = rec.Starts[0][1];
    EXPECT_TRUE(copy.startsWith(home + QStringLiteral("/.cache/Quillmap/Briefe/"))) << qPrintable(copy);
    // Tests the folder holding the copy: mode 0700 leaves nothing after the mask, while 0750 would
    // leave ReadGroup and fail.
    EXPECT_EQ(QFile::permissions(QFileInfo(copy).path()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    QByteArray first;
    const QByteArray content = journey::PackageEntryText(copy, "content.xml", &first);
    EXPECT_EQ(first, QByteArray("mimetype"));
    // The literal is split after \xBC because the "c" that follows is a hex digit and would be
    // read as part of the escape. The "&" must be escaped as &amp; to keep the XML well formed.
    EXPECT_TRUE(content.contains("K\xC3\xBCndigung &amp; R\xC3\xBC" "ckfrage")) << content.constData();
    EXPECT_TRUE(content.contains(name)) << content.constData();
    // The bookmarks must be replaced by their text, not left beside it.
    EXPECT_FALSE(content.contains("<text:bookmark"));
}

#include "test_journey_mail.moc"
