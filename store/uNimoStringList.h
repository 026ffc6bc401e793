// A string list whose delimited text is cut at every occurrence of one delimiter character,
// empty pieces kept, quotes and blanks ordinary characters.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class TNimoStringList : public QStringList {
public:
    TNimoStringList();

    QChar Delimiter() const { return FDelimiter; }
    void setDelimiter(QChar d) { FDelimiter = d; }
    void SetDelimitedText(const QString &Value);

private:
    QChar FDelimiter;
    QString FDelimitedText;
};
