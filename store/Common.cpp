#include "Common.h"

QString EscapeSqlStr(const QString &S)
{
    QString r = S;
    return r.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QVariant IIF(bool Condition, const QVariant &TrueValue, const QVariant &FalseValue)
{
    return Condition ? TrueValue : FalseValue;
}

void NumberKeyFilter(QChar &Key)
{
    if (!((Key >= QLatin1Char('0') && Key <= QLatin1Char('9')) || Key == QChar(8)))
        Key = QChar(0);
}
