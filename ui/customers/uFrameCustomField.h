// One custom field of a customer as a row of the customer dialog: its title and a text or date input.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class FrmCustomField;
}

class TFrmCustomField : public QWidget {
    Q_OBJECT
public:
    explicit TFrmCustomField(QWidget *parent = nullptr);
    ~TFrmCustomField() override;

    void SetField(const QString &caption, bool isdate);
    // Lines the inputs up behind a label w pixels wide.
    void SetPosition(int w);
    // The text typed, or the date as "yyyy-MM-dd" ("" when the date input holds none).
    QString GetValue() const;
    void SetValue(const QString &value);
    void Clear();
    int CaptionWidth() const;
    // The column the row stands for: its name without "frm".
    QString FieldName() const { return objectName().mid(3); }

private:
    std::unique_ptr<Ui::FrmCustomField> m_ui;
    bool m_isDate = false;
};
