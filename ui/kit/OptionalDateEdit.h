// A date input that may hold no date: customers often have no birthday, and a date the user never
// set must not be stored. Empty shows a blank; any date typed or picked makes it hold that date.
#pragma once

#include "ui/kit/DateEdit.h"

#include <QString>

class TOptionalDateEdit : public TDateEdit {
    Q_OBJECT
public:
    explicit TOptionalDateEdit(QWidget *parent = nullptr);

    bool isEmpty() const;
    void clearDate();
    // "yyyy-MM-dd", or the empty text when it holds no date; the stored text as it was read while
    // the user has not changed the date.
    QString dateText() const;
    // Reads a stored date; '' and 1899-12-30 (how older files wrote "no date") leave it empty, and
    // so does a text it cannot show, which dateText still gives back unchanged.
    void setDateText(const QString &text);

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_storedText;  // what setDateText read, given back while the date is unchanged
    QDate m_storedDate;    // the date shown for it
};
