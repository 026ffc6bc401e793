// The template library: groups (SmsTypes), their templates (SmsNotes) and the texts sent before
// (SmsRecords). Shared by every account of the database. Group 0 is no group: it stands for the
// history of sent texts.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct TSmsType {
    int ID = 0;
    QString Name;
};

class TSmsNoteQueries {
public:
    // Every SmsTypes row, row 0 included, by ID.
    static QVector<TSmsType> LoadTypes(db::Query &query);

    // The library's grid, each giving ID, TypeId and SmsNote.
    // Each distinct text sent from any account once, the most recently sent first.
    static store::TPagedSpec HistorySpec();
    // The templates of a group (0: those without one), in the order they were added.
    static store::TPagedSpec NotesSpec(int typeId);

    static int AddNote(db::Query &query, int typeId, const QString &text);
    static void UpdateNote(db::Query &query, int id, const QString &text);
    static void DeleteNote(db::Query &query, int id);
    // Adds the texts to the group in order, all or none.
    static void ImportNotes(db::Query &query, int typeId, const QStringList &texts);

    static int AddType(db::Query &query, const QString &name);
    static void RenameType(db::Query &query, int id, const QString &name);
    // Deletes the group and its templates, all or none.
    static void DeleteType(db::Query &query, int id);
};
