// Links, dial numbers, web addresses and clipboard texts handed to other programs.
#include "adr_record.h"
#include "mail_links.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

struct MainLinkCase {
    const char *recipient, *name, *salutation;
    bool withNames;
    const char *link;
};

TEST(MailLinks, MainWindowLinkEncodesValuesAndKeepsItsShape)
{
    const MainLinkCase cases[] = {
        {"anna@x.de", "Anna Berg", "", false, "mailto:anna@x.de"},
        {"anna@x.de", "Anna Berg", "Liebe Anna", false, "mailto:anna@x.de?body=Liebe%20Anna%2C"},
        {"anna@x.de", "Anna Berg", "", true, "mailto:Anna%20Berg%20%3Canna@x.de%3E"},
        {"anna@x.de", "", "", true, "mailto:%20%3Canna@x.de%3E"},
        // "&", "?", "#" and "%" in a salutation neither cut the body nor add a header.
        {"a@x.de", "", "Hallo Tom & Jerry? #1 100%", false, "mailto:a@x.de?body=Hallo%20Tom%20%26%20Jerry%3F%20%231%20100%25%2C"},
        {"a@x.de", "Jürgen Groß", "Grüße", true, "mailto:J%C3%BCrgen%20Gro%C3%9F%20%3Ca@x.de%3E?body=Gr%C3%BC%C3%9Fe%2C"},
        // A recipient text with "?" cannot smuggle a header into the link.
        {"a@x.de?bcc=spy@y.de", "", "", false, "mailto:a@x.de%3Fbcc%3Dspy@y.de"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindowMailLink(QString::fromUtf8(c.recipient), QString::fromUtf8(c.name), QString::fromUtf8(c.salutation), c.withNames),
                  QString::fromUtf8(c.link))
            << c.link;
}

struct ComposeCase {
    const char *to, *cc, *bcc, *subject, *body;
    const char *link;
};

TEST(MailLinks, ComposeLinkExamplesAndEscapes)
{
    const ComposeCase cases[] = {
        {"anna , ben", "", "", "", "", "mailto:anna,ben"},
        {"anna", "", "", "Tee & Kuchen?", "Zeile 1\nZeile 2", "mailto:anna?subject=Tee%20%26%20Kuchen%3F&body=Zeile%201%0D%0AZeile%202"},
        {"anna", "ben", "cora", "", "", "mailto:anna?cc=ben&bcc=cora&subject="},
        {"", "ben", "", "", "", "mailto:?cc=ben&subject="},
        {"", "", "cora", "", "", "mailto:?bcc=cora&subject="},
        {",anna,,ben", "", "", "", "", "mailto:anna,,ben"},
        {"anna", "", "", "", "Text", "mailto:anna?body=Text"},
        {"anna", "", "", "Er sagt \"ja\"", "", "mailto:anna?subject=Er%20sagt%20%22ja%22"},
        // "%" and "#" reach the mail program as typed: "%41" stays "%41", "#" does not cut the rest.
        {"anna", "", "", "100% #1", "%41 & # Ende", "mailto:anna?subject=100%25%20%231&body=%2541%20%26%20%23%20Ende"},
        // Umlauts stay as they are; control characters other than the line feed are escaped.
        {"anna", "", "", "Grüße", "a\tb\r\nc", "mailto:anna?subject=Grüße&body=a%09b%0D%0Ac"},
        {"anna&bob?", "", "", "", "", "mailto:anna%26bob%3F"},
    };
    for (const auto &c : cases) {
        TComposeMail m{QString::fromUtf8(c.to), QString::fromUtf8(c.cc), QString::fromUtf8(c.bcc), QString::fromUtf8(c.subject),
                       QString::fromUtf8(c.body), {}};
        EXPECT_EQ(ComposeMailLink(m), QString::fromUtf8(c.link)) << c.link;
    }
}

TEST(MailLinks, ComposeLinkAttachments)
{
    TComposeMail m{QStringLiteral("anna"), {}, {}, QStringLiteral("Hi"), {}, {QStringLiteral("/tmp/a b.pdf"), QStringLiteral("/tmp/c&d%.txt")}};
    EXPECT_EQ(ComposeMailLink(m), QStringLiteral("mailto:anna?subject=Hi&attachment=%22/tmp/a b.pdf%22%0A %22/tmp/c%26d%25.txt%22"));
    // Without any other part the attachment still follows a "?", not the recipient.
    m.Subject.clear();
    m.Attachments = {QStringLiteral("/x")};
    EXPECT_EQ(ComposeMailLink(m), QStringLiteral("mailto:anna?attachment=%22/x%22"));
}

TEST(MailLinks, PellucardMarkerAndClipboardText)
{
    EXPECT_EQ(PellucardMarkerPath(QStringLiteral("/home/u/.config/Quillmap/Quillmap.cfg")),
              QStringLiteral("/home/u/.config/Pellucard/PLIsRunnging.info"));
    EXPECT_EQ(PellucardClipboardText(QStringLiteral("mailto:a")), QStringLiteral("==PELLUCARD_PARAINFO==mailto:a"));
}

TEST(MailLinks, DialNumbers)
{
    struct Case {
        const char *entry;
        bool keep;
        const char *dialled, *shown, *removed;
    };
    // A number is dialled as the number it is: "+", its digits and an extension apart; a national
    // number of the address's country. Text that is no number is cleaned as typed.
    const Case cases[] = {
        {"0228 / 123-45 < Tel. 1 >", false, "+4922812345", "0228  123-45 ", "/"},
        {"0228 123", false, "+49228123", "", ""}, // typed without "<": dialled, not shown
        {"030 123 ext 45 < Tel. 2 >", false, "+4930123;ext=45", "030 123  45 ", "ext"},
        {"+49 30 1234 < Handy >", false, "+49301234", "+49 30 1234 ", ""},
        {"+49 (0)30 987654-0 < Tel. 1 >", true, "+49309876540", "+49 030 987654-0 ", "()"},
        {"+49 MOBIL < Handy >", false, "49", "+49  ", "MOBIL"},
        {"  Zentrale 0800 < x >", false, "0800", "   0800 ", "Zentrale"},
        // No trunk prefix: the country is not certain, so the digits go out as typed.
        {"555-555-1114 < Tel. 1 >", false, "5555551114", "555-555-1114 ", ""},
        {"(212) 555-0100 < Tel. 1 >", false, "212 5550100", "212 555-0100 ", "()"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CleanDialNumber(QString::fromUtf8(c.entry), c.keep, QStringLiteral("DE")), QString::fromUtf8(c.dialled))
            << c.entry;
        QString removed;
        EXPECT_EQ(DialDisplayNumber(QString::fromUtf8(c.entry), removed), QString::fromUtf8(c.shown)) << c.entry;
        EXPECT_EQ(removed, QString::fromUtf8(c.removed)) << c.entry;
    }
    // An address in a country the program does not know: a national number as typed, an
    // international one as the number it is.
    EXPECT_EQ(CleanDialNumber(QStringLiteral("030 9876540"), false, QString()), QStringLiteral("030 9876540"));
    EXPECT_EQ(CleanDialNumber(QStringLiteral("0043 1 234567"), false, QString()), QStringLiteral("+431234567"));
}

TEST(MailLinks, PhoneEntriesOfAnAddress)
{
    TAdresse a;
    a.Telefon1 = QStringLiteral("0228 1");
    a.Handy2 = QStringLiteral("0171 2");
    a.Feld3 = QStringLiteral("Tel Büro: 0123 456");
    a.Feld5 = QStringLiteral("tel: 0123");
    a.Feld6 = QStringLiteral("Telefax ohne Doppelpunkt");
    a.Feld7 = QStringLiteral("Fax: 0999");
    EXPECT_EQ(PhoneEntries(&a), (QStringList{QStringLiteral("0228 1 < Tel. 1 >"), QStringLiteral("0171 2 < Handy2 >"),
                                             QStringLiteral("0123 456 < Büro >"), QStringLiteral("0123")}));
    EXPECT_TRUE(PhoneEntries(nullptr).isEmpty());
}

TEST(MailLinks, WebAddressesOnlyForTheWeb)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://example.de", "http://example.de"},
        {"https://x.de/a?b=1", "https://x.de/a?b=1"},
        {"www.example.de", "http://www.example.de"},
        {" example.de/seite ", "http://example.de/seite"},
        {"example.de:8080/x", "http://example.de:8080/x"},
        {"FTP://ftp.x.de", "ftp://ftp.x.de"},
        // Refused: local files, programs, desktop entries and other schemes.
        {"file:///etc/passwd", nullptr},
        {"FILE:/home/u/x.desktop", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"~/start.desktop", nullptr},
        {"./run.sh", nullptr},
        {"javascript:alert(1)", nullptr},
        {"smb://host/share", nullptr},
        {"mailto:a@b.de", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const auto &[text, want] : cases) {
        QUrl url;
        const bool ok = WebAddressUrl(QString::fromUtf8(text), url);
        EXPECT_EQ(ok, want != nullptr) << text;
        if (want)
            EXPECT_EQ(url.toString(), QString::fromUtf8(want)) << text;
        else
            EXPECT_TRUE(url.isEmpty()) << text;
    }
}

