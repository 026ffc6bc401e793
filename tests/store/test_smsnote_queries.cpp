// The template library's statements: groups and their templates, all-or-none imports and group
// deletions, texts with quotes, and the history of sent texts by each text's latest send.
#include "DataModuleFixture.h"

#include "store/SmsNoteQueries.h"

#include <gtest/gtest.h>

namespace {

class SmsNoteQueries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m.open()); }
    // The rows of a grid's spec, columns joined by "|".
    QStringList read(const store::TPagedSpec &spec)
    {
        store::TPagedQuery reader(c(), spec);
        QStringList out;
        // Only the first page of at most 100 rows and the first three columns are read, so every
        // table these tests build must stay below 100 rows.
        for (const auto &row : reader.readPage(0, 100)) {
            QStringList cols;
            for (int i = 0; i < 3; ++i)
                cols << row.value(i).toString();
            out << cols.join('|');
        }
        return out;
    }
    QStringList notes(int typeId)
    {
        QStringList texts;
        for (const QString &row : read(TSmsNoteQueries::NotesSpec(typeId)))
            texts << row.section('|', 2);
        return texts;
    }
    // c() runs raw SQL such as the triggers below; q() is the query the statements under test are
    // given. Both belong to the module m opens.
    db::Connection &c() { return m.dm->UniConnection1; }
    ModuleInDir m;
    db::Query &q() { return m.dm->UniQuery1; }
};

TEST_F(SmsNoteQueries, GroupsAndTemplatesKeepQuotes)
{
    const QVector<TSmsType> seeded = TSmsNoteQueries::LoadTypes(q());
    // A freshly opened module holds exactly one seeded group, ID 0, before any test adds its own.
    ASSERT_EQ(seeded.size(), 1);
    EXPECT_EQ(seeded[0].ID, 0);
    EXPECT_EQ(seeded[0].Name, "已发送");

    const int g = TSmsNoteQueries::AddType(q(), "ab'cd");
    const int other = TSmsNoteQueries::AddType(q(), "其他");
    EXPECT_GT(g, 0);
    const int n = TSmsNoteQueries::AddNote(q(), g, "it's");
    TSmsNoteQueries::AddNote(q(), g, "");
    TSmsNoteQueries::AddNote(q(), other, "别的");
    // A text whose quotes are already doubled is stored as given: "it''s'" reads back unchanged,
    // neither halved nor doubled again.
    TSmsNoteQueries::UpdateNote(q(), n, "it''s'");
    EXPECT_EQ(notes(g), QStringList({"it''s'", ""}));
    TSmsNoteQueries::RenameType(q(), g, "x'y");
    // Index 1 is g because the seeded group comes first and g was added before other.
    EXPECT_EQ(TSmsNoteQueries::LoadTypes(q()).at(1).Name, "x'y");

    TSmsNoteQueries::DeleteNote(q(), n);
    EXPECT_EQ(notes(g), QStringList({""}));
    TSmsNoteQueries::DeleteType(q(), g);
    // Two groups remain, the seeded one and other, and g's remaining template went with g.
    EXPECT_EQ(TSmsNoteQueries::LoadTypes(q()).size(), 2);
    EXPECT_TRUE(notes(g).isEmpty());
    EXPECT_EQ(notes(other), QStringList({"别的"}));
}

TEST_F(SmsNoteQueries, AFailedGroupDeletionKeepsGroupAndTemplates)
{
    const int g = TSmsNoteQueries::AddType(q(), "组");
    TSmsNoteQueries::AddNote(q(), g, "甲");
    // The trigger refuses every delete from SmsNotes, so removing g's templates fails and
    // DeleteType must leave both the group and its template in place.
    c().execSql("create trigger nodelete before delete on SmsNotes begin select raise(abort,'refused'); end");
    EXPECT_THROW(TSmsNoteQueries::DeleteType(q(), g), db::DbError);
    EXPECT_FALSE(c().inTransaction());
    EXPECT_EQ(TSmsNoteQueries::LoadTypes(q()).size(), 2);
    EXPECT_EQ(notes(g), QStringList({"甲"}));
}

TEST_F(SmsNoteQueries, AnImportLandsWholeOrNotAtAll)
{
    const int g = TSmsNoteQueries::AddType(q(), "组");
    TSmsNoteQueries::ImportNotes(q(), g, {"a", "b'c", "a"});
    EXPECT_EQ(notes(g), QStringList({"a", "b'c", "a"}));

    c().execSql("create trigger nobad before insert on SmsNotes when new.SmsNote='bad' "
                "begin select raise(abort,'refused'); end");
    // The trigger aborts the second of three inserts; the first, "x", must not stay behind once
    // the error is thrown.
    EXPECT_THROW(TSmsNoteQueries::ImportNotes(q(), g, {"x", "bad", "y"}), db::DbError);
    EXPECT_FALSE(c().inTransaction());
    // After the failure neither a transaction nor an active query may be left on the shared
    // connection for the next statement.
    EXPECT_FALSE(q().active());
    EXPECT_EQ(notes(g), QStringList({"a", "b'c", "a"}));
}

TEST_F(SmsNoteQueries, HistoryOrdersEachTextByItsLatestSend)
{
    // "old" was sent first and again last; the row kept by a plain grouping would be its first.
    c().execSql("insert into SmsRecords (ID,UserId,SendTime,SmsNote) values"
                "(1,1,'2026-01-01 08:00:00','old'),(2,2,'2026-02-01 08:00:00','middle'),"
                "(3,1,'2026-03-01 08:00:00','old'),(4,2,'2026-01-15 08:00:00','early')");
    // Latest sends: old on 03-01 (ID 3), middle on 02-01 (ID 2), early on 01-15 (ID 4), so the
    // rows run 3, 2, 4, newest first, with old by its later ID 3 rather than ID 1.
    EXPECT_EQ(read(TSmsNoteQueries::HistorySpec()), QStringList({"3|0|old", "2|0|middle", "4|0|early"}));
}

}  // namespace
