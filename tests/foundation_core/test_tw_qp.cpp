// The quoted-printable codec of the vCard files.
#include <gtest/gtest.h>

#include "tw_qp.h"

#include <QStringList>

namespace {
QString S(const char *s)
{
    return QString::fromUtf8(s);
}
} // namespace

TEST(QuotedPrintable, Encode)
{
    const QString qp = QStringLiteral("QUOTED-PRINTABLE");
    struct Case {
        const char *text, *encoding, *result;
    } cases[] = {
        {"Grüße", "QUOTED-PRINTABLE", "Gr=FC=DFe"},
        {"Grüße", "8-BIT", "Grüße"},
        {"Grüße", "quoted-printable", "Grüße"},
        {"ÖÄÜöäü", "QUOTED-PRINTABLE", "=D6=C4=DC=F6=E4=FC"},
        {"a\r\nb", "QUOTED-PRINTABLE", "a=0D=0Ab"},
        {"a=b é\t", "QUOTED-PRINTABLE", "a=b é\t"}, // nothing else is escaped
        {"", "QUOTED-PRINTABLE", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeQuotedPrintable(S(c.text), S(c.encoding)), S(c.result)) << c.text << " " << c.encoding;

    const QString s74(74, QLatin1Char('x')), s75(75, QLatin1Char('x'));
    EXPECT_EQ(EncodeQuotedPrintable(s74, qp), s74);
    EXPECT_EQ(EncodeQuotedPrintable(s75, qp), s74 + QStringLiteral("=\r\nx"));

    // 73 plain + ü: 76 characters; the break goes before "=FC".
    const QString s73(73, QLatin1Char('x'));
    EXPECT_EQ(EncodeQuotedPrintable(s73 + S("ü"), qp), s73 + QStringLiteral("=\r\n=FC"));
    // 72 plain + ü: the escape sits at 73..75, "=" at j-2: the break goes before it.
    const QString s72(72, QLatin1Char('x'));
    EXPECT_EQ(EncodeQuotedPrintable(s72 + S("ü"), qp), s72 + QStringLiteral("=\r\n=FC"));
    // 74 plain + ü: the escape starts at j+... no split: break after 74 characters.
    EXPECT_EQ(EncodeQuotedPrintable(s74 + S("ü"), qp), s74 + QStringLiteral("=\r\n=FC"));

    // Long text: no line longer than 74 characters plus "=", no escape split.
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += S("Grüße aus Köln, ");
    const QStringList lines = EncodeQuotedPrintable(longText, qp).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 5);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 75);
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char('=')));
        EXPECT_FALSE(lines[i].chopped(1).right(2).contains(QLatin1Char('='))) << lines[i].toStdString();
    }
}

TEST(QuotedPrintable, Decode)
{
    struct Case {
        const char *params, *text, *result;
    } cases[] = {
        {"ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8", "Gr=C3=BC=C3=9Fe", "Grüße"},
        {"CHARSET=UTF-8", "Gr=C3=BC=C3=9Fe", "Gr=C3=BC=C3=9Fe"},
        {"encoding=quoted-printable", "Gr=FC=DFe", "Grüße"},
        {"QUOTED-PRINTABLE;8-BIT", "Gr=FC", "Gr=FC"},
        {"QUOTED-PRINTABLE", "=C3=96=C3=84=C3=9C=D6=C4=DC", "ÖÄÜÖÄÜ"},
        {"QUOTED-PRINTABLE", "a=0D=0Ab", "a\r\nb"},
        {"QUOTED-PRINTABLE", "=fc =3D x=\r\ny", "=fc =3D x=\r\ny"}, // nothing else is decoded
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeQuotedPrintable(S(c.params), S(c.text)), S(c.result)) << c.params << " " << c.text;
    EXPECT_EQ(DecodeQuotedPrintable(QStringLiteral("Gr=C3=BC=FC")), S("Grüü"));
}

TEST(QuotedPrintable, RoundTrip)
{
    const QString qp = QStringLiteral("QUOTED-PRINTABLE");
    for (const char *t : {"Grüße\r\nAus Köln", "ÄÖÜäöüß", "a = b", "x\ny"}) {
        const QString text = S(t);
        EXPECT_EQ(DecodeQuotedPrintable(qp, EncodeQuotedPrintable(text, qp)), text) << t;
    }
}