TEST(MailLinks, InvoiceClipboardText)
{
    EXPECT_EQ(InvoiceClipboardText(InvoiceBillMarker, nullptr), QStringLiteral("=TBQNEW-BILL="));
    TAdresse a;
    a.Name = QStringLiteral("Berg");
    a.Info = QStringLiteral("Zeile 1") + QChar(2) + QStringLiteral("Zeile 2");
    a.Tabelle3 = QStringLiteral("x") + QChar(3) + QStringLiteral("  ");
    const QStringList lines = InvoiceClipboardText(InvoiceOrderMarker, &a).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 60);
    EXPECT_EQ(lines[0], QStringLiteral("=TBQNEW-ORDER="));
    EXPECT_EQ(lines[1], QStringLiteral("Name:Berg"));
    EXPECT_EQ(lines[2], QStringLiteral("Name2:")); // an empty value keeps its line
    EXPECT_EQ(lines[15], QStringLiteral("Anrede:"));
    EXPECT_EQ(lines[45], QStringLiteral("Info:Zeile 1") + QChar(2) + QStringLiteral("Zeile 2"));
    // The whole text is trimmed at its end: trailing control characters and blanks go.
    EXPECT_EQ(lines[59], QStringLiteral("Tabelle3:x"));
}

} // namespace
