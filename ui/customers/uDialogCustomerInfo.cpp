/*
 * Adds a customer when ID is zero or below, and edits customer ID otherwise. Each application-side
 * showing rebuilds the custom-field rows from the definitions, then either clears the inputs for a
 * new record or loads the values for every base and custom field name. Base inputs map to columns
 * by object name minus its prefix, and custom rows map by FieldName. FormCloseQuery validates the
 * mobile number, saves, and notifies OnRecordChanged. With save-and-continue checked it clears the
 * inputs and stays open. The field-definitions button opens the definitions dialog and rebuilds
 * the rows after a save.
 */
#include "ui/customers/uDialogCustomerInfo.h"

#include "ui_DlgCustomerInfo.h"

#include "store/Common.h"
#include "store/CustomerQueries.h"
#include "store/uDataModule.h"
#include "ui/customers/uDialogCustomerFieldDefines.h"
#include "ui/customers/uFrameCustomField.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"

#include <QShowEvent>
#include <QTimer>

TDlgCustomerInfo *DlgCustomerInfo = nullptr;

TDlgCustomerInfo::TDlgCustomerInfo(QWidget *parent)
    : TLongLivedDialog(DlgCustomerInfo, parent), m_ui(std::make_unique<Ui::DlgCustomerInfo>()),
      UniQuery1(std::make_unique<db::Query>(&DataModule1->UniConnection1))
{
    registerInstance(this);
    m_ui->setupUi(this);
    ::ui::allowDigitsOnly(m_ui->edtMobileNumber);
    // edtSex is never shown. The radio buttons write "1" or "2" into it, and it is saved with the
    // other base inputs.
    m_ui->edtSex->hide();
    connect(m_ui->optMan, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_ui->edtSex->setText(QStringLiteral("1"));
    });
    connect(m_ui->optMale, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_ui->edtSex->setText(QStringLiteral("2"));
    });
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->suiButton2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnFieldDefines, &QPushButton::clicked, this,
            ::ui::guarded(this, &TDlgCustomerInfo::btnFieldDefinesClick));
}

TDlgCustomerInfo::~TDlgCustomerInfo() = default;

// The inputs of the first tab in their order; each stands for the column named after its prefix.
QList<QWidget *> TDlgCustomerInfo::BaseInputs() const
{
    const auto &u = *m_ui;
    return {u.edtMobileNumber, u.edtName,    u.edtAppellation, u.ddtBirthday, u.edtFax,  u.edtTelephone, u.edtEmail,
            u.edtQQ,           u.edtCompany, u.edtPostCode,    u.edtAddress,  u.memMemo, u.edtSex};
}

QList<TFrmCustomField *> TDlgCustomerInfo::CustomFields() const
{
    // Direct children only, so widgets nested inside each row frame are not listed.
    return m_ui->pnlCustomFields->findChildren<TFrmCustomField *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList TDlgCustomerInfo::GetFieldNames() const
{
    QStringList names;
    for (QWidget *w : BaseInputs())
        names << w->objectName().mid(3);
    // The rows in the order they are shown.
    QList<TFrmCustomField *> rows = CustomFields();
    // Sorted by position in the layout, so the custom names follow the shown order.
    std::sort(rows.begin(), rows.end(), [this](TFrmCustomField *a, TFrmCustomField *b) {
        return m_ui->layCustomFields->indexOf(a) < m_ui->layCustomFields->indexOf(b);
    });
    for (TFrmCustomField *row : rows)
        names << row->FieldName();
    return names;
}

QString TDlgCustomerInfo::InputValue(QWidget *w) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit == m_ui->edtMobileNumber ? TrimText(edit->text()) : edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->toPlainText();
    if (auto *date = qobject_cast<TOptionalDateEdit *>(w))
        return date->dateText();
    // Any other widget type yields an empty value.
    return QString();
}

void TDlgCustomerInfo::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    if (!event->spontaneous())
        ::ui::runGuarded([this] { FormShow(); });
}

void TDlgCustomerInfo::FormShow()
{
    // Reset on each showing; only a save in the definitions dialog opened from here sets it.
    FieldsChanged = false;
    m_ui->suiPageControl1->setCurrentIndex(0);
    CreateCustomFields();
    if (ID <= 0) {
        m_ui->chkSaveContinue->show();
        setWindowTitle(QStringLiteral("增加客户资料"));
        ClearInputs();
        return;
    }
    m_ui->chkSaveContinue->setChecked(false);
    m_ui->chkSaveContinue->hide();
    setWindowTitle(QStringLiteral("修改客户资料"));
    QHash<QString, QString> values;
    try {
        if (!TCustomerQueries::LoadCustomer(*UniQuery1, ID, GetFieldNames(), values))
            return;
    } catch (const db::DbError &e) {
        // Empty inputs saved would overwrite the customer: the dialog closes instead.
        MsgErr(QStringLiteral("读取客户资料失败>>") + DbErrorText(e));
        // Deferred to the event loop, so the dialog closes after its showing has finished.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    for (QWidget *w : BaseInputs()) {
        const QString v = values.value(w->objectName().mid(3));
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(v);
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            memo->setPlainText(v);
        else if (auto *date = qobject_cast<TOptionalDateEdit *>(w))
            date->setDateText(v);
    }
    for (TFrmCustomField *row : CustomFields())
        row->SetValue(values.value(row->FieldName()));
    // Any value other than "1", including an empty one, selects optMale.
    if (m_ui->edtSex->text() == QLatin1String("1"))
        m_ui->optMan->setChecked(true);
    else
        m_ui->optMale->setChecked(true);
}

