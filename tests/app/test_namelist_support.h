/*
 * Gives each test a fresh main window on an empty session, plus helpers to fill the list and read
 * it back. A test adds records with Add, calls ShowAll to bring them into the grid, acts on the
 * controls and then checks Shown, CurrentName or GridRow. Session, hooks and column lists are
 * global, so SetUp and TearDown both reset or restore them.
 */
#pragma once
// A shown main window with the name list, the view box and the detail panes installed, and a
// small address file in memory.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "list_search.h"
#include "main_view.h"
#include "namelist.h"
#include "session_hooks.h"
#include "test_support.h"
#include "tw_library.h"
#include "tw_settings.h"
#include "viewmodes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <map>
#include <memory>

namespace nltest {

class NameListWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitFoundationUnit();
        InitDataUnit();
        // Every test closes its window; without this the application could quit after the first
        // one.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void SetUp() override
    {
        MainHooks() = TMainWindowHooks{};
        // Replaced before the window exists, so that showing it opens no address file.
        MainHooks().OpenStartFile = [] {};
        // Settings saved by an earlier test would otherwise carry over.
        QFile::remove(IniFileName);
        ResetLists();
        // The column set-up replaces the column lists; other tests find them as they were.
        savedFields = GridColumnFields;
        savedIds = GridColumnIds;
        window = std::make_unique<Tfrm_Main>();
        InstallNameListParts(window.get());
        window->show();
        window->activateWindow();
        // Focus checks and key handling need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        Session().CurrentFileName = qlmtest::homeDir() + QStringLiteral("/Test.qlmap");
        grid = window->Control<QTableView>(QStringLiteral("sgNames"));
        search = window->Control<QLineEdit>(QStringLiteral("txtSuchen"));
        fields = window->Control<QComboBox>(QStringLiteral("cbFields"));
        viewBox = window->Control<QComboBox>(QStringLiteral("cboAnsicht"));
        // Stops here before a test can use a null pointer.
        ASSERT_TRUE(grid && search && fields && viewBox);
    }

    void TearDown() override
    {
        // The registered handlers capture this fixture, so they must be gone before it is
        // destroyed.
        for (const QString &h : watched)
            UnregisterMainCommand(h);
        // The window goes before the session is reset, while the records its list refers to still
        // exist.
        window.reset();
        MainHooks() = TMainWindowHooks{};
        GridColumnFields = savedFields;
        GridColumnIds = savedIds;
        ResetLists();
    }

    static void ResetLists()
    {
        Session().Reset();
    }

    TAdresse *Add(const QString &name, const QString &vorname, const QString &ort, const QString &kat = QString())
    {
        auto *a = new TAdresse;
        a->ID = Session().AdrList.Count() + 1;
        a->Name = name;
        a->Vorname = vorname;
        a->Ort = ort;
        a->Kategorie = kat;
        Session().AdrList.Add(a);
        // This is the record in the list itself, so changes made through the pointer act on the
        // session.
        return a;
    }

    // The categories in the view box, "*.* Alle" chosen, every address shown.
    void ShowAll(const QStringList &categories = {QStringLiteral("Kunden"), QStringLiteral("Privat")})
    {
        SetViewBoxItems(categories, 0);
        // Called directly to apply the choice made in the box.
        cboAnsichtChange();
    }

    // Names of the shown addresses in display order.
    QStringList Shown() const
    {
        QStringList names;
        auto *model = qobject_cast<TNameListModel *>(grid->model());
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->AdrOfRow(r)->Name;
        return names;
    }

    QString CurrentName() const
    {
        // CurrentAdrIndex is an index in AdrList, not a row; outside the list the name is empty.
        return Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count() ? Session().AdrList.Items(Session().CurrentAdrIndex)->Name : QString();
    }

    // Counts from 1; 0 means no current row.
    int GridRow() const { return grid->currentIndex().isValid() ? grid->currentIndex().row() + 1 : 0; }

    void Watch(const QString &handler)
    {
        watched << handler;
        RegisterMainCommand(handler, [this, handler](QObject *) { ++runs[handler]; });
    }

    std::unique_ptr<Tfrm_Main> window;
    // The window owns these controls, so the pointers are valid only until TearDown.
    QTableView *grid = nullptr;
    QLineEdit *search = nullptr;
    QComboBox *fields = nullptr;
    QComboBox *viewBox = nullptr;
    QStringList watched;
    QStringList savedFields, savedIds;
    std::map<QString, int> runs;
};

} // namespace nltest
