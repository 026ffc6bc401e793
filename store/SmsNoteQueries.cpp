/*
 * Reads and changes the template library through the caller's query. Groups and templates are
 * plain rows of SmsTypes and SmsNotes. The history is a grouped view over SmsRecords, handed to
 * the grid as a paged spec. All values are passed as bound parameters, and deleting a group takes
 * its templates with it in one transaction.
 */
#include "store/SmsNoteQueries.h"

#include "store/QueryHelpers.h"

QVector<TSmsType> TSmsNoteQueries::LoadTypes(db::Query &query)
{
    QVector<TSmsType> types;
    store::ForEachRow(query, QStringLiteral("select ID,Name from SmsTypes order by ID"), {}, [&](db::Query &q) {
        types.append({int(q.asInteger(0)), q.asString(1)});
    });
    return types;
}

store::TPagedSpec TSmsNoteQueries::HistorySpec()
{
    // Grouped by text alone, each text is ordered by its own latest send, not by whichever of its
    // rows the grouping happened to keep.
    store::TPagedSpec spec;
    spec.Select = QStringLiteral("ID,TypeId,SmsNote");
    // Every history row reports TypeId 0, the no-group group. Its ID is the text's latest record,
    // which gives the grid a unique key: a text sent as records 3 and 9 shows once, with ID 9.
    spec.From = QStringLiteral("(select max(ID) as ID,0 as TypeId,SmsNote,max(SendTime) as LastSent "
                               "from SmsRecords group by SmsNote)");
    spec.Key = QStringLiteral("ID");
    spec.SortFields = {QStringLiteral("LastSent")};
    spec.Order = QStringLiteral("LastSent");
    spec.Descending = true;
    return spec;
}

store::TPagedSpec TSmsNoteQueries::NotesSpec(int typeId)
{
    store::TPagedSpec spec;
    spec.Select = QStringLiteral("ID,TypeId,SmsNote");
    spec.From = QStringLiteral("SmsNotes");
    spec.Where = QStringLiteral("TypeId=?");
    spec.Values = {typeId};
    spec.Key = QStringLiteral("ID");
    return spec;
}

int TSmsNoteQueries::AddNote(db::Query &query, int typeId, const QString &text)
{
    store::ExecBound(query, QStringLiteral("insert into SmsNotes (TypeId,SmsNote) values(?,?)"), {typeId, text});
    // The new row's ID is read right after the insert on the same connection and narrowed to int.
    return int(query.connection()->lastInsertRowId());
}

void TSmsNoteQueries::UpdateNote(db::Query &query, int id, const QString &text)
{
    store::ExecBound(query, QStringLiteral("update SmsNotes set SmsNote=? where ID=?"), {text, id});
}

void TSmsNoteQueries::DeleteNote(db::Query &query, int id)
{
    store::ExecBound(query, QStringLiteral("delete from SmsNotes where ID=?"), {id});
}

void TSmsNoteQueries::ImportNotes(db::Query &query, int typeId, const QStringList &texts)
{
    store::ExecRows(query, QStringLiteral("insert into SmsNotes (TypeId,SmsNote) values(?,?)"), texts,
                    [&](const QString &text) {
                        // For each text, the group and the text are bound before the helper runs
                        // the insert.
                        query.bindInt(1, typeId);
                        query.bindText(2, text);
                    });
}

int TSmsNoteQueries::AddType(db::Query &query, const QString &name)
{
    store::ExecBound(query, QStringLiteral("insert into SmsTypes (Name) values(?)"), {name});
    return int(query.connection()->lastInsertRowId());
}

void TSmsNoteQueries::RenameType(db::Query &query, int id, const QString &name)
{
    store::ExecBound(query, QStringLiteral("update SmsTypes set Name=? where ID=?"), {name, id});
}

void TSmsNoteQueries::DeleteType(db::Query &query, int id)
{
    // The group row and its templates go together: an error before commit leaves both in place.
    db::Transaction t(*query.connection());
    store::ExecBound(query, QStringLiteral("delete from SmsTypes where ID=?"), {id});
    store::ExecBound(query, QStringLiteral("delete from SmsNotes where TypeId=?"), {id});
    t.commit();
}