void TDlgCustomerInfo::ClearInputs()
{
    for (QWidget *w : BaseInputs()) {
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->clear();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            memo->clear();
        else if (auto *date = qobject_cast<TOptionalDateEdit *>(w))
            date->clearDate();
    }
    // Checking an already checked button does not toggle, so the code is also written directly.
    m_ui->optMan->setChecked(true);
    m_ui->edtSex->setText(QStringLiteral("1"));
    for (TFrmCustomField *row : CustomFields())
        row->Clear();
}

void TDlgCustomerInfo::CreateCustomFields()
{
    // Typed values survive a change of the definitions.
    QHash<QString, QString> kept;
    for (TFrmCustomField *row : CustomFields()) {
        // Values are keyed by "frm" plus FieldName, so a typed value follows its field even when
        // the rows change order.
        kept.insert(row->objectName(), row->GetValue());
        m_ui->layCustomFields->removeWidget(row);
        delete row;
    }
    QVector<TCustomerField> fields;
    try {
        fields = TCustomerQueries::LoadFields(*UniQuery1, DataModule1->UserId);
    } catch (const db::DbError &e) {
        ::ui::reportIfDamaged(e);
        return;
    }
    int widest = 0;
    QList<TFrmCustomField *> rows;
    for (const TCustomerField &f : std::as_const(fields)) {
        // Skips system fields, fields that shown() rejects, and field names that KnownColumn does
        // not recognise.
        if (!f.IsCustom || !f.shown() || TCustomerQueries::KnownColumn(f.FieldName).isEmpty())
            continue;
        auto *row = new TFrmCustomField(m_ui->pnlCustomFields);
        row->setObjectName(QStringLiteral("frm") + f.FieldName);
        row->SetField(f.Title, f.IsDate);
        const auto old = kept.constFind(row->objectName());
        if (old != kept.constEnd())
            row->SetValue(*old);
        // In ID order, the lowest on top, above the spacer.
        m_ui->layCustomFields->insertWidget(m_ui->layCustomFields->count() - 1, row);
        widest = qMax(widest, row->CaptionWidth());
        rows << row;
    }
    // A second pass is needed because the widest caption is known only after every row exists; all
    // captions are then aligned to it.
    for (TFrmCustomField *row : std::as_const(rows))
        row->SetPosition(widest);
}

bool TDlgCustomerInfo::SaveCustomer()
{
    const QString mobile = TrimText(m_ui->edtMobileNumber->text());
    // Every refusal returns to the first tab and focuses the mobile number.
    auto refuse = [this](const QString &text) {
        MsgWarn(text);
        m_ui->suiPageControl1->setCurrentIndex(0);
        m_ui->edtMobileNumber->setFocus();
        return false;
    };
    if (mobile.isEmpty())
        return refuse(QStringLiteral("手机号码不能为空！"));
    if (!TDataModule1::IsMobileNo(mobile))
        return refuse(QStringLiteral("无效手机号码！"));
    try {
        if (TCustomerQueries::MobileTaken(*UniQuery1, TypeId, mobile, ID))
            return refuse(QStringLiteral("手机号码已存在！"));
        TCustomerValues values;
        for (QWidget *w : BaseInputs())
            values.append({w->objectName().mid(3), InputValue(w)});
        for (TFrmCustomField *row : CustomFields())
            values.append({row->FieldName(), row->GetValue()});
        if (ID <= 0)
            TCustomerQueries::InsertCustomer(*UniQuery1, DataModule1->UserId, TypeId, values);
        else
            TCustomerQueries::UpdateCustomer(*UniQuery1, ID, values);
    } catch (const db::DbError &e) {
        // A uniqueness failure reported by the database gets its own message, matched
        // case-insensitively against this text; any other error shows its full text.
        if (e.message().compare(QLatin1String("column MobileNumber is not unique"), Qt::CaseInsensitive) == 0) {
            MsgInfo(QStringLiteral("手机号码不能重复！"));
            m_ui->edtMobileNumber->setFocus();
            m_ui->edtMobileNumber->selectAll();
        } else {
            MsgErr(QStringLiteral("保存失败>>") + DbErrorText(e));
        }
        return false;
    }
    return true;
}

bool TDlgCustomerInfo::FormCloseQuery()
{
    if (!SaveCustomer())
        return false;
    if (OnRecordChanged)
        OnRecordChanged(ID > 0);
    // Save-and-continue only applies when adding: in edit mode the box is unchecked and hidden.
    // The dialog stays open with cleared inputs for the next customer.
    if (m_ui->chkSaveContinue->isChecked()) {
        ClearInputs();
        m_ui->edtMobileNumber->setFocus();
        return false;
    }
    return true;
}

void TDlgCustomerInfo::btnFieldDefinesClick()
{
    // Created on first use. exec is called through the global, so the constructor's base must have
    // set it.
    if (!DlgCustomerFieldDefines)
        new TDlgCustomerFieldDefines(this);
    if (DlgCustomerFieldDefines->exec() == QDialog::Accepted) {
        FieldsChanged = true;
        // Rebuilding keeps the values already typed into fields that still exist.
        CreateCustomFields();
    }
}
