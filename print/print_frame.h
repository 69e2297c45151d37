#pragma once
// The page frame every renderer with a counting pass shares: where a page starts, whether it is
// drawn, and what the counting pass stores at its end (PageStart, PageIndexLetters, the page
// count). A page that is laid out but not the one asked for is measured, not drawn.
#include "adr_record.h"
#include "print_canvas.h"
#include "print_state.h"

#include <QString>

class TPageLoop {
public:
    TPageLoop(TPrintCanvas &Canvas, int Nr, int Count);

    bool Counting() const { return m_counting; }
    bool Done() const { return Pos > m_count; }

    // Ends the current page: page indicator, page table, index letter. True when the next page
    // is to be laid out; False when the renderer is finished. Raises "Zu viele Druckseiten."
    // beyond the page table.
    bool EndPage(const QString &Letter = QString());
    // The index letter a drawn page continues: the letter current at the end of the page before
    // it (stored by the counting pass); empty on page 1, in the counting pass and after a page
    // without a letter.
    QString CarriedLetter() const;

    int Page = 1;
    int Pos = 1; // 1-based position in the list

private:
    void begin();

    TPrintCanvas &m_canvas;
    int m_nr;
    int m_count;
    bool m_counting = false;
    int m_pageStart = 1;
};

// The address at the 1-based PrintList position.
const TAdresse *PrintAdr(int Pos1);
// A horizontal rule from X1 to X2 at Y.
void Rule(TPrintCanvas &C, int X1, int Y, int X2);
// The headline of the printout and the print stamp: "headline, Ausdruck vom ...".
QString HeadText();
