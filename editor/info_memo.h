#pragma once
// The Info memo of the address window. A note may hold a line of a million characters, which a
// text editor lays out for seconds on every showing and every key. Such a line is shown cut: its
// first MemoLineLimit characters, then one mark character that stands for the rest and is drawn
// as "[… n weitere Zeichen]". The rest stays with the memo, so the text read back is whole: the
// user edits around the mark; deleting the mark deletes what it stands for (undo brings it back);
// copying a selection with a mark copies the characters it stands for; pasting a long line cuts
// it the same way. A search finds what a rest holds and shows it: the part of the line around
// the hit takes the place of the mark, between marks for what stays cut.
#include <QPlainTextEdit>
#include <QStringList>

class QTextFragment;

class TInfoMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TInfoMemo(QWidget *Parent = nullptr);

    // Fills the memo with a stored note (line breaks stored as code 2), with no undo step.
    void FillStoredInfo(const QString &Stored);

    // The whole text: line breaks as line feeds, every cut line whole.
    QString InfoText() const;
    // Replaces the whole text (line feeds as line breaks), with no undo step.
    void SetInfoText(const QString &Text);
    // Inserts Text (line feeds as line breaks) at Cursor, cutting its long lines.
    void InsertInfoText(QTextCursor &Cursor, const QString &Text);
    // Replaces every character with a code below 32 other than tab, line feed and carriage
    // return by a blank, in the shown text and in the cut rests; the caret stays. True when
    // anything was replaced.
    bool BlankControlChars();
    // Where a place of the whole text is in the shown text; a place inside a cut rest is the
    // place of its mark.
    int ShownPosition(int InfoPosition) const;
    // Where a place of the shown text is in the whole text: a mark counts as the characters it
    // stands for.
    int InfoPosition(int ShownPosition) const;
    // Finds Term in the whole text, letter case ignored, after the selection (from the caret
    // when nothing is selected), and with Wrap once more from the start. A hit in a cut rest is
    // shown around it first; that changes nothing of the note, so it is no change of its own
    // (no undo step beside the last one, no textChanged). The hit is selected and scrolled into
    // view. False, and nothing changed, when Term is not there.
    bool FindInInfo(const QString &Term, bool Wrap);
    // Selects the characters From..To of the whole text and scrolls them into view, shown around
    // them first where they lie in a cut rest, as a search shows its hit.
    void ShowInfoRange(qsizetype From, qsizetype To);
    // The number of cut lines shown now.
    int CutCount() const;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *Source) override;

private:
    // The whole text of the shown characters From..To, each mark replaced by its rest.
    QString wholeText(int From, int To) const;
    // The characters of the whole text each character of Fragment stands for: 1, or the size
    // of the rest of a mark.
    qsizetype standsFor(const QTextFragment &Fragment) const;
    // Inserts a mark standing for Rest at Cursor; TextFollows: shown text follows it in its line.
    void insertMark(QTextCursor &Cursor, const QString &Rest, bool TextFollows);
    // Shows the characters From..To of the whole text, unfolding the marks they lie in; false
    // when a rest around them cannot be shown as it is (a character that would break the line).
    bool unfold(qsizetype From, qsizetype To);

    // The rests of the cut lines; a mark carries the index of its rest. Rests are never removed
    // while the text is the same, so an undone deletion of a mark finds its rest again.
    QStringList m_rests;
    // The rests before this one are free of the characters BlankControlChars replaces.
    qsizetype m_cleanRests = 0;
};
