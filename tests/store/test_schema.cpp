// The layout of a new file, its seeds, what a reopen writes, and the defaults of a new account.
#include "DataModuleFixture.h"

#include "store/RecordQueries.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// "name type[ = default]" for each column, in order.
QStringList columnsOf(db::Connection &c, const QString &table, const QString &schema = "main")
{
    // table_info reports each column's declared type exactly as it was written in the CREATE
    // statement. Comparisons against these strings are therefore case-sensitive, so "VARCHAR(1)"
    // and "varchar(1)" count as different columns.
    db::Query q(&c);
    q.setSql(QStringLiteral("PRAGMA %1.table_info([%2])").arg(schema, table));
    q.open();
    QStringList out;
    while (!q.eof()) {
        QString col = q.asString("name") + ' ' + q.asString("type");
        // dflt_value holds the default's SQL text, so a string default keeps its quotes ("= '1'")
        // while a number does not ("= -1").
        if (!q.isNull("dflt_value"))
            col += " = " + q.asString("dflt_value");
        out << col;
        q.next();
    }
    return out;
}

// Both bounds are inclusive, so ("CustomField", 1, 3, "ntext") gives CustomField1 to CustomField3,
// each typed ntext. If from is greater than to, the result is an empty list.
QStringList numbered(const QString &prefix, int from, int to, const QString &type)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("%1%2 %3").arg(prefix).arg(i).arg(type);
    return out;
}

// A main-schema table as the tests expect to find it: its name plus its columns in the form
// columnsOf returns.
struct ExpectedTable {
    QString name;
    QStringList columns;
};

// The permanent tables in the order c.tableNames() is expected to list them. The first test
// compares names and columns in full, so any table or column added to the schema must be added
// here as well. CustomerInfo has 18 fixed columns followed by 20 custom ones: CustomField1 to 10
// are text and CustomField11 to 20 are dates.
QVector<ExpectedTable> permanentTables()
{
    return {
        {"SysUserInfo",
         {"ID integer", "UserName VARCHAR(40)", "UserPass VARCHAR(80)", "SavePass VARCHAR(1)", "LoginTime DateTime"}},
        {"CustomerTypeInfo",
         {"ID integer", "UserId integer", "Title VARCHAR(80)", "LeftNode integer", "RightNode integer", "Level integer",
          "NodeType SmallInt", "IsDisplay VARCHAR(1) = '1'"}},
        {"CustomerInfo",
         QStringList{"ID integer", "TypeId integer", "Name NVARCHAR(20)", "Appellation NVARCHAR(40)",
                     "MobileNumber VARCHAR(24)", "Sex VARCHAR(1)", "Birthday DateTime", "Fax VARCHAR(24)",
                     "Telephone VARCHAR(24)", "Email text", "QQ VARCHAR(40)", "Company ntext", "PostCode VARCHAR(10)",
                     "Address ntext", "Memo ntext", "CreateTime DateTime", "ModifyTime DateTime", "UserId integer"} +
             numbered("CustomField", 1, 10, "ntext") + numbered("CustomField", 11, 20, "datetime")},
        {"FieldDefines",
         {"ID integer", "UserId integer", "TableName VARCHAR(40)", "FieldName VARCHAR(40)", "CustomName VARCHAR(80)",
          "Title VARCHAR(80)", "IsDisplay VARCHAR(1)", "IsUsed VARCHAR(1)", "IsCustom VARCHAR(1)", "IsDate VARCHAR(1)",
          "IsAutoRemind VARCHAR(1)", "ExcelColumn NVARCHAR(40)", "StdExcelColumn NVARCHAR(40)",
          "StdTextColumn NVARCHAR(40)", "AutoRemindInsertAppellation VARCHAR(1)", "AutoRemindSendSmsTime DateTime",
          "AutoRemindSmsNote ntext", "AutoRemindReadDate text", "AutoRemindProductIndex integer = -1"}},
        {"SmsRecords",
         {"ID integer", "UserId integer", "SendType varchar(1)", "TimerTime datetime", "SendTime datetime",
          "TotalCount integer", "SendCount integer", "SmsNote ntext", "InvestReplys ntext"}},
        {"SmsRecordDetails",
         {"ID integer", "RecordId integer", "SendTime datetime", "Success integer", "SmsCount integer",
          "MobileNumber VARCHAR(24)", "SmsNote ntext"}},
        {"SystemParams", {"ParamName VARCHAR(80)", "ParamValue ntext"}},
        {"MobileTypes", {"ID integer", "Name NVARCHAR(40)"}},
        {"MobileNetCodes", {"ID integer", "NetCode NVARCHAR(10)", "TypeId integer"}},
        {"SmsTypes", {"ID integer", "Name NVARCHAR(40)"}},
        {"SmsNotes", {"ID integer", "TypeId integer", "SmsNote ntext"}},
    };
}

