#pragma once
// Shared set-up of the printing tests: the settings and data layers started once, a small open
// file built from field lists, the print choices reset, and helpers to run a renderer.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "print_calendars.h"
#include "print_canvas.h"
#include "print_lists.h"
#include "print_settings.h"
#include "print_sheets.h"
#include "print_state.h"
#include "tw_settings.h"

#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

// Test output shows texts as text.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

namespace prtest {

inline void StartLayers()
{
    static bool done = false;
    if (done)
        return;
    InitSettingsUnit();
    InitDataUnit();
    RegisterListRenderers();
    RegisterSheetRenderers();
    RegisterCalendarRenderers();
    done = true;
}

// One address as "Field=Value" pairs.
using TAdrFields = std::vector<std::pair<QString, QString>>;

// Replaces the open file by the given addresses, all shown (in the order given: the shown list
// is left unsorted so the fixtures decide the order), none current.
inline void SetAddresses(const std::vector<TAdrFields> &Addresses)
{
    StartLayers();
    Session().ViewList.Clear();
    Session().AdrList.Clear();
    Session().ViewList.SetSorted(false);
    int id = 1;
    for (const TAdrFields &fields : Addresses) {
        auto *a = new TAdresse;
        a->ID = id++;
        for (const auto &[field, value] : fields) {
            if (field == QLatin1String("Markiert"))
                a->Markiert = value == QLatin1String("1");
            else if (field == QLatin1String("Deleted"))
                a->Deleted = value.toInt();
            else
                SetAdrFieldValue(field, value, a);
        }
        const int idx = Session().AdrList.Add(a);
        Session().ViewList.AddObject(a->Name + QLatin1Char(' ') + a->Vorname, idx);
    }
    Session().ViewList.ItemIndex = -1;
    Session().CurrentAdrIndex = -1;
}

// N addresses "Name0001" ... with one telephone number each.
inline std::vector<TAdrFields> NumberedAddresses(int N, const QString &Prefix = QStringLiteral("Name"))
{
    std::vector<TAdrFields> v;
    for (int i = 1; i <= N; ++i)
        v.push_back({{QStringLiteral("Name"), Prefix + QString::number(i).rightJustified(4, QLatin1Char('0'))},
                     {QStringLiteral("Telefon1"), QStringLiteral("0711 ") + QString::number(1000 + i)}});
    return v;
}

// Print choices and preview state as a fresh program has them; paper A4 portrait.
inline void ResetPrintState()
{
    StartLayers();
    PrintChoices() = TPrintChoices();
    TPreviewState &p = Preview();
    p.PrintList.Clear();
    p.BirthList.Clear();
    p.CountingPass = false;
    std::fill(p.PageStart.begin(), p.PageStart.end(), 0);
    p.PreviewPageCount = 1;
    p.CurPage = 1;
    p.PageIndexLetters.clear();
    p.PrintStamp = QStringLiteral("Ausdruck vom 01.02.2026, 10:00");
    p.PageWidthMM = 210;
    p.PageHeightMM = 297;
    Session().LabelFormats.Clear();
}

// Counts the pages with the renderer of the print kind on a measuring canvas; the page count.
inline int CountPages(int Kind)
{
    TPreviewState &p = Preview();
    TPrintCanvas canvas;
    canvas.SetSize(p.PageWidthMM * 10, p.PageHeightMM * 10);
    p.CountingPass = true;
    RendererOf(Kind)(canvas, 10000);
    p.CountingPass = false;
    return p.PreviewPageCount;
}

// The operations of page Nr on a recording canvas (after CountPages).
inline std::vector<TPrintCanvas::TOp> RecordPage(int Kind, int Nr)
{
    TPreviewState &p = Preview();
    TPrintCanvas canvas;
    canvas.SetSize(p.PageWidthMM * 10, p.PageHeightMM * 10);
    canvas.Recording = true;
    RendererOf(Kind)(canvas, Nr);
    return canvas.Ops;
}

// Page Nr drawn on a page bitmap (white, of the page size) by the renderer of the print kind,
// with every operation recorded, as the preview and the print job draw it.
inline std::vector<TPrintCanvas::TOp> DrawAndRecordPage(int Kind, int Nr, QImage &Page)
{
    TPreviewState &p = Preview();
    Page = QImage(p.PageWidthMM * 10, p.PageHeightMM * 10, QImage::Format_RGB32);
    Page.fill(Qt::white);
    TPrintCanvas canvas(&Page);
    canvas.Recording = true;
    RendererOf(Kind)(canvas, Nr);
    return canvas.Ops;
}

// A font whose ligatures join "fi" and "Nr." into one sign each (C059 of the URW fonts, which
// scripts/deps.sh installs), as the font lists name it ("C059 [UKWN]", its OpenType file),
// after checking that it is installed and that with its ligatures on it would draw both texts
// with fewer glyphs than characters.
inline QString LigatureFont()
{
    const QString family = QFontInfo(QFont(QStringLiteral("C059"))).family();
    EXPECT_TRUE(family.startsWith(QLatin1String("C059"))) << "the font C059 (fonts-urw-base35) is not installed";
    for (const QString &text : {QStringLiteral("Kd-Nr."), QStringLiteral("fi")}) {
        QFont f(family);
        f.setPixelSize(100);
        QTextLayout layout(text, f);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        for (const QGlyphRun &run : layout.glyphRuns())
            glyphs += run.glyphIndexes().size();
        EXPECT_LT(glyphs, text.size()) << qPrintable(text) << " has no ligature in " << qPrintable(family);
    }
    return family;
}

// Every text of the operations drawn in Family is drawn as typed: one glyph for each character,
// the font's own glyph of that character (no ligature, no other substitution), and on a Page
// (when given) with ink where the text stands. The number of such texts holding "fi" or "Nr.".
inline int ExpectDrawnAsTyped(const std::vector<TPrintCanvas::TOp> &Ops, const QString &Family, const QImage *Page = nullptr)
{
    int joinable = 0;
    const QRawFont font = QRawFont::fromFont(QFont(Family));
    for (const auto &op : Ops) {
        if ((op.kind != TPrintCanvas::TOp::Text && op.kind != TPrintCanvas::TOp::TextBox) || op.drawnFamily != Family)
            continue;
        SCOPED_TRACE(qPrintable(op.text));
        QList<quint32> drawn;
        for (const QGlyphRun &run : op.glyphs) {
            EXPECT_EQ(run.rawFont().familyName(), font.familyName());
            drawn += run.glyphIndexes();
        }
        EXPECT_EQ(drawn, font.glyphIndexesForString(op.text));
        if (op.text.contains(QLatin1String("fi")) || op.text.contains(QLatin1String("Nr.")))
            ++joinable;
        if (Page && op.kind == TPrintCanvas::TOp::Text) {
            bool ink = false;
            const QRect r = op.r.intersected(Page->rect());
            for (int y = r.top(); y <= r.bottom() && !ink; ++y)
                for (int x = r.left(); x <= r.right() && !ink; ++x)
                    ink = qGray(Page->pixel(x, y)) < 128;
            EXPECT_TRUE(ink) << "nothing drawn at " << op.r.x() << "," << op.r.y();
        }
    }
    return joinable;
}

// The texts of the recorded operations, in drawing order.
inline QStringList Texts(const std::vector<TPrintCanvas::TOp> &Ops)
{
    QStringList t;
    for (const auto &op : Ops)
        if (op.kind == TPrintCanvas::TOp::Text)
            t << op.text;
    return t;
}

// The text a recorded text operation drew, read back from its glyphs: each glyph taken as the
// character the font draws with it (of the printable Latin-1 characters and those of the text),
// in the order of their places on the line.
inline QString DrawnText(const TPrintCanvas::TOp &Op)
{
    QString candidates = Op.text;
    for (char16_t u = 0x20; u < 0x100; ++u)
        if (u < 0x7F || u >= 0xA1)
            candidates += QChar(u);
    std::vector<std::pair<qreal, QChar>> drawn;
    for (const QGlyphRun &run : Op.glyphs) {
        const QRawFont font = run.rawFont();
        QHash<quint32, QChar> charOf;
        for (const QChar c : candidates) {
            const QList<quint32> g = font.glyphIndexesForString(QString(c));
            if (g.size() == 1 && g.first() != 0 && !charOf.contains(g.first()))
                charOf.insert(g.first(), c);
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            drawn.emplace_back(places.value(i).x(), charOf.value(glyphs.at(i), QChar(0xFFFD)));
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text;
    for (const auto &d : drawn)
        text += d.second;
    return text;
}

// The texts drawn on a page, read back from their glyphs, from the top line down (left to
// right on one line).
inline QStringList DrawnLines(const std::vector<TPrintCanvas::TOp> &Ops)
{
    std::vector<const TPrintCanvas::TOp *> texts;
    for (const auto &op : Ops)
        if (op.kind == TPrintCanvas::TOp::Text)
            texts.push_back(&op);
    std::stable_sort(texts.begin(), texts.end(), [](const auto *a, const auto *b) {
        return a->r.y() != b->r.y() ? a->r.y() < b->r.y() : a->r.x() < b->r.x();
    });
    QStringList lines;
    for (const auto *op : texts)
        lines << DrawnText(*op);
    return lines;
}

inline const TPrintCanvas::TOp *FindText(const std::vector<TPrintCanvas::TOp> &Ops, const QString &Text)
{
    for (const auto &op : Ops)
        if (op.kind == TPrintCanvas::TOp::Text && op.text == Text)
            return &op;
    return nullptr;
}

inline bool StartsWithText(const std::vector<TPrintCanvas::TOp> &Ops, const QString &Prefix)
{
    for (const auto &op : Ops)
        if (op.kind == TPrintCanvas::TOp::Text && op.text.startsWith(Prefix))
            return true;
    return false;
}

} // namespace prtest
