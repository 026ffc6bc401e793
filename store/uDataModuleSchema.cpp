// The layout of tavolin.db: permanent and report tables, seeds of a new file, and the default
// field definitions of a new account.
#include "store/uCustomerType.h"
#include "store/uDataModule.h"

#include <iterator>

const TFieldDefine DefaultFieldDefines[33] = {
    {"CustomerInfo", "MobileNumber", "", "手机号码", "1", "1", "0", "0", "A", "A", "0"},
    {"CustomerInfo", "Name", "", "姓名", "1", "1", "0", "0", "B", "B", "0"},
    {"CustomerInfo", "Sex", "", "性别", "1", "1", "0", "0", "", "", "0"},
    {"CustomerInfo", "Appellation", "", "称呼", "1", "1", "0", "0", "C", "C", "0"},
    {"CustomerInfo", "Company", "", "工作单位", "1", "1", "0", "0", "D", "D", "0"},
    {"CustomerInfo", "Telephone", "", "固定电话", "1", "1", "0", "0", "E", "E", "0"},
    {"CustomerInfo", "QQ", "", "QQ", "1", "1", "0", "0", "F", "F", "0"},
    {"CustomerInfo", "Birthday", "", "生日", "1", "1", "0", "1", "G", "G", "0"},
    {"CustomerInfo", "Fax", "", "传真", "1", "1", "0", "0", "", "", "0"},
    {"CustomerInfo", "Email", "", "Email", "1", "1", "0", "0", "", "", "0"},
    {"CustomerInfo", "PostCode", "", "邮编", "1", "1", "0", "0", "", "", "0"},
    {"CustomerInfo", "Address", "", "地址", "1", "1", "0", "0", "H", "H", "0"},
    {"CustomerInfo", "Memo", "", "备注", "1", "1", "0", "0", "I", "I", "0"},
    {"CustomerInfo", "CustomField1", "文本字段1", "文本字段1", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField2", "文本字段2", "文本字段2", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField3", "文本字段3", "文本字段3", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField4", "文本字段4", "文本字段4", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField5", "文本字段5", "文本字段5", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField6", "文本字段6", "文本字段6", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField7", "文本字段7", "文本字段7", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField8", "文本字段8", "文本字段8", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField9", "文本字段9", "文本字段9", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField10", "文本字段10", "文本字段10", "0", "0", "1", "0", "", "", "0"},
    {"CustomerInfo", "CustomField11", "日期字段1", "日期字段1", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField12", "日期字段2", "日期字段2", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField13", "日期字段3", "日期字段3", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField14", "日期字段4", "日期字段4", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField15", "日期字段5", "日期字段5", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField16", "日期字段6", "日期字段6", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField17", "日期字段7", "日期字段7", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField18", "日期字段8", "日期字段8", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField19", "日期字段9", "日期字段9", "0", "0", "1", "1", "", "", "0"},
    {"CustomerInfo", "CustomField20", "日期字段10", "日期字段10", "0", "0", "1", "1", "", "", "0"},
};

const TNetCode DefaultNetCodes[35] = {
    {1, "134"}, {1, "135"}, {1, "136"}, {1, "137"}, {1, "138"}, {1, "139"}, {1, "150"}, {1, "151"}, {1, "152"},
    {1, "157"}, {1, "158"}, {1, "159"}, {1, "182"}, {1, "183"}, {1, "184"}, {1, "187"}, {1, "188"}, {1, "147"},
    {1, "178"}, {2, "130"}, {2, "131"}, {2, "132"}, {2, "155"}, {2, "156"}, {2, "145"}, {2, "185"}, {2, "186"},
    {2, "176"}, {3, "133"}, {3, "153"}, {3, "180"}, {3, "181"}, {3, "189"}, {3, "177"}, {3, "173"},
};

namespace {

struct TableDefinition {
    const char *Name;
    const char *Columns;
};

// In creation order; each is created only when the file lacks a table of that name (any case).
const TableDefinition kPermanentTables[] = {
    {"SysUserInfo", "[ID] integer PRIMARY KEY,[UserName] VARCHAR(40),[UserPass] VARCHAR(80),[SavePass] VARCHAR(1),"
                    "[LoginTime] DateTime"},
    {"CustomerTypeInfo",
     "[ID] integer PRIMARY KEY,[UserId] integer,[Title] VARCHAR(80),[LeftNode] integer,[RightNode] integer,"
     "[Level] integer,[NodeType] SmallInt,[IsDisplay] VARCHAR(1) DEFAULT '1'"},
    {"CustomerInfo",
     "[ID] integer PRIMARY KEY,[TypeId] integer,[Name] NVARCHAR(20),[Appellation] NVARCHAR(40),"
     "[MobileNumber] VARCHAR(24),[Sex] VARCHAR(1),[Birthday] DateTime,[Fax] VARCHAR(24),[Telephone] VARCHAR(24),"
     "[Email] text,[QQ] VARCHAR(40),[Company] ntext,[PostCode] VARCHAR(10),[Address] ntext,[Memo] ntext,"
     "[CreateTime] DateTime,[ModifyTime] DateTime,[UserId] integer,"
     "[CustomField1] ntext,[CustomField2] ntext,[CustomField3] ntext,[CustomField4] ntext,[CustomField5] ntext,"
     "[CustomField6] ntext,[CustomField7] ntext,[CustomField8] ntext,[CustomField9] ntext,[CustomField10] ntext,"
     "[CustomField11] datetime,[CustomField12] datetime,[CustomField13] datetime,[CustomField14] datetime,"
     "[CustomField15] datetime,[CustomField16] datetime,[CustomField17] datetime,[CustomField18] datetime,"
     "[CustomField19] datetime,[CustomField20] datetime"},
    {"FieldDefines",
     "[ID] integer PRIMARY KEY,[UserId] integer,[TableName] VARCHAR(40),[FieldName] VARCHAR(40),"
     "[CustomName] VARCHAR(80),[Title] VARCHAR(80),[IsDisplay] VARCHAR(1),[IsUsed] VARCHAR(1),"
     "[IsCustom] VARCHAR(1),[IsDate] VARCHAR(1),[IsAutoRemind] VARCHAR(1),[ExcelColumn] NVARCHAR(40),"
     "[StdExcelColumn] NVARCHAR(40),[StdTextColumn] NVARCHAR(40),[AutoRemindInsertAppellation] VARCHAR(1),"
     "[AutoRemindSendSmsTime] DateTime,[AutoRemindSmsNote] ntext,[AutoRemindReadDate] text,"
     "[AutoRemindProductIndex] integer DEFAULT(-1)"},
    {"SmsRecords",
     "[ID] integer PRIMARY KEY,[UserId] integer,[SendType] varchar(1),[TimerTime] datetime,[SendTime] datetime,"
     "[TotalCount] integer,[SendCount] integer,[SmsNote] ntext,[InvestReplys] ntext"},
    {"SmsRecordDetails",
     "[ID] integer PRIMARY KEY,[RecordId] integer,[SendTime] datetime,[Success] integer,[SmsCount] integer,"
     "[MobileNumber] VARCHAR(24),[SmsNote] ntext"},
    {"SystemParams", "[ParamName] VARCHAR(80) PRIMARY KEY,[ParamValue] ntext"},
    {"MobileTypes", "[ID] integer PRIMARY KEY,[Name] NVARCHAR(40)"},
    {"MobileNetCodes", "[ID] integer PRIMARY KEY,[NetCode] NVARCHAR(10),[TypeId] integer"},
    {"SmsTypes", "[ID] integer PRIMARY KEY,[Name] NVARCHAR(40)"},
    {"SmsNotes", "[ID] integer PRIMARY KEY,[TypeId] integer,[SmsNote] ntext"},
};

const TableDefinition kReportTables[] = {
    {"tmpQueryReport",
     "[ID] integer PRIMARY KEY,[SumDate] datetime,[TotalCount] integer,[SendCount] integer,[FailCount] integer,"
     "[UnknownCount] integer"},
    {"tmpQueryAgentReport", "[ID] integer PRIMARY KEY,[SumDate] datetime,[SubAccount] varchar(80),[TotalCount] integer,"
                            "[SendCount] integer,[FailCount] integer,[UnknownCount] integer"},
    {"tmpQueryReply",
     "[ID] integer PRIMARY KEY,[Checked] varchar(1) DEFAULT('0'),[FromNumber] varchar(40),[ToNumber] varchar(40),"
     "[ToTime] datetime,[Note] text"},
};

// Lookups by account, by record and by number; without them the records page's number search and
// the clean-up scan whole tables. Each is added to an older file only where its table has the
// columns: a file written before a column existed must still open.
struct LookupIndex {
    const char *Name;
    const char *Table;
    QStringList Columns;
};

// The details are found by record (in the order of their IDs, for the records page's pages), and
// by number within each record. A new send's entries go to the end of both indexes, so storing it
// costs the same whatever the size of the history, where an index on the number alone took new
// entries on every one of its pages (a send into ten million rows 1.6 times one into an empty
// history). The number search probes each record.
const char kDetailIndex[] = "Idx_SmsRecordDetails_RecordId_MobileNumber";

const LookupIndex kLookupIndexes[] = {
    {"Idx_SmsRecordDetails_RecordId", "SmsRecordDetails", {"RecordId"}},
    {kDetailIndex, "SmsRecordDetails", {"RecordId", "MobileNumber"}},
    {"Idx_CustomerInfo_UserId_TypeId", "CustomerInfo", {"UserId", "TypeId"}},
    {"Idx_SmsRecords_UserId", "SmsRecords", {"UserId"}},
    // The name beside each detail row shown is looked up by number.
    {"Idx_CustomerInfo_MobileNumber", "CustomerInfo", {"MobileNumber"}},
};

// Indexes of earlier versions that the detail index replaces, dropped once it is in place.
const char *const kRetiredIndexes[] = {"Idx_SmsRecordDetails_MobileNumber"};

}  // namespace

void TDataModule1::createTablesOrThrow()
{
    const QStringList existing = UniConnection1.tableNames();
    // A new file gives the pages of deleted history back to the disk (an incremental vacuum after
    // the clean-up); this can only be chosen before its first table. Older files keep their mode.
    if (existing.isEmpty())
        UniConnection1.execSql(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));

    for (const TableDefinition &t : kReportTables)
        UniConnection1.execSql(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS [%1] (%2)")
                                   .arg(QString::fromLatin1(t.Name), QString::fromLatin1(t.Columns)));

    // The permanent tables and the seeds go in together: a file whose seeding failed must not keep
    // a SystemParams table, or it would never be seeded again.
    db::Transaction transaction(UniConnection1);
    bool paramsCreated = false;
    for (const TableDefinition &t : kPermanentTables) {
        const QString name = QString::fromLatin1(t.Name);
        if (existing.contains(name, Qt::CaseInsensitive))
            continue;
        UniConnection1.execSql(QStringLiteral("CREATE TABLE [%1] (%2)").arg(name, QString::fromLatin1(t.Columns)));
        if (name == QLatin1String("FieldDefines"))
            UniConnection1.execSql(
                QStringLiteral("CREATE UNIQUE INDEX [Idx_Title] ON [FieldDefines] ([UserId], [TableName], [Title])"));
        if (name == QLatin1String("SystemParams"))
            paramsCreated = true;
    }

    createExtraIndexes();

    if (paramsCreated)
        seedNewDatabase();
    transaction.commit();
}

