/*
 * Binds a list of values to a prepared statement's placeholders and runs it on the caller's
 * db::Query. Every routine that runs a statement closes the query both on return and on an
 * exception, which it then rethrows. OpenBound is the exception: it leaves the result on its first
 * row for the caller to read and close.
 */
#include "store/QueryHelpers.h"

namespace store {

void PrepareBound(db::Query &query, const QString &sql, const QVariantList &values)
{
    query.prepare(sql);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        // Bind indices start at 1, so values[0] goes to the first "?".
        const int index = i + 1;
        // A default QVariant and a null one both bind as NULL, which is tested before the type
        // switch.
        if (!v.isValid() || v.isNull()) {
            query.bindNull(index);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        // A bool binds as the integer 0 or 1, not as the text '1' that the flag columns compare
        // against.
        case QMetaType::Bool:
            query.bindInt(index, v.toLongLong());
            break;
        case QMetaType::Double:
            query.bindDouble(index, v.toDouble());
            break;
        default:
            // Every other type, including strings and dates, binds as its toString text.
            query.bindText(index, v.toString());
        }
    }
}

void OpenBound(db::Query &query, const QString &sql, const QVariantList &values)
{
    PrepareBound(query, sql, values);
    query.openPrepared();
}

QString ContainsPattern(const QString &value)
{
    QString escaped = value;
    // Backslashes are doubled first so that the escapes added for % and _ are not escaped again.
    // For example, 5%_ becomes %5\%\_%.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString LikeCondition(const QString &expression)
{
    return QStringLiteral("(%1 like ? escape '\\')").arg(expression);
}

void ExecBound(db::Query &query, const QString &sql, const QVariantList &values)
{
    PrepareBound(query, sql, values);
    try {
        query.exec();
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
}

void ForEachRow(db::Query &query, const QString &sql, const QVariantList &values,
                const std::function<void(db::Query &)> &fn)
{
    try {
        OpenBound(query, sql, values);
        for (; !query.eof(); query.next())
            fn(query);
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
}

qint64 FirstInteger(db::Query &query, const QString &sql, const QVariantList &values, qint64 defval)
{
    qint64 result = defval;
    try {
        OpenBound(query, sql, values);
        // With no row, defval stands.
        if (!query.eof())
            result = query.asInteger(0);
    } catch (...) {
        query.close();
        throw;
    }
    query.close();
    return result;
}

}  // namespace store
