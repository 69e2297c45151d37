#pragma once
// Working modal dialogs from a test: the step runs once the dialog of the given type is shown.
#include <QApplication>
#include <QTimer>

#include <functional>

namespace modaltest {

template <class T>
void whenShown(std::function<void(T *)> Fn)
{
    QTimer::singleShot(0, [Fn] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) {
            whenShown<T>(Fn);
            return;
        }
        Fn(dlg);
    });
}

} // namespace modaltest