void TDataModule1::createExtraIndexes()
{
    const QStringList before = UniConnection1.indexNames();
    bool replacing = false;
    for (const char *retired : kRetiredIndexes)
        replacing = replacing || before.contains(QLatin1String(retired), Qt::CaseInsensitive);
    replacing = replacing && !before.contains(QLatin1String(kDetailIndex), Qt::CaseInsensitive);

    // Building the detail index of an earlier version's file reads its whole history once (about
    // ten seconds for ten million rows): the update window shows it and stays painted.
    struct ShownWhile {
        IUpgradeProgress *progress;
        db::Connection &connection;
        ShownWhile(IUpgradeProgress *p, db::Connection &c) : progress(p), connection(c)
        {
            if (!progress)
                return;
            progress->begin();
            connection.setProgressHandler([p] { p->processEvents(); });
        }
        ~ShownWhile()
        {
            if (!progress)
                return;
            connection.setProgressHandler({});
            progress->end();
        }
    } shown(replacing ? FProgress : nullptr, UniConnection1);

    for (const LookupIndex &index : kLookupIndexes) {
        const QString table = QString::fromLatin1(index.Table);
        const QStringList columns = UniConnection1.columnNames(table);
        bool present = !columns.isEmpty();
        for (const QString &c : index.Columns)
            present = present && columns.contains(c, Qt::CaseInsensitive);
        if (!present)
            continue;
        QStringList quoted;
        for (const QString &c : index.Columns)
            quoted << QLatin1Char('[') + c + QLatin1Char(']');
        UniConnection1.execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS [%1] ON [%2] (%3)")
                                   .arg(QString::fromLatin1(index.Name), table, quoted.join(QStringLiteral(", "))));
    }
    if (replacing && UniConnection1.indexNames().contains(QLatin1String(kDetailIndex), Qt::CaseInsensitive))
        for (const char *retired : kRetiredIndexes)
            UniConnection1.execSql(QStringLiteral("DROP INDEX IF EXISTS [%1]").arg(QLatin1String(retired)));
}