// Keeps the order of the given list, since the tests compare the whole list and not a set.
QStringList tableNamesOf(const QVector<ExpectedTable> &tables)
{
    QStringList names;
    for (const auto &t : tables)
        names << t.name;
    return names;
}

}  // namespace

TEST(Schema, NewFileHasEveryTableColumnIndexAndSeed)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
    // A plain SQLite file begins with the header text "SQLite format 3". Its absence shows that
    // the file on disk is not stored as plain SQLite pages.
    EXPECT_FALSE(fileBytes(m.dbFile()).startsWith("SQLite format 3"));
    EXPECT_TRUE(QFileInfo(m.dir.file("dbbacks")).isDir());
    // The backup directory is returned with a trailing slash, so a file name can be appended to it
    // directly.
    EXPECT_EQ(m.dm->DatabaseBackupDir(), m.dir.file("dbbacks") + '/');
    db::Connection &c = m.dm->UniConnection1;

    const auto tables = permanentTables();
    // Only main-schema tables are listed here. The report tables live in the temp schema and are
    // checked separately below.
    EXPECT_EQ(c.tableNames(), tableNamesOf(tables));
    for (const auto &t : tables)
        EXPECT_EQ(columnsOf(c, t.name), t.columns) << t.name.toStdString();

    // The three report tables are looked up in the "temp" schema. They exist on the open
    // connection but are not part of the file's permanent table list.
    EXPECT_EQ(columnsOf(c, "tmpQueryReport", "temp"),
              QStringList({"ID integer", "SumDate datetime", "TotalCount integer", "SendCount integer",
                           "FailCount integer", "UnknownCount integer"}));
    EXPECT_EQ(columnsOf(c, "tmpQueryAgentReport", "temp"),
              QStringList({"ID integer", "SumDate datetime", "SubAccount varchar(80)", "TotalCount integer",
                           "SendCount integer", "FailCount integer", "UnknownCount integer"}));
    EXPECT_EQ(columnsOf(c, "tmpQueryReply", "temp"),
              QStringList({"ID integer", "Checked varchar(1) = '0'", "FromNumber varchar(40)", "ToNumber varchar(40)",
                           "ToTime datetime", "Note text"}));

    // Idx_Title is the one unique index; the lookup indexes are plain.
    EXPECT_EQ(rows(c, "select name, tbl_name from sqlite_master where type='index' and sql like 'CREATE UNIQUE%'"),
              QStringList({"Idx_Title|FieldDefines"}));
    // The full CREATE text is compared, so the index's column order and its bracket quoting are
    // part of what this checks.
    EXPECT_EQ(scalar(c, "select sql from sqlite_master where name='Idx_Title'"),
              "CREATE UNIQUE INDEX [Idx_Title] ON [FieldDefines] ([UserId], [TableName], [Title])");
    // The "sql is not null" filter drops the indexes SQLite builds itself for keys, because their
    // sql is null. That leaves six: two on CustomerInfo, Idx_Title on FieldDefines, two on
    // SmsRecordDetails and one on SmsRecords.
    EXPECT_EQ(rows(c, "select tbl_name from sqlite_master where type='index' and sql is not null order by tbl_name"),
              QStringList({"CustomerInfo", "CustomerInfo", "FieldDefines", "SmsRecordDetails", "SmsRecordDetails",
                           "SmsRecords"}));

    // Seeds are compared in rowid order, so their insertion order is fixed. mid(1) skips the first
    // row. That row must be ServerIp: the count below is 20, the 19 rows listed here do not
    // include ServerIp, and ServerIp is checked separately.
    EXPECT_EQ(rows(c, "select ParamName, ParamValue from SystemParams order by rowid").mid(1),
              QStringList({"HttpProtocol|http://", "Func_BatchSendSMNormal|msg/HttpBatchSendSM",
                           "Func_BatchSendSMVar|msg/HttpVarSM", "Func_QueryBalance|msg/QueryBalanceNew",
                           "Func_ChangePswd|msg/ChangePswd", "Func_QueryReport|msg/QueryReport",
                           "Func_QueryReply|msg/QueryMo", "Func_AgentUserManage|msg/AgentUserManage",
                           "Func_AgentRecharge|msg/AgentRecharge", "Func_QueryAgentReport|msg/QueryAgentReport",
                           "AppTitle|Kestrix", "CompanyPhone|" + m.dm->CompanyPhone(),
                           "CompanyWebSite|" + m.dm->CompanyWebSite(), "CompanyCopyRight|" + m.dm->CompanyCopyRight(),
                           "AllExportFileName|所有客户资料", "SmsOneWordCount|70", "SmsMultiWordCount|67",
                           "SmsSendNumberCountNormal|50000", "SmsSendNumberCountVar|1000"}));
    // The provider's values are build settings: only their form is fixed.
    EXPECT_TRUE(scalar(c, "select ParamValue from SystemParams where ParamName='ServerIp'").endsWith(":8089"));
    // These must be non-empty so that the Company rows compared above carry real values and not
    // just a name followed by a bar.
    EXPECT_FALSE(m.dm->CompanyPhone().isEmpty());
    EXPECT_FALSE(m.dm->CompanyWebSite().isEmpty());
    EXPECT_FALSE(m.dm->CompanyCopyRight().isEmpty());
    // 20 rows: ServerIp plus the 19 listed above.
    EXPECT_EQ(scalar(c, "select count(*) from SystemParams"), "20");
    // These IDs 1 to 3 are the TypeId values that the MobileNetCodes rows refer to.
    EXPECT_EQ(rows(c, "select ID, Name from MobileTypes order by ID"), QStringList({"1|移动", "2|联通", "3|电信"}));
    EXPECT_EQ(rows(c, "select ID, Name from SmsTypes"), QStringList({"0|已发送"}));

    // The expected rows are built from DefaultNetCodes in array order, so the rows' ID order must
    // follow the array.
    QStringList prefixes;
    for (const TNetCode &n : DefaultNetCodes)
        prefixes << QStringLiteral("%1|%2").arg(n.TypeId).arg(n.NetCode);
    EXPECT_EQ(rows(c, "select TypeId, NetCode from MobileNetCodes order by ID"), prefixes);
    // The three types hold 19 + 9 + 7 = 35 prefixes in all.
    EXPECT_EQ(rows(c, "select TypeId, count(*) from MobileNetCodes group by TypeId"),
              QStringList({"1|19", "2|9", "3|7"}));
    // Pinning the first and last entries makes any reordering of the array, or an emptied array,
    // fail here.
    EXPECT_EQ(prefixes.first(), "1|134");
    EXPECT_EQ(prefixes.last(), "3|173");

    // The fields are loaded from the fresh seeds.
    EXPECT_EQ(m.dm->Func_BatchSendSMSNormal(), "msg/HttpBatchSendSM");
    EXPECT_EQ(m.dm->Func_BatchSendSMSVar(), "msg/HttpVarSM");
    EXPECT_EQ(m.dm->Func_QueryBalance(), "msg/QueryBalanceNew");
    EXPECT_EQ(m.dm->Func_QueryAgentReport(), "msg/QueryAgentReport");
    // Seed values are stored as text and parsed into integers when the fields are loaded.
    EXPECT_EQ(m.dm->SmsMultiWordCount(), 67);
    EXPECT_EQ(m.dm->SmsSendNumberCountVar(), 1000);
    EXPECT_TRUE(m.dm->ServiceQQs().isEmpty());
    // No account has logged in yet on a fresh open.
    EXPECT_EQ(m.dm->UserId, 0);
    EXPECT_FALSE(m.dm->UserChanged);
}

