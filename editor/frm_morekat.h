#pragma once
// The category choice dialog: a check list of the file's categories. The address window uses it
// to assign categories to an address (joined by " + "); the main window's category filter uses it
// to choose the categories to show, with two extra buttons that save and load the ticked
// categories as a category set file ".kat" (one name per line).
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class Tf_MoreKat : public QDialog {
    Q_OBJECT
public:
    explicit Tf_MoreKat(QWidget *Owner = nullptr);
    ~Tf_MoreKat() override;

    QLabel *lbHeader = nullptr;
    QListWidget *clbKat = nullptr; // checkable items
    QLabel *lbInfo = nullptr;
    // The row that filters the list by a typed word and adds it as a new category; hidden unless
    // the caller shows it (OfferNewCategories).
    QLabel *lbNewKat = nullptr;
    QLineEdit *edNewKat = nullptr;
    QPushButton *bnAddKat = nullptr;
    QPushButton *bnOk = nullptr, *bnCancel = nullptr, *bnSaveKat = nullptr, *bnOpen = nullptr, *bnTipp = nullptr;

    void SetItems(const QStringList &Items);
    QStringList Items() const;
    void SetChecked(int Index, bool Checked);
    // Ticks every entry named (letter case ignored) by one of Names; others keep their state.
    void CheckNames(const QStringList &Names);
    // The ticked entries in list order.
    QStringList CheckedItems() const;

    // Shows the row for a typed word, starting with Typed: the list shows only the categories that
    // contain the word; Enter or "Hinzufügen" ticks the category of that name, or adds it to the
    // list ticked when there is none.
    void OfferNewCategories(const QString &Typed);
    // Takes the word of the row as described above; false when there was none or it was refused.
    bool TakeTypedCategory();
    // The entries ticked now are what a word typed into the row replaces, as typing over a
    // field's text replaces it: while the row holds a word they are unticked, with the row
    // emptied again they are ticked again, until the user ticks or unticks an entry himself or
    // takes a word.
    void ReplaceTicksByTypedWord();
    // The categories added through the row, in the order added.
    QStringList AddedItems() const { return m_added; }

    // While the dialog is shown, the keys the window system still gives Window go into the row for
    // a typed word, in the order typed, and Window takes no other input. Until a new dialog has
    // the focus (the first one of a run takes a moment to appear) the desktop sends keys to the
    // window below it; a modal dialog over Window would make the toolkit drop them, so the dialog
    // stands in front of Window without blocking it.
    void TakeKeysOf(QWidget *Window);

    void bnOkClick();
    void bnSaveKatClick();
    void bnOpenClick();

    void setVisible(bool Visible) override;
    // Shows the dialog modally; tests answer through ExecHook.
    static int Run(Tf_MoreKat *Dialog);
    static std::function<int(Tf_MoreKat *)> &ExecHook();
    // The file dialogs of the ".kat" buttons (Save: a save dialog); the chosen path, or empty when
    // cancelled. Empty hook: the platform's dialogs.
    static std::function<QString(bool Save, const QString &Folder)> &FileDialogHook();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void done(int r) override;

private:
    void layoutColumns();
    void filterByTypedText();
    bool takeInputOf(QObject *Watched, QEvent *Event);
    void replaceTicks();
    QPointer<QWidget> m_keysOf;
    QStringList m_replaced;        // the ticks a typed word replaces
    bool m_ticksFinal = true;      // the user chose the ticks: a typed word adds to them
    bool m_settingTicks = false;   // the ticks change by the dialog, not by the user
    bool m_posLoaded = false;
    QStringList m_added;
    void paintItem(QListWidgetItem *Item);
    bool m_posSaved = false;
};

// The address window's category command: ticks the categories of the address shown in the window
// and writes the ticked ones back joined by " + ". Categories of the address that the file's list
// lacks are offered too (ticked), so confirming does not drop them. The word the user typed into
// the category field starts the dialog's row for a typed word. Returns the categories the user
// added in the dialog when it was confirmed (the caller puts them into the file's list).
QStringList SelectAdrCategories();
// The category text of an address whose categories were Before when the dialog opened and are
// Ticked (in list order) when it closed: Before's order first, new ones after them.
QString JoinAdrCategories(const QStringList &Before, const QStringList &Ticked);
// Lines of a category set file: trimmed, blank lines skipped.
QStringList ReadCategorySet(const QString &FileName);
// Writes the names, one per line, to FileName with its extension replaced by ".kat"; returns the
// name written.
QString WriteCategorySet(const QString &FileName, const QStringList &Names);
