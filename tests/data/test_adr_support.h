#pragma once
// Shared set-up of the address data tests: the program's folders point into the test home, the
// data layer is started once, and every test begins with an empty open file.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

namespace adrtest {

inline void StartDataLayer()
{
    static bool done = false;
    if (done)
        return;
    InitSettingsUnit();
    InitDataUnit();
    done = true;
}

// The state of a freshly started program without an open file.
inline void ResetOpenFile()
{
    StartDataLayer();
    Session().Reset();
    // Record lines of the tests carry every column, and the captions are those of a new file.
    SplitTextToList(Session().FileFieldList, QStringLiteral("ID;") + AdrFieldNamesText, QLatin1Char(';'));
    Session().FieldCaptions = DefaultFieldCaptions;
    Options().OptBirthdaySortByMonth = false;
}

class DataTest : public ::testing::Test {
protected:
    void SetUp() override { ResetOpenFile(); }
    void TearDown() override { ResetOpenFile(); }
};

inline TAdresse *NewAdr(int id, const QString &name, const QString &vorname = QString(), const QString &ort = QString(),
                        const QString &plz = QString())
{
    auto *a = new TAdresse;
    a->ID = id;
    a->Name = name;
    a->Vorname = vorname;
    a->Ort = ort;
    a->Plz = plz;
    return a;
}

} // namespace adrtest
