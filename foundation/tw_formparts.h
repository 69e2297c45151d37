#pragma once
// Helpers for forms built in code: every control carries its component name (setObjectName), by
// which the program and the tests find it.
#include <QBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>

namespace formparts {

// W with its component name.
template <class W>
W *named(W *w, const QString &Name)
{
    w->setObjectName(Name);
    return w;
}

// A named label showing Text as plain text (never as rich text: the texts may come from files).
inline QLabel *label(const QString &Name, const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    l->setObjectName(Name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The row that closes a dialog: the Leading buttons (such as "Hilfe") at the left, a stretch,
// then OK and Abbrechen with their component names and texts as the dialog has them.
struct TOkCancelRow {
    QString OkName = QStringLiteral("bnOK");
    QString CancelName = QStringLiteral("bnCancel");
    QString OkText = QStringLiteral("OK");
    QString CancelText = QStringLiteral("Abbrechen");
    bool OkDefault = true; // OK is the button Enter presses
    QList<QWidget *> Leading;
};

// Makes the two buttons of Row (after the Leading ones, so they follow them in the tab order) and
// adds the row to Column. What the buttons do is left to the dialog.
inline void addOkCancelRow(QBoxLayout *Column, QWidget *Parent, const TOkCancelRow &Row, QPushButton *&Ok, QPushButton *&Cancel)
{
    Ok = named(new QPushButton(Row.OkText, Parent), Row.OkName);
    Ok->setDefault(Row.OkDefault);
    Cancel = named(new QPushButton(Row.CancelText, Parent), Row.CancelName);
    auto *row = new QHBoxLayout;
    for (QWidget *w : Row.Leading)
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(Ok);
    row->addWidget(Cancel);
    Column->addLayout(row);
}

} // namespace formparts
