/*
 * Builds the preview of a variable send. For each recipient row, the data module's MakeVarSmsNote
 * fills in the note and CalSmsCostCount prices it. Number, text and units then go into a temporary
 * table that Spec hands to the grid. The table is created on UniConnection1 when it does not exist
 * yet and emptied otherwise; Build reports which happened and the sum of units.
 */
#include "store/VarPreviewQueries.h"

#include "store/QueryHelpers.h"
#include "store/uDataModule.h"

namespace {

const QString kTableName = QString::fromLatin1(TVarPreviewQueries::kTable);

}  // namespace

TVarPreviewQueries::TResult TVarPreviewQueries::Build(TDataModule1 &module, const QString &note,
                                                      const QString &recipientTable, const QStringList &fields)
{
    // The recipient table's name goes into the select text, so only the two variable tables are
    // accepted.
    if (recipientTable != QLatin1String("tmpCustomerInfo") && recipientTable != QLatin1String("tmpCustomerExcel"))
        throw db::DbError(QStringLiteral("无效的收件人表：%1").arg(recipientTable));
    db::Connection &conn = module.UniConnection1;
    TResult result;
    db::Query reader(&conn);
    store::OpenBound(reader, QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type='table' AND name=?"),
                     {kTableName});
    // No row in sqlite_temp_master means this connection has no such temporary table yet.
    result.Created = reader.eof();
    reader.close();
    if (result.Created)
        conn.execSql(QStringLiteral("CREATE TEMPORARY TABLE ") + kTableName +
                     QStringLiteral("(field1 ntext,field2 Memo,field3 Integer)"));
    else
        conn.execSql(QStringLiteral("delete from ") + kTableName);

    // The transaction covers only the inserts; the create or delete above runs before it.
    db::Transaction tx(conn);
    db::Query insert(&conn);
    insert.prepare(QStringLiteral("insert into ") + kTableName + QStringLiteral(" values(?,?,?)"));
    reader.setSql(QStringLiteral("select * from ") + recipientTable);
    reader.open();
    const int numberField = reader.fieldIndex(QStringLiteral("field1"));
    int len = 0;
    while (!reader.eof()) {
        const QString text = module.MakeVarSmsNote(note, fields, reader);
        const int units = module.CalSmsCostCount(text, len);
        // Without a field1 column, fieldIndex is negative and every row's number is bound as a
        // null text.
        insert.bindText(1, numberField >= 0 ? reader.asString(numberField) : QString());
        insert.bindText(2, text);
        insert.bindInt(3, units);
        insert.exec();
        // The units add up across rows: rows priced at 1 and 2 give a Total of 3.
        result.Total += units;
        reader.next();
    }
    reader.close();
    insert.close();
    tx.commit();
    return result;
}

store::TPagedSpec TVarPreviewQueries::Spec()
{
    store::TPagedSpec s;
    s.Select = QStringLiteral("field1,field2,field3");
    s.From = kTableName;
    s.Key = QStringLiteral("rowid");
    return s;
}
