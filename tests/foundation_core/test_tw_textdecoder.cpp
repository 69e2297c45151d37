// The one text decoder: marks, UTF-16 without a mark, UTF-8, and the code page judged by the
// letters of text in other programs' 8-bit encodings.
#include "tw_codepage.h"
#include "tw_textdecoder.h"
#include "test_support.h"

#include <gtest/gtest.h>

using qlmtest::Utf16WithoutMark;

// Address lists as other programs write them, each in its code page: the guess reads every one
// back as it was written.
TEST(TextDecoder, CodePageGuessReadsTheTextAsWritten)
{
    struct Case {
        const char *what, *text, *codePage;
        int copies;
    };
    const Case cases[] = {
        {"German, 1252 punctuation",
         "Name;Vorname;Ort;Info\nMüller;Jürgen;München;„Zum Löwen“ – 5 €\nWeiß;Björn;Düsseldorf;Füße\n", "CP1252", 1},
        {"German, many lines", "Name;Vorname;Ort;Info\nMüller;Jürgen;München;Größe: 42\nÖl;Änne;Köln;süße Grüße\n", "CP1252", 300},
        // Short all-accented words that a detector takes for Greek ("ΡΡ"), Arabic ("طوه") or Hebrew.
        {"Spanish word a detector reads as Greek", "Name;Vorname;Ort\r\nÑÑ;Ana;Madrid\r\n", "CP1252", 1},
        {"Nordic word a detector reads as Arabic", "Name;Vorname;Ort\r\nØæå;Ole;Oslo\r\n", "CP1252", 1},
        {"both, commas", "Name,Vorname,Info\r\nÑÑ,Øæå,æøå\r\n", "CP1252", 1},
        {"both, lines of their own", "N;V\r\nØæå;ÑÑ\r\nÆØÅ;ÑÑ\r\n", "CP1252", 1},
        {"Spanish, French, Nordic",
         "Name;Vorname;Ort\nNúñez;José;Logroño\nLefèvre;Hélène;Besançon\nØvergård;Åse;Tromsø\nGonçalves;João;São Paulo\n", "CP1252", 1},
        // Central European: today's "Dvoøák" and "£ód¼".
        {"Czech, 1250", "Name;Vorname;Ort\r\nDvořák;Antonín;Praha\r\nNovák;Jiří;Brno\r\nČerný;Tomáš;Plzeň\r\n", "CP1250", 1},
        {"Polish, 1250", "Name;Vorname;Ort\r\nWiśniewski;Paweł;Łódź\r\nWójcik;Małgorzata;Poznań\r\n", "CP1250", 1},
        {"Polish, ISO-8859-2", "Name;Vorname;Ort\r\nWiśniewski;Paweł;Łódź\r\nWójcik;Małgorzata;Poznań\r\n", "ISO-8859-2", 1},
        {"Slovak, ISO-8859-2", "Name;Vorname;Ort\r\nKováčová;Ľubica;Košice\r\nŠťastný;Dušan;Žilina\r\n", "ISO-8859-2", 1},
        {"Hungarian, 1250", "Name;Vorname;Ort\r\nKovács;Zoltán;Győr\r\nHorváth;Őrs;Szeged\r\n", "CP1250", 1},
        // Baltic: today's "Đimkűnienë" (1250) and "Bçrziòð" (1252).
        {"Lithuanian, 1257", "Pavardė;Vardas;Miestas\r\nŠimkūnienė;Rūta;Vilnius\r\nŽukauskas;Jonas;Klaipėda\r\n",
         "WINDOWS-1257", 1},
        {"Lithuanian name alone, 1257", "Name;Vorname\r\nŠimkūnienė;Rūta\r\n", "WINDOWS-1257", 1},
        {"Latvian, 1257", "Uzvārds;Vārds;Pilsēta\r\nBērziņš;Jānis;Rīga\r\nOzoliņa;Līga;Liepāja\r\n", "WINDOWS-1257", 1},
        {"Estonian, 1257", "Perekonnanimi;Eesnimi;Linn\r\nTamm;Jüri;Tallinn\r\nŠmidt;Tõnis;Pärnu\r\nKõiv;Žanna;Võru\r\n",
         "WINDOWS-1257", 1},
        // Turkish: yesterday's "Ayţe Yýlmaz" of "Ýstanbul" (1250). "ş", "ı", "ğ" are "þ", "ý", "ð"
        // in 1252, "ţ", "ý", "đ" in 1250; the other letters are 1252's.
        {"Turkish, 1254", "Ad;Soyad;Şehir\r\nAyşe;Yılmaz;İstanbul\r\nMehmet;Öztürk;Muğla\r\nŞükrü;Doğan;Eskişehir\r\n",
         "WINDOWS-1254", 1},
        {"Turkish, one address", "Vorname;Name;Ort\r\nAyşe;Yılmaz;İstanbul\r\n", "WINDOWS-1254", 1},
        {"Turkish in a German list", "Name;Vorname;Straße;Ort\r\nYılmaz;Ayşe;Hauptstraße 5;Köln\r\nMüller;Jürgen;Weg 1;Düsseldorf\r\n",
         "WINDOWS-1254", 1},
        // What the Turkish page reads as Turkish words stays where it was written.
        {"Czech adjectives alone, 1250", "Name;Ort\r\nNový;Malý\r\n", "CP1250", 1},
        {"Czech name in a German list, 1252", "Name;Straße;Ort\r\nMüller;Hauptstraße 1;Köln\r\nDvorský;Weg 2;Süßen\r\n", "CP1252", 1},
        {"Icelandic, 1252", "Nafn;Bær\r\nGuðrún Þórðardóttir;Reykjavík\r\nEyþór Sigurðsson;Akureyri\r\n", "CP1252", 1},
        // Other scripts, found by the detector and confirmed by their words.
        {"Cyrillic, 1251", "Фамилия;Имя;Город\nИванов;Иван;Москва\nПетрова;Мария;Санкт-Петербург\n", "WINDOWS-1251", 1},
        {"Cyrillic, KOI8-R", "Фамилия;Имя;Город\nИванов;Иван;Москва\nПетрова;Мария;Санкт-Петербург\nСмирнов;Алексей;Новосибирск\n",
         "KOI8-R", 40},
        {"Greek", "Επώνυμο;Όνομα;Πόλη\nΠαπαδόπουλος;Νίκος;Αθήνα\nΓεωργίου;Μαρία;Θεσσαλονίκη\n", "WINDOWS-1253", 1},
        {"Hebrew", "שם משפחה;שם פרטי;עיר\nכהן;דוד;ירושלים\nלוי;שרה;תל אביב\n", "WINDOWS-1255", 1},
        {"Arabic", "الاسم;اللقب;المدينة\nمحمد;علي;القاهرة\nأحمد;حسن;الرياض\n", "WINDOWS-1256", 1},
        {"Japanese", "姓;名;都市;会社\n山田;太郎;東京;株式会社サンプル\n鈴木;花子;大阪;有限会社テスト\n", "SHIFT_JIS", 1},
        // Czech in ISO-8859-2 is no 1250 text: "Ku»ák Tomáą" and "©»astný" read worse.
        {"Czech, ISO-8859-2", "Name;Vorname;Ort\r\nKuťák;Tomáš;Praha\r\nŠťastný;Jan;Brno\r\n", "ISO-8859-2", 1},
        {"Czech word alone, ISO-8859-2", "Name;Vorname;Ort\r\nŠťastný;Jan;Brno\r\n", "ISO-8859-2", 1},
        {"Czech, one address, 1250", "Name;Vorname;Ort\r\nNovák;Jiří;Brno\r\n", "CP1250", 1},
        // ISO-8859-15: its "€" and "Œ" are "¤" and "¼" in 1252, "¤" and "ź" in ISO-8859-2.
        {"French, ISO-8859-15", "Name;Vorname;Info\r\nDupont;Marie;Œuvre complète, 25 €\r\n", "ISO-8859-15", 1},
        {"Euro sign alone, ISO-8859-15", "Name;Info\r\nMüller;Preis 10 €\r\n", "ISO-8859-15", 1},
        // One Western word is too little for the detector's Central European answer.
        {"Breton first name", "Name;Vorname;Ort\r\nLe Goff;Fañch;Quimper\r\n", "CP1252", 1},
        {"French capital", "Name;Vorname;Ort\r\nMartin;Ètienne;Lyon\r\n", "CP1252", 1},
        {"Fractions stay 1252", "Name;Info\r\nMüller;½ Pfund Kaffee, ¼ Liter\r\n", "CP1252", 1},
        // A closing quotation mark after "ß" is valid UTF-8 by chance ("Fuߓ"); the file stays 1252.
        {"1252 with a line that looks like UTF-8", "Name;Info\r\nMeier;Fuß“\r\nMüller;Köln\r\n", "CP1252", 1},
        // One address in Chinese or Japanese, too short for the detector.
        {"Japanese, one address", "Name;Vorname;Ort\r\n中村;恵;横浜\r\n", "SHIFT_JIS", 1},
        {"Japanese, one address with kana", "Name;Vorname;Ort\r\n渡辺;ユキ;福岡\r\n", "SHIFT_JIS", 1},
        {"Chinese, one address", "Name;Vorname;Ort\r\n赵;丽;北京\r\n", "GB18030", 1},
        {"Chinese, one address, two fields", "Name;Vorname;Ort\r\n张伟;上海\r\n", "GB18030", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString text = QString::fromUtf8(k.text).repeated(k.copies);
        const QByteArray bytes = UnicodeToCodePage(text, k.codePage);
        ASSERT_EQ(CodePageToUnicode(bytes, k.codePage), text) << "the fixture itself";
        ASSERT_FALSE(bytes.isValidUtf8());
        const TFoundEncoding found = FindTextEncoding(bytes);
        EXPECT_TRUE(found.Guessed);
        EXPECT_EQ(DecodeTextAs(bytes, found.Name).toStdString(), text.toStdString()) << found.Name.constData();
    }
}

// A line longer than the part of a text the guess looks at (a list written without line breaks,
// a value of a thousand symbols) is cut there, inside a word or a character of a double-byte
// code: the guess reads it as it reads a short one.
TEST(TextDecoder, TheGuessReadsTextWithLongLinesAsWritten)
{
    struct Case {
        const char *what, *piece, *end, *codePage;
    };
    const Case cases[] = {
        {"Czech, 1250", "Dvořák Jiří Plzeň; ", "Černý", "CP1250"},
        {"Lithuanian, 1257", "Šimkūnienė Rūta Klaipėda; ", "Žukauskas", "WINDOWS-1257"},
        {"Japanese without a byte below 0x40", "山田太郎東京都渡辺", "鈴木", "SHIFT_JIS"},
        {"Chinese without a byte below 0x40", "张伟北京上海赵丽", "王芳", "GB18030"},
        {"one symbol before German words", "§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§§", "Müller Größe", "CP1252"},
        {"symbols in turn before German words", "§©®°±¶", "Müller Größe", "CP1252"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QString text = QStringLiteral("Name;Info\r\n") + QString::fromUtf8(k.piece).repeated(20000);
        text += QLatin1Char(';') + QString::fromUtf8(k.end) + QStringLiteral("\r\n");
        const QByteArray bytes = UnicodeToCodePage(text, k.codePage);
        ASSERT_GT(bytes.size(), qsizetype(64) << 10);
        ASSERT_EQ(CodePageToUnicode(bytes, k.codePage), text) << "the fixture itself";
        const TFoundEncoding found = FindTextEncoding(bytes);
        EXPECT_TRUE(DecodeTextAs(bytes, found.Name) == text) << found.Name.constData();
    }
}

// A guess is doubtful where another code page reads the text as well and gives other text: the
// import says so. Text that reads best in one page, or alike in all, is no doubt.
TEST(TextDecoder, AGuessIsDoubtfulWhereTwoPagesReadAlike)
{
    struct Case {
        const char *what, *text, *codePage;
        bool doubtful;
    };
    const Case cases[] = {
        {"Lithuanian, read best in 1257", "Name;Vorname;Ort\r\nŠimkūnienė;Rūta;Vilnius\r\n", "WINDOWS-1257", false},
        {"German, alike in all", "Name;Ort\r\nMüller;Köln\r\nWeiß;Düsseldorf\r\n", "CP1252", false},
        {"Czech, read best in 1250", "Name;Ort\r\nDvořák;Plzeň\r\nČerný;Brno\r\n", "CP1250", false},
        // "Klaipėda" of 1257 and "Klaipëda" of 1252 are both words.
        {"one Lithuanian letter that 1252 has too", "Name;Ort\r\nPetraitis;Klaipėda\r\n", "WINDOWS-1257", true},
        {"Breton first name", "Name;Vorname;Ort\r\nLe Goff;Fañch;Quimper\r\n", "CP1252", true},
        // "Ayşe Yılmaz" is Turkish and "Ayţe Yýlmaz" of 1250 letters too: read as Turkish (the
        // table above), and said.
        {"Turkish that 1250 reads as letters too", "Vorname;Name;Ort\r\nAyşe;Yılmaz;İstanbul\r\n", "WINDOWS-1254", true},
        {"Turkish, read best in 1254", "Name;Ort\r\nKılıç;Eskişehir\r\n", "WINDOWS-1254", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QByteArray bytes = UnicodeToCodePage(QString::fromUtf8(k.text), k.codePage);
        const TFoundEncoding found = FindTextEncoding(bytes);
        EXPECT_TRUE(found.Guessed);
        EXPECT_EQ(found.Doubtful, k.doubtful) << found.Name.constData();
        if (!k.doubtful) {
            EXPECT_EQ(DecodeTextAs(bytes, found.Name), QString::fromUtf8(k.text)) << found.Name.constData();
        }
    }
}

// What the bytes say is no guess: a mark, UTF-16 by its zero bytes, valid UTF-8.
TEST(TextDecoder, MarkedAndUnicodeTextIsNoGuess)
{
    const QString latin = QStringLiteral("Name;Ort\r\nMüller;Köln\r\n");
    const QString cjk = QStringLiteral("姓;名;都市\r\n山田;太郎;東京\r\n鈴木;花子;大阪\r\n");
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *name;
        int bom;
        QString text;
    };
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + latin.toUtf8(), "UTF-8", 3, latin},
        {"UTF-16 LE mark", "\xFF\xFE" + Utf16WithoutMark(latin, true), "UTF-16LE", 2, latin},
        {"UTF-16 BE mark", "\xFE\xFF" + Utf16WithoutMark(latin, false), "UTF-16BE", 2, latin},
        {"UTF-16 LE, no mark", Utf16WithoutMark(latin, true), "UTF-16LE", 0, latin},
        {"UTF-16 BE, no mark", Utf16WithoutMark(latin, false), "UTF-16BE", 0, latin},
        {"UTF-16 LE, no mark, Japanese between separators", Utf16WithoutMark(cjk, true), "UTF-16LE", 0, cjk},
        {"UTF-8", latin.toUtf8(), "UTF-8", 0, latin},
        {"ASCII", "Name;Ort\r\nBerg;Bonn\r\n", "UTF-8", 0, QStringLiteral("Name;Ort\r\nBerg;Bonn\r\n")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TFoundEncoding found;
        EXPECT_EQ(DecodeText(k.bytes, &found).toStdString(), k.text.toStdString());
        EXPECT_EQ(found.Name, QByteArray(k.name));
        EXPECT_EQ(found.BomLength, k.bom);
        EXPECT_FALSE(found.Guessed);
    }
    // Zero bytes alone make no UTF-16: a binary file, an odd NUL in 8-bit text.
    QByteArray binary("PK\x03\x04", 4);
    binary += QByteArray(200, '\0');
    const QByteArray oneNul = QByteArray("Name;Ort\r\nM") + '\0' + QByteArray("ller;K\xF6ln\r\n");
    const QByteArray noise = QByteArray::fromHex("00010203000a0b0c00ff00fe41004200") + Utf16WithoutMark(QStringLiteral("\x01\x02\x03\x04"), true);
    for (const QByteArray &b : {binary, oneNul, noise})
        EXPECT_TRUE(UnmarkedUtf16(b).isEmpty()) << b.toHex().constData();
}

// A UTF-8 file with a line that another program added in its code page: the UTF-8 lines stay
// UTF-8 ("MĂźller" is 1250 read into UTF-8), the other line is read in the code page it reads in.
TEST(TextDecoder, Utf8WithLinesOfACodePageReadsEachLineAsWritten)
{
    QString utf8 = QStringLiteral("Name;Vorname;Ort\r\n");
    for (int i = 0; i < 30; ++i)
        utf8 += QStringLiteral("Müller%1;Jürgen;Köln\r\n").arg(i);
    const QString tail = QStringLiteral("Schäfer;Zoë;Göttingen\r\n");
    struct Case {
        const char *what, *line, *codePage, *name;
    };
    const Case cases[] = {
        {"a line of 1252", "Weiß;Björn;Düsseldorf\r\n", "CP1252", "UTF-8+CP1252"},
        {"a line of 1250", "Dvořák;Jiří;Plzeň\r\nČerný;Tomáš;Brno\r\n", "CP1250", "UTF-8+CP1250"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString line = QString::fromUtf8(k.line);
        const QByteArray bytes = utf8.toUtf8() + UnicodeToCodePage(line, k.codePage) + tail.toUtf8();
        TFoundEncoding found;
        EXPECT_EQ(DecodeText(bytes, &found).toStdString(), (utf8 + line + tail).toStdString());
        EXPECT_EQ(found.Name, QByteArray(k.name));
        EXPECT_TRUE(found.Guessed);
        // Read block by block, a line cut by a block's end is read whole.
        TMixedUtf8Stream stream(MixedUtf8Fallback(found.Name));
        QString streamed;
        for (qsizetype at = 0; at < bytes.size(); at += 7)
            streamed += stream.Decode(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(7, bytes.size() - at)), false);
        streamed += stream.Decode({}, true);
        EXPECT_EQ(streamed.toStdString(), (utf8 + line + tail).toStdString());
    }
}