// The deleted AppTitle row and carrier 3 show whether any later open seeds the file again.
TEST(Schema, ReopeningWritesNothingAndOlderFilesGetTheLookupIndexes)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    m.dm->UniConnection1.execSql("delete from SystemParams where ParamName='AppTitle'");
    m.dm->UniConnection1.execSql("delete from MobileTypes where ID=3");
    // Destroying the module closes its connection, so every write is on disk before the bytes are
    // read.
    m.dm.reset();

    // An open followed by a close must leave the file identical byte for byte. The SHA-256 of the
    // whole file catches any reseed, schema change or header rewrite.
    const QByteArray before = fileBytes(m.dbFile());
    ASSERT_TRUE(m.open());
    m.dm.reset();
    EXPECT_EQ(QCryptographicHash::hash(fileBytes(m.dbFile()), QCryptographicHash::Sha256),
              QCryptographicHash::hash(before, QCryptographicHash::Sha256));

    // A file from before the lookup indexes gets them on the next open, and is not seeded again.
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    // Dropping every named index except Idx_Title makes the file look like one created before the
    // lookup indexes existed.
    for (const QString &idx : rows(c, "select name from sqlite_master where type='index' and name<>'Idx_Title' "
                                      "and sql is not null"))
        c.execSql("drop index [" + idx + "]");
    EXPECT_EQ(scalar(c, "select count(*) from sqlite_master where type='index' and sql is not null"), "1");
    // This open restores the five lookup indexes, giving six with Idx_Title. The rows deleted
    // earlier stay gone, because seeding does not follow from a missing index or a missing row.
    ASSERT_TRUE(m.open());
    db::Connection &c2 = m.dm->UniConnection1;
    EXPECT_EQ(scalar(c2, "select count(*) from sqlite_master where type='index' and sql is not null"), "6");
    EXPECT_EQ(scalar(c2, "select count(*) from SystemParams where ParamName='AppTitle'"), "0");
    EXPECT_EQ(scalar(c2, "select count(*) from MobileTypes"), "2");
    // The temp report table exists and is empty on the new connection.
    EXPECT_EQ(scalar(c2, "select count(*) from tmpQueryReply"), "0");
}

