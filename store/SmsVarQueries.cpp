/*
 * Works on the two variable-recipient tables, whose name must go into the statement text. Every
 * routine here that takes a table name, except SmsVarGridSpec, passes it through checkedTable,
 * which throws for any other name. Rows are addressed by rowid order, the order they were added,
 * so the grid, OpenSmsVarRow and DeleteFirstSmsVarRows agree on positions. TSmsVarRowWriter holds
 * one transaction and one prepared insert across its add calls until commit.
 */
#include "store/SmsVarQueries.h"

namespace store {

namespace {

// The table name goes into the statement's text: only the two variable tables pass.
const QString &checkedTable(const QString &table)
{
    if (table != QLatin1String("tmpCustomerInfo") && table != QLatin1String("tmpCustomerExcel"))
        throw db::DbError(QStringLiteral("no variable table: ") + table);
    return table;
}

}  // namespace

TPagedSpec SmsVarGridSpec(const QString &table)
{
    TPagedSpec spec;
    // The name is not checked here; the spec keys on rowid and sets no order.
    spec.From = table;
    spec.Key = QStringLiteral("rowid");
    return spec;
}

void ClearSmsVarRows(db::Connection &c, const QString &table)
{
    c.execSql(QStringLiteral("delete from ") + checkedTable(table));
}

qint64 CountSmsVarNumbers(db::Query &q, const QString &table)
{
    q.close();
    // count(field1) skips rows whose number is null, so it can be lower than the number of rows.
    q.setSql(QStringLiteral("select count(field1) from ") + checkedTable(table));
    q.open();
    const qint64 n = q.asInteger(0);
    q.close();
    return n;
}

bool OpenSmsVarRow(db::Query &q, const QString &table, int row)
{
    q.close();
    // The offset counts from 0: row 2 skips two rows and takes the third. Past the end, eof is set
    // and false is returned; otherwise q stays open on that row for the caller.
    q.prepare(QStringLiteral("select * from %1 order by rowid limit 1 offset ?").arg(checkedTable(table)));
    q.bindInt(1, row);
    q.openPrepared();
    return !q.eof();
}

void DeleteFirstSmsVarRows(db::Connection &c, const QString &table, int count)
{
    db::Query del(&c);
    // Both uses of %1 take the checked name; the inner select picks the count lowest rowids, so
    // count 3 deletes the first three rows added.
    del.prepare(QStringLiteral("delete from %1 where rowid in (select rowid from %1 order by rowid limit ?)")
                    .arg(checkedTable(table)));
    del.bindInt(1, count);
    del.exec();
    del.close();
}

void DeleteSmsVarNumbers(db::Connection &c, const QString &table, const QStringList &numbers)
{
    db::Transaction t(c);
    db::Query del(&c);
    // Each number deletes every row holding it, including duplicates; a number with no row changes
    // nothing.
    del.prepare(QStringLiteral("delete from %1 where field1=?").arg(checkedTable(table)));
    for (const QString &no : numbers) {
        del.bindText(1, no);
        del.exec();
    }
    del.close();
    t.commit();
}

TSmsVarRowWriter::TSmsVarRowWriter(db::Connection &c, int fieldCount)
    : m_transaction(c), m_insert(&c), m_fieldCount(fieldCount)
{
    QStringList cols;
    QStringList marks;
    // With fieldCount 3, this builds "(field1,field2,field3) values(?,?,?)".
    for (int k = 1; k <= fieldCount; ++k) {
        cols.append(QStringLiteral("field%1").arg(k));
        marks.append(QStringLiteral("?"));
    }
    m_insert.prepare(QStringLiteral("insert into tmpCustomerExcel (%1) values(%2)")
                         .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
}

void TSmsVarRowWriter::add(const QVector<QString> &fields)
{
    // Only whole rows are taken: with fieldCount 3 and 7 values, two rows are inserted and the
    // last value is dropped.
    for (qsizetype i = 0; i + m_fieldCount <= fields.size(); i += m_fieldCount) {
        for (int k = 0; k < m_fieldCount; ++k)
            m_insert.bindText(k + 1, fields.at(i + k));
        m_insert.exec();
    }
}

void TSmsVarRowWriter::commit()
{
    m_insert.close();
    m_transaction.commit();
}

void AddCustomerTypeToSmsVar(db::Connection &c, int typeId, int userId)
{
    db::Query q(&c);
    // Only numbers not already in tmpCustomerInfo are copied; field2 takes Name and field3 takes
    // Appellation.
    q.prepare(QStringLiteral("insert into tmpCustomerInfo (field1,field2,field3) select MobileNumber,Name,Appellation "
                             "from CustomerInfo where TypeId=? and UserId=? and MobileNumber not in "
                             "(select field1 from tmpCustomerInfo)"));
    q.bindInt(1, typeId);
    q.bindInt(2, userId);
    q.exec();
    q.close();
}

}  // namespace store
