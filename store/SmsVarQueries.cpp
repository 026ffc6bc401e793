#include "store/SmsVarQueries.h"

namespace store {

TPagedSpec SmsVarGridSpec(const QString &table)
{
    TPagedSpec spec;
    spec.From = table;
    spec.Key = QStringLiteral("rowid");
    return spec;
}

}  // namespace store
