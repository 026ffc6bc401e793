// The variable recipients of the send page: the rows of its temporary tables (tmpCustomerInfo
// filled from the customer book, tmpCustomerExcel from a workbook), columns field1..fieldN, field1
// the mobile number. Each routine takes a table of those two only; any other name is refused.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"

#include <QStringList>
#include <QVector>

namespace store {

// The grid over one of those tables, in the order the rows were added (never sorted: the rest
// of the page finds a row by its position in that order).
TPagedSpec SmsVarGridSpec(const QString &table);

void ClearSmsVarRows(db::Connection &c, const QString &table);
qint64 CountSmsVarNumbers(db::Query &q, const QString &table);
// Positions q on the row'th row (from 0) in the order the rows were added; false when there is none.
bool OpenSmsVarRow(db::Query &q, const QString &table, int row);
// The first count rows, in the order the rows were added, go.
void DeleteFirstSmsVarRows(db::Connection &c, const QString &table, int count);
// One transaction: every row of the numbers goes.
void DeleteSmsVarNumbers(db::Connection &c, const QString &table, const QStringList &numbers);
// Rows into tmpCustomerExcel in one transaction, added a chunk at a time, so that the window's
// thread can run its event loop between chunks. Only commit() keeps them: the transaction is rolled
// back when the writer goes without it. Throws db::DbError.
class TSmsVarRowWriter {
public:
    TSmsVarRowWriter(db::Connection &c, int fieldCount);
    // fields holds the values of field1..fieldCount of each row, row after row.
    void add(const QVector<QString> &fields);
    void commit();

private:
    db::Transaction m_transaction;
    db::Query m_insert;  // finalized before the transaction ends
    int m_fieldCount;
};
// The account's customers of a type into tmpCustomerInfo (number, name, form of address), each
// number once.
void AddCustomerTypeToSmsVar(db::Connection &c, int typeId, int userId);

}  // namespace store
