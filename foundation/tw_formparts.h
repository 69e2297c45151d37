#pragma once
// Helpers for forms built in code: every control carries its component name (setObjectName), by
// which the program and the tests find it.
#include <QLabel>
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

} // namespace formparts
