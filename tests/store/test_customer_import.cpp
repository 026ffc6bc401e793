// The customer import's conversions and its transaction, without the dialog.
#include "DataModuleFixture.h"

#include "platform/Gbk.h"
#include "platform/Workbook.h"
#include "store/CustomerImport.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own module in a fresh directory. The module is opened for account 1 and that
// account's field definitions are created, so the import has fields to map.
class CustomerImportStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test and shows the module's own open error if the encrypted database cannot be
        // opened.
        ASSERT_TRUE(module.open()) << module.dm->OpenError().toStdString();
        dm = module.dm.get();
        // UserId is set before CreateCustomFields, which works on the current account.
        dm->UserId = 1;
        dm->CreateCustomFields();
    }

    // Loads account 1's field list in the given layout, and the tests pass it to the import
    // unchanged.
    QVector<TImportField> fields(TImportLayout layout) { return TCustomerImport::LoadFields(dm->UniQuery1, 1, layout); }

    ModuleInDir module;
    TDataModule1 *dm = nullptr;
};

}  // namespace

TEST_F(CustomerImportStore, TextLinesAreConvertedFieldByField)
{
    const QString file = module.dir.file("c.txt");
    // After the heading, the blank and whitespace-only lines are skipped. The short line still
    // imports, because its missing tab-separated cells become empty.
    writeBytes(file, QString("heading line\n"
                             "13800000001\t张三\t\t'A' Co.\t\t\t1990-6-3\n"
                             "\n"
                             "13800000002\t李四\t\t\t\t\tnot a date\n"
                             "13800000003\t短行\n"
                             "   \n"
                             "1380000000x\t无效\n")
                         .toUtf8());
    // With 1 as the last argument the heading line is not a row. So total counts the four
    // non-blank lines after it, and "1380000000x" is the one invalid mobile.
    const TImportCounts c =
        TCustomerImport::ImportText(dm->UniConnection1, 1, 7, fields(TImportLayout::StdText), file, 1);
    EXPECT_EQ(c.total, 4) << "blank lines are not rows";
    EXPECT_EQ(c.invalid, 1);
    EXPECT_EQ(c.imported, 3);
    // The quote in "'A' Co." is stored as typed and "1990-6-3" is padded to 1990-06-03. "not a
    // date" leaves Birthday empty rather than rejecting the row.
    EXPECT_EQ(rows(dm->UniConnection1,
                   "select MobileNumber,Name,Company,Birthday,Address from CustomerInfo order by ID"),
              (QStringList{"13800000001|张三|'A' Co.|1990-06-03|", "13800000002|李四|||", "13800000003|短行|||"}));
}

TEST_F(CustomerImportStore, SheetCellsSexAndWideColumns)
{
    // Custom mapping: mobile in the 27th column ("["), sex in A, birthday in B.
    for (const auto &[field, letter] : {std::pair{"MobileNumber", "["}, {"Sex", "A"}, {"Birthday", "B"}})
        dm->UniConnection1.execSql(
            QString("update FieldDefines set ExcelColumn='%1' where FieldName='%2' and UserId=1").arg(letter, field));
    const QString file = module.dir.file("wide.xlsx");
    {
        wb::WorkbookWriter w(file);
        const int s = w.addWorksheet();
        const QStringList sexes{"男", "女", "M", "1", ""};
        const QStringList dates{"1985-03-04", "35000", "31/31/31", "", "1979/7/21"};
        // Row r holds sexes[r] in column A, dates[r] in column B and mobile 13800000001+r at index
        // 26, the column named by "[", the character after "Z".
        for (int r = 0; r < sexes.size(); ++r) {
            w.writeText(s, 0, r, sexes[r]);
            w.writeText(s, 1, r, dates[r]);
            w.writeText(s, 26, r, QString::number(13800000001LL + r));
        }
        ASSERT_TRUE(w.save());
    }
    wb::Workbook book;
    ASSERT_TRUE(book.read(file));
    const QVector<TImportField> f = fields(TImportLayout::Custom);
    // The size shows that the Custom layout yields only the three fields that were given a column.
    ASSERT_EQ(f.size(), 3);
    // Here the last argument is 0, so all five sheet rows are data.
    const TImportCounts c = TCustomerImport::ImportSheet(dm->UniConnection1, 1, 7, f, book.sheet(0), 0);
    EXPECT_EQ(c.imported, 5);
    // Only "男" and "女" become 1 and 2, while "M", "1" and blank leave Sex empty. Dashed and
    // slashed dates with valid parts import; the bare number, "31/31/31" and blank leave Birthday
    // empty.
    EXPECT_EQ(rows(dm->UniConnection1, "select MobileNumber,Sex,Birthday from CustomerInfo order by ID"),
              (QStringList{"13800000001|1|1985-03-04", "13800000002|2|", "13800000003||", "13800000004||",
                           "13800000005||1979-07-21"}));
}

TEST_F(CustomerImportStore, AFailureLeavesNothingAndTheConnectionUsable)
{
    const QString file = module.dir.file("c.txt");
    // The file is GBK-encoded, so the trigger fires only if the import decodes "坏" correctly.
    writeBytes(file, gbk::encode("h\n13800000001\t张三\n13800000002\t坏\n"));
    dm->UniConnection1.execSql("create temp trigger refuse before insert on CustomerInfo when new.Name='坏' "
                               "begin select raise(abort, 'refused'); end");
    // The first row is inserted before the second is refused. The zero count below shows the whole
    // file was rolled back.
    EXPECT_THROW(TCustomerImport::ImportText(dm->UniConnection1, 1, 7, fields(TImportLayout::StdText), file, 1),
                 db::DbError);
    EXPECT_FALSE(dm->UniConnection1.inTransaction());
    EXPECT_EQ(rows(dm->UniConnection1, "select count(*) from CustomerInfo"), QStringList{"0"});
    // A missing file also throws DbError, and reaching that error on the same connection shows the
    // connection still works after the failed import.
    EXPECT_THROW(TCustomerImport::ImportText(dm->UniConnection1, 1, 7, fields(TImportLayout::StdText),
                                             module.dir.file("missing.txt"), 1),
                 db::DbError);
}
