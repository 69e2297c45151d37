#pragma once
// Controls of the hand-built dialogs get their component names as object names, so that callers
// and tests find them by name.
#include <QObject>

template <class T>
T *named(T *W, const char *Name)
{
    W->setObjectName(QString::fromUtf8(Name));
    return W;
}
