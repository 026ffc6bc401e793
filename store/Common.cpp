#include "Common.h"

QString EscapeSqlStr(const QString &S)
{
    QString r = S;
    return r.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString TrimText(const QString &S)
{
    qsizetype b = 0;
    qsizetype e = S.size();
    while (b < e && S.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 0x20)
        --e;
    return S.mid(b, e - b);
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
