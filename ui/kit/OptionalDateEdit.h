// A date input that may hold no date: customers often have no birthday, and a date the user never
// set must not be stored. Empty shows a blank; any date typed or picked makes it hold that date.
#pragma once

#include <QDateEdit>
#include <QString>

class TOptionalDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TOptionalDateEdit(QWidget *parent = nullptr);

    bool isEmpty() const;
    void clearDate();
    // "yyyy-MM-dd", or the empty text when it holds no date.
    QString dateText() const;
    // Reads a stored date; '', an unreadable text and 1899-12-30 (how older files wrote "no date")
    // leave it empty.
    void setDateText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
