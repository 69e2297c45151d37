#include "print_frame.h"

#include "adr_dataunit.h"
#include "print_lists.h"
#include "qlm_error.h"

TPageLoop::TPageLoop(TPrintCanvas &Canvas, int Nr, int Count) : m_canvas(Canvas), m_nr(Nr), m_count(Count)
{
    TPreviewState &p = Preview();
    m_counting = p.CountingPass;
    if (m_counting) {
        Page = 1;
        Pos = 1;
        p.PageIndexLetters.clear();
    } else {
        Page = Nr;
        Pos = (Nr >= 1 && Nr <= MaxPrintPages) ? qMax(1, p.PageStart[Nr]) : Count + 1;
    }
    begin();
}

bool TPageLoop::EndPage(const QString &Letter)
{
    TPreviewState &p = Preview();
    if (!m_counting) {
        PreviewStatus(QStringLiteral("Seite ") + QString::number(Page) + QStringLiteral(" von ") +
                      QString::number(p.PreviewPageCount));
        return false;
    }
    PreviewStatus(QStringLiteral("Seite  1 von ") + QString::number(Page));
    p.PageStart[Page] = m_pageStart;
    p.PageIndexLetters += Letter.isEmpty() ? QStringLiteral(" ") : Letter.left(1);
    if (Done()) {
        p.PreviewPageCount = Page;
        p.CurPage = 1;
        p.CountingPass = false;
        m_canvas.Drawing = true;
        return false;
    }
    if (Page >= MaxPrintPages) {
        m_canvas.Drawing = true;
        throw Exception(TooManyPagesText);
    }
    ++Page;
    begin();
    return true;
}

QString TPageLoop::CarriedLetter() const
{
    const QString &letters = Preview().PageIndexLetters;
    if (m_counting || Page < 2 || Page - 2 >= letters.size())
        return QString();
    const QString c = letters.mid(Page - 2, 1);
    return c == QLatin1String(" ") ? QString() : c;
}

void TPageLoop::begin()
{
    m_pageStart = Pos;
    m_canvas.Drawing = !m_counting && Page == m_nr;
}

const TAdresse *PrintAdr(int Pos1)
{
    return Session().AdrList.Items(Preview().PrintList.Objects(Pos1 - 1));
}

void Rule(TPrintCanvas &C, int X1, int Y, int X2)
{
    C.MoveTo(X1, Y);
    C.LineTo(X2, Y);
}

QString HeadText()
{
    return PrintChoices().PrintHeadLine + QStringLiteral(", ") + Preview().PrintStamp;
}
