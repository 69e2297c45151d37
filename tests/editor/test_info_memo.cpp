// The Info memo: a note's long line is shown cut with one mark for its rest, and whatever the user
// does around the mark, the text read back is the whole note with the edit.
#include "info_memo.h"
#include "tw_memocut.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextCursor>

namespace {

class InfoMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memo.resize(400, 200);
        memo.show();
        memo.setFocus();
    }
    void caretTo(int Position)
    {
        QTextCursor c = memo.textCursor();
        c.setPosition(Position);
        memo.setTextCursor(c);
    }
    TInfoMemo memo;
    // A short line, a line of 25,000 characters and another short line, as a note is stored.
    const QString longLine = QStringLiteral("Zeichenkette0123456789").repeated(1200).left(25000);
    const QString stored = QStringLiteral("Anruf am Montag") + SepItems + longLine + SepItems + QStringLiteral("Ende");
    const QString whole = QString(stored).replace(SepItems, QLatin1Char('\n'));
};

TEST_F(InfoMemoTest, ALongLineIsShownCutAndReadBackWholeAfterTypingDeletingTheMarkAndUndo)
{
    memo.FillStoredInfo(stored);
    EXPECT_EQ(memo.CutCount(), 1);
    EXPECT_EQ(memo.toPlainText().size(), 16 + MemoLineLimit + 1 + 5);
    EXPECT_EQ(memo.InfoText(), whole);
    EXPECT_FALSE(memo.document()->isUndoAvailable());

    // Typed at the start, at the start of the long line and right after its mark.
    caretTo(0);
    QTest::keyClicks(&memo, QStringLiteral("Neu: "));
    caretTo(5 + 16);
    QTest::keyClicks(&memo, QStringLiteral("A"));
    const int afterMark = 5 + 16 + 1 + MemoLineLimit + 1;
    caretTo(afterMark);
    QTest::keyClicks(&memo, QStringLiteral("Z"));
    const QString typed = QStringLiteral("Neu: Anruf am Montag\nA") + longLine + QStringLiteral("Z\nEnde");
    EXPECT_EQ(memo.InfoText(), typed);

    // Backspace on the mark deletes the characters it stands for; undo brings them back.
    caretTo(afterMark);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    EXPECT_EQ(memo.CutCount(), 0);
    EXPECT_EQ(memo.InfoText(), QStringLiteral("Neu: Anruf am Montag\nA") + longLine.left(MemoLineLimit) + QStringLiteral("Z\nEnde"));
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.CutCount(), 1);
    EXPECT_EQ(memo.InfoText(), typed);

    // Undone step by step, back to the note as it was filled.
    while (memo.document()->isUndoAvailable())
        memo.undo();
    EXPECT_EQ(memo.InfoText(), whole);
}

TEST_F(InfoMemoTest, CopyingAMarkCopiesItsRestAndPastingALongLineCutsIt)
{
    memo.FillStoredInfo(stored);
    memo.selectAll();
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), whole);

    // Pasted after the note: a second cut line, and both read back whole.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.CutCount(), 2);
    EXPECT_EQ(memo.InfoText(), whole + QLatin1Char('\n') + whole);
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.InfoText(), whole + QLatin1Char('\n'));
}