bool TDataModule1::IsProgramTable(const QString &name)
{
    for (const TableDefinition &t : kPermanentTables)
        if (name.compare(QString::fromLatin1(t.Name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TDataModule1::seedNewDatabase()
{
    for (const sysparam::TSystemParam *p : sysparam::All)
        if (p->Seed)
            SetSystemParam(p->name(), QString::fromUtf8(p->Seed));

    UniConnection1.execSql(QStringLiteral("insert into MobileTypes (Name) values('移动')"));
    UniConnection1.execSql(QStringLiteral("insert into MobileTypes (Name) values('联通')"));
    UniConnection1.execSql(QStringLiteral("insert into MobileTypes (Name) values('电信')"));
    UniConnection1.execSql(QStringLiteral("insert into SmsTypes (ID,Name) values(0,'已发送')"));

    db::Query insert(&UniConnection1);
    insert.prepare(QStringLiteral("insert into MobileNetCodes (TypeId,NetCode) values(?,?)"));
    for (const TNetCode &code : DefaultNetCodes) {
        insert.bindInt(1, code.TypeId);
        insert.bindText(2, QString::fromLatin1(code.NetCode));
        insert.exec();
    }
    insert.close();
}

void TDataModule1::CreateCustomFields()
{
    try {
        UniQuery1.setSql(QStringLiteral("select ID from FieldDefines where UserId=%1 limit 1").arg(UserId));
        UniQuery1.open();
        if (!UniQuery1.eof()) {
            UniQuery1.close();
            return;
        }
        UniQuery1.close();
    } catch (const db::DbError &) {
        UniQuery1.close();
        return;
    }

    try {
        db::Transaction transaction(UniConnection1);
        db::Query insert(&UniConnection1);
        insert.prepare(QStringLiteral(
            "insert into FieldDefines (UserId,TableName,FieldName,CustomName,Title,IsDisplay,IsUsed,IsCustom,"
            "IsDate,StdExcelColumn,StdTextColumn,IsAutoRemind) values(?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (const TFieldDefine &f : DefaultFieldDefines) {
            const char *values[] = {f.TableName,      f.FieldName,     f.CustomName,  f.Title,
                                    f.IsDisplay,      f.IsUsed,        f.IsCustom,    f.IsDate,
                                    f.StdExcelColumn, f.StdTextColumn, f.IsAutoRemind};
            insert.bindInt(1, UserId);
            for (int i = 0; i < int(std::size(values)); ++i)
                insert.bindText(i + 2, QString::fromUtf8(values[i]));
            insert.exec();
        }
        insert.close();
        transaction.commit();
    } catch (const db::DbError &) {
        // Rolled back; the next sign-in finds no definitions and tries again.
    }

    // The first type goes only to an account that has none: a failed insert above must not leave
    // one more "客户" at every sign-in.
    bool hasType = true;
    try {
        UniQuery1.setSql(QStringLiteral("select ID from CustomerTypeInfo where UserId=%1 limit 1").arg(UserId));
        UniQuery1.open();
        hasType = !UniQuery1.eof();
    } catch (const db::DbError &) {
    }
    UniQuery1.close();
    if (!hasType)
        TCustomerType::AddType(UniQuery1, 0, QStringLiteral("客户"));
    UniQuery1.close();
}