TEST(Schema, TableNameInOtherCaseCountsAsPresent)
{
    ModuleInDir m;
    {
        // A separate keyed connection creates the two tables before the module opens. Their
        // columns are fewer than the full schema's.
        db::Connection c;
        openKeyed(c, m.dbFile());
        c.execSql("create table sysuserinfo (ID integer PRIMARY KEY, UserName text)");
        c.execSql("create table SYSTEMPARAMS (ParamName text PRIMARY KEY, ParamValue text)");
    }
    // The open succeeds even though these tables lack most of their columns. An existing table,
    // found without regard to case, is not created again or altered.
    ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
    db::Connection &c = m.dm->UniConnection1;
    QStringList expected = tableNamesOf(permanentTables());
    expected.removeAll("SysUserInfo");
    expected.removeAll("SystemParams");
    expected.prepend("SYSTEMPARAMS");
    // The pre-made tables keep their own spelling and are listed first, because they were created
    // first.
    expected.prepend("sysuserinfo");
    EXPECT_EQ(c.tableNames(), expected);
    // SystemParams was not created in this run, so nothing was seeded.
    EXPECT_EQ(scalar(c, "select count(*) from SystemParams"), "0");
    // MobileTypes is created in this run yet also stays empty. Its seeds therefore depend on
    // SystemParams being created, not on MobileTypes itself.
    EXPECT_EQ(scalar(c, "select count(*) from MobileTypes"), "0");
    // With no seed rows to load, these fields keep built-in values equal to the seeds.
    EXPECT_EQ(m.dm->Func_QueryReply(), "msg/QueryMo");
    EXPECT_EQ(m.dm->SmsOneWordCount(), 70);
}