// A note of a million characters in one line, with a word at 500,000 and at 900,000: the search
// finds it in the cut rest, shows it selected in a line that stays short, and the box reads back
// the whole note; the word typed over is stored so, undo brings it back, and a word that is not
// there is not found.
TEST_F(InfoMemoTest, AWordInTheCutRestOfALongLineIsFoundShownSelectedAndEditedInTheWholeNote)
{
    QString line = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    line.replace(500000, 13, QStringLiteral("Lieferadresse"));
    line.replace(900000, 13, QStringLiteral("Lieferadresse"));
    const QString note = QStringLiteral("Anruf am Montag\n") + line + QStringLiteral("\nEnde");
    memo.SetInfoText(note);
    const int shortLine = int(memo.toPlainText().size());

    ASSERT_TRUE(memo.FindInInfo(QStringLiteral("lieferADRESSE"), true));
    EXPECT_EQ(memo.textCursor().selectedText(), QStringLiteral("Lieferadresse"));
    EXPECT_EQ(memo.InfoPosition(memo.textCursor().selectionStart()), 16 + 500000);
    EXPECT_TRUE(memo.viewport()->rect().contains(memo.cursorRect()));
    EXPECT_EQ(memo.InfoText(), note);
    // Shown around the word between two marks; nothing changed, so nothing to undo.
    EXPECT_EQ(memo.CutCount(), 2);
    EXPECT_LT(memo.toPlainText().size(), shortLine + 1000);
    EXPECT_FALSE(memo.document()->isUndoAvailable());

    // "Weitersuchen": the next one, then none after it; from the start again the first.
    ASSERT_TRUE(memo.FindInInfo(QStringLiteral("Lieferadresse"), false));
    EXPECT_EQ(memo.InfoPosition(memo.textCursor().selectionStart()), 16 + 900000);
    EXPECT_EQ(memo.textCursor().selectedText(), QStringLiteral("Lieferadresse"));
    EXPECT_EQ(memo.CutCount(), 3);
    EXPECT_FALSE(memo.FindInInfo(QStringLiteral("Lieferadresse"), false));
    ASSERT_TRUE(memo.FindInInfo(QStringLiteral("Lieferadresse"), true));
    EXPECT_EQ(memo.InfoPosition(memo.textCursor().selectionStart()), 16 + 500000);
    EXPECT_EQ(memo.InfoText(), note);

    // Typed over the found word, read back whole with it; undo takes it back.
    QTest::keyClicks(&memo, QStringLiteral("Rechnungsadresse"));
    QString typed = note;
    typed.replace(16 + 500000, 13, QStringLiteral("Rechnungsadresse"));
    EXPECT_EQ(memo.InfoText(), typed);
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.InfoText(), note);

    const QString before = memo.toPlainText();
    EXPECT_FALSE(memo.FindInInfo(QStringLiteral("Lieferanschrift"), true));
    EXPECT_EQ(memo.toPlainText(), before);
}

// Where the search shows a rest after an edit, the showing joins that edit's undo step: undone,
// the box is as it was filled. A word that runs over the place where its line is cut is found
// whole.
TEST_F(InfoMemoTest, AWordAcrossTheCutIsFoundAndUndoingTheEditBeforeTheSearchFoldsTheLineAgain)
{
    QString line = longLine;
    line.replace(MemoLineLimit - 4, 9, QStringLiteral("Grenzwort"));
    const QString note = QStringLiteral("Kopf\n") + line;
    memo.SetInfoText(note);
    caretTo(0);
    QTest::keyClicks(&memo, QStringLiteral("Neu: "));
    ASSERT_TRUE(memo.FindInInfo(QStringLiteral("grenzwort"), true));
    EXPECT_EQ(memo.textCursor().selectedText(), QStringLiteral("Grenzwort"));
    EXPECT_EQ(memo.InfoText(), QStringLiteral("Neu: ") + note);
    while (memo.document()->isUndoAvailable())
        memo.undo();
    EXPECT_EQ(memo.InfoText(), note);
    EXPECT_EQ(memo.toPlainText().size(), 5 + MemoLineLimit + 1);
}

// Short lines hold no mark: the memo is a plain text box, and what it reads back is what it shows.
TEST_F(InfoMemoTest, ShortLinesBehaveAsInAPlainTextBox)
{
    memo.FillStoredInfo(QStringLiteral("Zeile 1") + SepItems + QStringLiteral("Zeile 2"));
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("Zeile 3"));
    QApplication::clipboard()->setText(QStringLiteral("x\ny"));
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.CutCount(), 0);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Zeile 1\nZeile 2\nZeile 3x\ny"));
    EXPECT_EQ(memo.InfoText(), memo.toPlainText());
    QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(memo.InfoText(), QStringLiteral("Zeile 1\nZeile 2\nZeile 3"));
}

} // namespace
