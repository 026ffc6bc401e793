/*
 * One labelled row for a custom field. SetField shows either a text edit or a date input according
 * to the field's kind, and GetValue and SetValue go through whichever one is shown. A parent can
 * read CaptionWidth from several rows and pass a shared width to SetPosition so the captions line
 * up.
 */
#include "ui/customers/uFrameCustomField.h"

#include "ui_FrmCustomField.h"

TFrmCustomField::TFrmCustomField(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::FrmCustomField>())
{
    m_ui->setupUi(this);
}

TFrmCustomField::~TFrmCustomField() = default;

void TFrmCustomField::SetField(const QString &caption, bool isdate)
{
    m_isDate = isdate;
    m_ui->lblCaption->setText(caption);
    m_ui->edtNote->setVisible(!isdate);
    m_ui->dtNote->setVisible(isdate);
}

void TFrmCustomField::SetPosition(int w)
{
    m_ui->lblCaption->setFixedWidth(w);
}

int TFrmCustomField::CaptionWidth() const
{
    return m_ui->lblCaption->sizeHint().width();
}

QString TFrmCustomField::GetValue() const
{
    return m_isDate ? m_ui->dtNote->dateText() : m_ui->edtNote->text();
}

void TFrmCustomField::SetValue(const QString &value)
{
    if (m_isDate)
        m_ui->dtNote->setDateText(value);
    else
        m_ui->edtNote->setText(value);
}

// Clears both inputs, whichever kind is shown.
void TFrmCustomField::Clear()
{
    m_ui->edtNote->clear();
    m_ui->dtNote->clearDate();
}