TEST(Schema, NewAccountGetsDefaultFieldsAndOneTopLevelType)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    m.dm->UserId = 5;
    // The second call for the same account adds nothing: the checks below find one set of 33
    // fields and one customer type.
    m.dm->CreateCustomFields();
    m.dm->CreateCustomFields();

    QStringList expected;
    // Expected rows come from DefaultFieldDefines in array order, and are compared by ID, so the
    // inserts follow the array.
    for (const TFieldDefine &f : DefaultFieldDefines)
        expected << QStringList({f.TableName, f.FieldName, f.CustomName, f.Title, f.IsDisplay, f.IsUsed, f.IsCustom,
                                 f.IsDate, f.StdExcelColumn, f.StdTextColumn, f.IsAutoRemind})
                        .join('|');
    EXPECT_EQ(rows(c, "select TableName, FieldName, CustomName, Title, IsDisplay, IsUsed, IsCustom, IsDate, "
                      "StdExcelColumn, StdTextColumn, IsAutoRemind from FieldDefines where UserId=5 order by ID"),
              expected);
    // The 20 custom fields are stored hidden, unused and custom ("001"). The 13 standard fields
    // are displayed and used ("110").
    EXPECT_EQ(rows(c, "select IsDisplay||IsUsed||IsCustom, count(*) from FieldDefines where UserId=5 group by 1"),
              QStringList({"001|20", "110|13"}));
    // Date custom fields restart their numbering in the title: CustomField11 is titled with 1 and
    // CustomField20 with 10.
    EXPECT_EQ(rows(c, "select FieldName, Title, IsDate from FieldDefines where FieldName in "
                      "('Birthday','CustomField1','CustomField10','CustomField11','CustomField20') order by ID"),
              QStringList({"Birthday|生日|1", "CustomField1|文本字段1|0", "CustomField10|文本字段10|0",
                           "CustomField11|日期字段1|1", "CustomField20|日期字段10|1"}));
    // This reads every account's rows. None sets ExcelColumn, and AutoRemindProductIndex keeps its
    // column default of -1.
    EXPECT_EQ(rows(c, "select distinct AutoRemindProductIndex, ExcelColumn from FieldDefines"),
              QStringList({"-1|<null>"}));
    // The first customer type is one top-level node at Level 0, with LeftNode 1 and RightNode 2
    // and nothing between them.
    EXPECT_EQ(rows(c, "select UserId, Title, LeftNode, RightNode, Level from CustomerTypeInfo"),
              QStringList({"5|客户|1|2|0"}));

    // Another account gets its own set.
    m.dm->UserId = 6;
    // A different UserId gets its own 33 fields and its own type with the same bounds 1 and 2, so
    // the bounds are counted per account.
    m.dm->CreateCustomFields();
    EXPECT_EQ(scalar(c, "select count(*) from FieldDefines where UserId=6"), "33");
    EXPECT_EQ(rows(c, "select Title, LeftNode, RightNode from CustomerTypeInfo where UserId=6"),
              QStringList({"客户|1|2"}));
    // The shared UniQuery1 is left closed after CreateCustomFields.
    EXPECT_FALSE(m.dm->UniQuery1.active());
}

TEST(Schema, FailedDefaultFieldsAddTheFirstTypeOnlyOnce)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    // The trigger aborts partway through the set, at the Memo field's insert.
    c.execSql("create trigger NoFields before insert on FieldDefines when new.FieldName='Memo' "
              "begin select raise(abort, 'refused'); end");
    m.dm->UserId = 7;
    // Both calls lose all their field rows. The customer type is added by the first call, and the
    // second call finds it and does not add another.
    m.dm->CreateCustomFields();
    m.dm->CreateCustomFields();
    EXPECT_EQ(scalar(c, "select count(*) from FieldDefines"), "0");
    EXPECT_EQ(rows(c, "select UserId, Title from CustomerTypeInfo"), QStringList({"7|客户"}));
    // No transaction is left open after the failure.
    EXPECT_FALSE(c.inTransaction());

    c.execSql("drop trigger NoFields");
    // Once inserts succeed, a third call stores all 33 fields and still keeps the single existing
    // type.
    m.dm->CreateCustomFields();
    EXPECT_EQ(scalar(c, "select count(*) from FieldDefines"), "33");
    EXPECT_EQ(scalar(c, "select count(*) from CustomerTypeInfo"), "1");
}

TEST(Schema, FailedSeedingLeavesTheFileToBeSeededAtTheNextOpen)
{
    ModuleInDir m;
    {
        db::Connection c;
        openKeyed(c, m.dbFile());
        // MobileTypes is pre-made with a trigger that refuses every insert. Seeding therefore
        // fails after SystemParams has been created.
        c.execSql("CREATE TABLE [MobileTypes] ([ID] integer PRIMARY KEY,[Name] NVARCHAR(40))");
        c.execSql("create trigger NoCarriers before insert on MobileTypes begin select raise(abort, 'disk full'); end");
    }
    EXPECT_FALSE(m.open());
    // OpenError carries the SQLite message raised by the trigger.
    EXPECT_TRUE(m.dm->OpenError().contains("disk full")) << m.dm->OpenError().toStdString();
    {
        db::Connection c;
        openKeyed(c, m.dbFile());
        // Only the pre-made table remains, so every table created during the failed open was
        // rolled back. That includes SystemParams, which the next open treats as new and seeds.
        EXPECT_EQ(c.tableNames(), QStringList({"MobileTypes"}));
        c.execSql("drop trigger NoCarriers");
    }
    ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from SystemParams"), "20");
    // The three carriers are seeded into the pre-existing MobileTypes table, because SystemParams
    // was created in this run.
    EXPECT_EQ(scalar(m.dm->UniConnection1, "select count(*) from MobileTypes"), "3");
}

