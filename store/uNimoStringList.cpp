#include "store/uNimoStringList.h"

TNimoStringList::TNimoStringList() : FDelimiter(QLatin1Char(',')) {}

void TNimoStringList::SetDelimitedText(const QString &Value)
{
    // The same text again keeps the items, even when they were changed since.
    if (Value == FDelimitedText)
        return;
    FDelimitedText = Value;
    if (FDelimiter.isNull())
        FDelimiter = QLatin1Char(',');
    QStringList::operator=(Value.split(FDelimiter, Qt::KeepEmptyParts));
}
