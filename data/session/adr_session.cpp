#include "adr_session.h"

#include "lock_session.h"

TAdrSession::TAdrSession(QObject *Parent) : QObject(Parent)
{
    ViewList.SetSorted(true);
    // Equal label lines are kept apart: the label position memory may make two lines equal.
    LabelFormats.SetDuplicates(dupAccept);
}

TAdrSession::~TAdrSession()
{
    // The re-check timer is left alone here: at the end of the run the application object may be
    // gone already, and FreeUsageTimer has freed it at the end of the program.
    for (TAdresse *a : ImportAdrList)
        delete a;
}

void TAdrSession::freeOwned()
{
    AdrList.Clear();
    for (TAdresse *a : ImportAdrList)
        delete a;
    ImportAdrList.clear();
    if (UsageTimer) {
        UsageTimer->stop();
        delete UsageTimer;
        UsageTimer = nullptr;
    }
}

void TAdrSession::Reset()
{
    freeOwned();
    ViewList.Clear();
    ViewList.ForgetKeys();
    ViewList.SetSorted(true);
    ViewList.ItemIndex = -1;
    for (TStringList *l : {&FilterList, &VerwList, &TableDefList, &LabelFormats, &MailDomainList, &AdrBrowseHistory,
                           &FileFieldList})
        l->Clear();
    static_cast<TAdrSessionValues &>(*this) = TAdrSessionValues();
}

TAdrSession &Session()
{
    static TAdrSession session;
    return session;
}
