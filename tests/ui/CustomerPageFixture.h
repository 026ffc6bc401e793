// A customer page on a real database in a scratch folder, with its dialogs and the desktop seams
// faked; modal dialogs are answered from a timer while they run.
#pragma once

#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "TestDir.h"
#include "UiFakes.h"

#include "platform/Clock.h"
#include "store/Common.h"
#include "store/uCustomerType.h"
#include "store/uDataModule.h"
#include "ui/customers/uFrameCustomer.h"
#include "ui/kit/QueryTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Runs fn on the modal dialog of class T as soon as it is shown.
template <class T>
void whenShown(std::function<void(T *)> fn)
{
    QTimer::singleShot(0, qApp, [fn] {
        T *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr) << "no dialog shown";
        fn(dlg);
    });
}

class CustomerPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sysclock::setClock([] { return QDateTime(QDate(2026, 6, 12), QTime(14, 30, 5)); });
        dm = std::make_unique<TDataModule1>(dir.path());
        DataModule1 = dm.get();
        ASSERT_TRUE(dm->DataModuleCreate()) << dm->OpenError().toStdString();
        dm->UserId = 1;
        dm->CreateCustomFields();
        // The new account's first type goes: the tests build their own tree.
        dm->UniConnection1.execSql(QStringLiteral("delete from CustomerTypeInfo"));
        typeA = TCustomerType::AddType(dm->UniQuery1, 0, QStringLiteral("客户A"));
        typeB = TCustomerType::AddType(dm->UniQuery1, 0, QStringLiteral("客户B"));
        frm = std::make_unique<TFrmCustomer>();
        frm->resize(1000, 600);
        frm->show();
        frm->InitDatas();
    }
    void TearDown() override
    {
        frm.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dm.reset();
        sysclock::setClock({});
    }

    int addCustomer(int typeId, const QString &mobile, const QString &name, const QString &birthday = QString(),
                    int userId = 1)
    {
        dm->UniConnection1.execSql(
            QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber,Name,Birthday) "
                           "values(%1,%2,'%3','%4',%5)")
                .arg(typeId)
                .arg(userId)
                .arg(mobile, EscapeSqlStr(name), birthday == "null" ? QStringLiteral("null") : "'" + birthday + "'"));
        return int(dm->UniConnection1.lastInsertRowId());
    }

    QStringList rows(const QString &sql) { return ::rows(dm->UniConnection1, sql); }
    TQueryTableModel *grid() const { return frm->Customers(); }
    QString count() const { return frm->RecordCountLabel()->text(); }
    // The Name column of the listed customers, in order.
    QStringList listedNames() const
    {
        QStringList out;
        for (int r = 0; r < grid()->rowCount(); ++r)
            out << grid()->value(r, "Name").toString();
        return out;
    }
    // Selects the type afresh, so that its list is read again.
    void selectType(int id)
    {
        frm->TypeTree()->setCurrentItem(nullptr);
        for (QTreeWidgetItemIterator it(frm->TypeTree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id)
                frm->TypeTree()->setCurrentItem(*it);
    }
    void selectRows(const QList<int> &rowsToSelect)
    {
        QTableView *view = frm->Grid();
        view->clearSelection();
        for (int r : rowsToSelect)
            view->selectionModel()->select(grid()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rowsToSelect.isEmpty())
            view->selectionModel()->setCurrentIndex(grid()->index(rowsToSelect.first(), 0),
                                                    QItemSelectionModel::NoUpdate);
    }
    // Sorts the grid as the user does: clicks on the column's title until it shows the order.
    void sortBy(const QString &field, Qt::SortOrder order)
    {
        QHeaderView *header = frm->Grid()->horizontalHeader();
        const int column = grid()->columnOf(field);
        ASSERT_GE(column, 0) << field.toStdString();
        for (int i = 0; i < 3 && !(grid()->sortColumn() == column && grid()->sortOrder() == order); ++i)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                     header->height() / 2));
        ASSERT_EQ(grid()->sortColumn(), column);
        ASSERT_EQ(grid()->sortOrder(), order);
    }
    // Whether the grid is sorted by field in order, by its model and its header's indicator.
    bool sortedBy(const QString &field, Qt::SortOrder order) const
    {
        const QHeaderView *header = frm->Grid()->horizontalHeader();
        const int column = grid()->columnOf(field);
        return grid()->sortColumn() == column && grid()->sortOrder() == order &&
               header->sortIndicatorSection() == column && header->sortIndicatorOrder() == order;
    }
    // Clicks a row of the grid, choosing it alone.
    void clickRow(int row)
    {
        QTableView *view = frm->Grid();
        const QModelIndex index = grid()->index(row, grid()->columnOf("Name"));
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    // The rows chosen in the grid, in order.
    QList<int> chosenRows() const
    {
        QList<int> out;
        for (const QModelIndex &i : frm->Grid()->selectionModel()->selectedRows())
            out << i.row();
        std::sort(out.begin(), out.end());
        return out;
    }
    template <class T>
    T *child(const char *name) const
    {
        return ctl<T>(frm, name);
    }
    QStringList shown() const { return shownTexts(msgs); }

    TestDir dir;
    FakeMessageSink msgs;
    FakeFileDialogs files;
    FakeInputDialogs input;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TFrmCustomer> frm;
    int typeA = 0;
    int typeB = 0;
};