TEST(Schema, LookupIndexesOnlyWhereTheirColumnsExist)
{
    ModuleInDir m;
    {
        // An older file: its detail and customer tables lack columns that today's indexes name.
        db::Connection c;
        openKeyed(c, m.dbFile());
        // The pre-made SmsRecordDetails lacks MobileNumber, and CustomerInfo lacks MobileNumber
        // and TypeId. Existing tables are not altered.
        c.execSql("CREATE TABLE [SystemParams] ([ParamName] VARCHAR(80) PRIMARY KEY,[ParamValue] ntext)");
        c.execSql("CREATE TABLE [SmsRecordDetails] ([ID] integer PRIMARY KEY,[RecordId] integer,[Success] integer)");
        c.execSql("CREATE TABLE [CustomerInfo] ([ID] integer PRIMARY KEY,[Name] NVARCHAR(20),[UserId] integer)");
    }
    ASSERT_TRUE(m.open()) << m.dm->OpenError().toStdString();
    db::Connection &c = m.dm->UniConnection1;
    // Only indexes whose columns all exist are made. Both CustomerInfo indexes and the
    // RecordId_MobileNumber index are skipped, and the open still succeeds.
    EXPECT_EQ(rows(c, "select name from sqlite_master where type='index' and sql is not null order by name"),
              QStringList({"Idx_SmsRecordDetails_RecordId", "Idx_SmsRecords_UserId", "Idx_Title"}));
    // An older file keeps its vacuum mode; a new one gives deleted pages back.
    EXPECT_EQ(scalar(c, "PRAGMA auto_vacuum"), "0");
    ModuleInDir fresh;
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(scalar(fresh.dm->UniConnection1, "PRAGMA auto_vacuum"), "2");
    EXPECT_EQ(rows(fresh.dm->UniConnection1, "select name from sqlite_master where type='index' and sql is not null "
                                             "order by name"),
              QStringList({"Idx_CustomerInfo_MobileNumber", "Idx_CustomerInfo_UserId_TypeId",
                           "Idx_SmsRecordDetails_RecordId", "Idx_SmsRecordDetails_RecordId_MobileNumber",
                           "Idx_SmsRecords_UserId", "Idx_Title"}));
}

TEST(Schema, HistoryLookupsGoThroughIndexes)
{
    ModuleInDir m;
    ASSERT_TRUE(m.open());
    db::Connection &c = m.dm->UniConnection1;
    // The statements of the records page (one number's details of every account, rows and count;
    // one record's details) and of the clean-up: none may read a whole history table or index.
    const store::TPagedSpec search = TRecordQueries::NumberSearch(QStringLiteral("13800000001"));
    const QString statements[] = {
        "select " + search.Select + " from " + search.From + " order by SendTime desc",
        "select count(*) from " + search.From,
        "select SmsRecordDetails.* from SmsRecordDetails where SmsRecordDetails.RecordID=5",
        "select ID from SmsRecordDetails where RecordId in (select ID from SmsRecords where "
        "strftime(\"%Y-%m-%d\",SendTime)<'2016-06-21' and UserId=1)",
    };
    for (const QString &sql : statements) {
        // Each EXPLAIN QUERY PLAN row is joined into one text block, so the patterns can look
        // through all steps together.
        const QString plan = rows(c, "EXPLAIN QUERY PLAN " + sql).join('\n');
        // SQLite writes a full scan as "SCAN TABLE x" or "SCAN x" depending on its version. The
        // pattern accepts both forms, for the table or its alias d.
        EXPECT_FALSE(plan.contains(QRegularExpression("SCAN (TABLE )?(SmsRecordDetails|d)\\b"))) << plan.toStdString();
        // The RecordId index must be used, whether or not it is a covering index.
        EXPECT_TRUE(plan.contains(QRegularExpression("USING (COVERING )?INDEX Idx_SmsRecordDetails_RecordId")))
            << plan.toStdString();
    }
    // A record's details page after page in the order of their IDs: each page follows the index from
    // the last key shown, never sorting the whole record again.
    const QString page = rows(c, "EXPLAIN QUERY PLAN select d.ID from SmsRecordDetails d where d.RecordId=5 and "
                                 "d.ID>1000 order by d.ID limit 100")
                             .join('\n');
    // "TEMP B-TREE" means SQLite sorts the rows itself. Its absence shows the ORDER BY is served
    // by the index, whose entries for one RecordId follow the row ID.
    EXPECT_FALSE(page.contains("TEMP B-TREE")) << page.toStdString();
}
