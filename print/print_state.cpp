#include "print_state.h"

#include <QDateTime>
#include <QHash>

TPrintChoices &PrintChoices()
{
    static TPrintChoices choices;
    return choices;
}

TPreviewState &Preview()
{
    static TPreviewState state;
    static const bool owns = [] {
        state.BirthList.SetOwnsObjects(true);
        return true;
    }();
    Q_UNUSED(owns);
    return state;
}

TPrintDialogHooks &PrintDialogHooks()
{
    static TPrintDialogHooks hooks;
    return hooks;
}

TPreviewNotices &PreviewNotices()
{
    static TPreviewNotices notices;
    return notices;
}

void PreviewStatus(const QString &Text)
{
    emit PreviewNotices().StatusTextChanged(Text);
}

QString MakePrintStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("Ausdruck vom ") + now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ") +
           now.toString(QStringLiteral("hh:mm:ss")).left(5);
}

void FillPrintList(int Scope, int Copies)
{
    TMyStrList &list = Preview().PrintList;
    list.Clear();
    // Filled in order and sorted once: the same order as adding one by one to a sorted list.
    list.SetSorted(false);
    const TMyStrList &view = Session().ViewList;
    // The printout follows the list as it is shown, turned round when it is shown descending.
    const auto entryAt = [&view](int Row) { return Session().SortAscending ? Row : view.Count() - 1 - Row; };
    switch (Scope) {
    case Eine: {
        // Without a current entry there is nothing to print.
        const int i = view.ItemIndex;
        if (i >= 0 && i < view.Count()) {
            const int n = Copies < 2 ? 1 : Copies;
            for (int k = 0; k < n; ++k)
                list.AddObject(view.Strings(i), view.Objects(i));
        }
        break;
    }
    case Markierte:
        for (int r = 0; r < view.Count(); ++r) {
            const int i = entryAt(r);
            if (Session().AdrList.Items(view.Objects(i))->Markiert)
                list.AddObject(view.Strings(i), view.Objects(i));
        }
        break;
    default:
        for (int r = 0; r < view.Count(); ++r) {
            const int i = entryAt(r);
            Session().AdrList.Items(view.Objects(i)); // an index outside the address list raises here
            list.AddObject(view.Strings(i), view.Objects(i));
        }
        break;
    }
    // Sorting a descending list would turn it back.
    if (view.Sorted() && Session().SortAscending)
        list.SetSorted(true);
}

void FillBirthList()
{
    TStringList &birth = Preview().BirthList;
    const TMyStrList &list = Preview().PrintList;
    birth.Clear();
    birth.SetSorted(true);
    birth.SetDuplicates(dupAccept);
    for (int i = 0; i < list.Count(); ++i) {
        const TAdresse *a = Session().AdrList.Items(list.Objects(i));
        if (a->Deleted != 0 || a->Geboren.isEmpty())
            continue;
        birth.AddObject(a->Geboren.mid(3, 2) + a->Geboren.left(2), TIObject::create(list.Objects(i)));
    }
}

namespace {
QHash<int, TPageRenderer> &Renderers()
{
    static QHash<int, TPageRenderer> r;
    return r;
}
} // namespace

TPageRenderer RendererOf(int PrintKind)
{
    return Renderers().value(PrintKind);
}

void SetRenderer(int PrintKind, TPageRenderer Renderer)
{
    if (Renderer)
        Renderers().insert(PrintKind, std::move(Renderer));
    else
        Renderers().remove(PrintKind);
}
