// The preview of a variable send (tmpSmsVarPreview): every recipient's filled-in text and its
// message units, built with the same expansion and counting the send uses.
#pragma once

#include "platform/Database.h"
#include "store/PagedQuery.h"

#include <QString>
#include <QStringList>

class TDataModule1;

class TVarPreviewQueries {
public:
    static constexpr const char *kTable = "tmpSmsVarPreview";

    struct TResult {
        bool Created = false;  // the table was missing and has been created
        int Total = 0;         // units of every recipient
    };
    // Empties (or creates) the preview table and fills it from the recipient table, one row per
    // recipient in table order (field1 the number, field2 the text, field3 its units), in one
    // transaction on the data module's connection. Only the two recipient tables are accepted.
    // Raises db::DbError with the preview table left empty.
    static TResult Build(TDataModule1 &module, const QString &note, const QString &recipientTable,
                         const QStringList &fields);
    // The preview's rows in insertion order: field1, field2, field3.
    static store::TPagedSpec Spec();
};
