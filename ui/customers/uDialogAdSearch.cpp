/*
 * A long-lived search dialog whose radio buttons write a sex code into the hidden edtSex. The OK
 * and cancel buttons accept or reject directly. FormCloseQuery turns every input into a
 * column/value condition and passes them, with the AND and LIKE options, the user id and an
 * optional type, to TCustomerQueries::AdvancedSearch. It keeps the result for Filter() and refuses
 * to close while that result is empty.
 */
#include "ui/customers/uDialogAdSearch.h"

#include "ui_DlgAdSearch.h"

#include "store/uDataModule.h"
#include "ui/kit/UiServices.h"

TDlgAdSearch *DlgAdSearch = nullptr;

TDlgAdSearch::TDlgAdSearch(QWidget *parent)
    : TLongLivedDialog(DlgAdSearch, parent), m_ui(std::make_unique<Ui::DlgAdSearch>())
{
    registerInstance(this);
    m_ui->setupUi(this);
    // edtSex is never shown. It holds "" for any sex, "1" or "2", and is searched as the Sex
    // column.
    m_ui->edtSex->hide();
    const struct {
        QRadioButton *option;
        const char *sex;
    } sexes[] = {{m_ui->optNoSex, ""}, {m_ui->optMan, "1"}, {m_ui->optMale, "2"}};
    for (const auto &s : sexes) {
        const QString sex = QString::fromLatin1(s.sex);
        // Only the button being turned on writes its code, so the matching off-toggle of the
        // previously checked button changes nothing.
        connect(s.option, &QRadioButton::toggled, this, [this, sex](bool on) {
            if (on)
                m_ui->edtSex->setText(sex);
        });
    }
    connect(m_ui->suiButton3, &QPushButton::clicked, this, &TDlgAdSearch::ClearConditions);
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->suiButton2, &QPushButton::clicked, this, &QDialog::reject);
    ClearConditions();
}

TDlgAdSearch::~TDlgAdSearch() = default;

void TDlgAdSearch::ClearConditions()
{
    for (QLineEdit *edit : m_ui->pnlBase->findChildren<QLineEdit *>())
        edit->clear();
    m_ui->memMemo->clear();
    // Checking optNoSex writes "" only when it was not already checked, so edtSex is also cleared
    // explicitly.
    m_ui->optNoSex->setChecked(true);
    m_ui->edtSex->clear();
}

bool TDlgAdSearch::FormCloseQuery()
{
    const auto &u = *m_ui;
    // In the order of the inputs; each stands for the column named after its prefix.
    const QList<QLineEdit *> edits{u.edtMobileNumber, u.edtName, u.edtAppellation, u.edtFax,      u.edtTelephone,
                                   u.edtEmail,        u.edtQQ,   u.edtCompany,     u.edtPostCode, u.edtAddress};
    QVector<TSearchCondition> conditions;
    for (QLineEdit *e : edits)
        conditions.append({e->objectName().mid(3), e->text()});
    conditions.append({QStringLiteral("Memo"), u.memMemo->toPlainText()});
    conditions.append({QStringLiteral("Sex"), u.edtSex->text()});
    // 0 searches across all types.
    const int typeId = u.optCurrentType->isChecked() ? TypeId : 0;
    const TCustomerListing filter =
        TCustomerQueries::AdvancedSearch(conditions, u.optAnd->isChecked(), u.chkLike->isChecked(), DataModule1->UserId,
                                         typeId);
    if (filter.isEmpty()) {
        MsgInfo(QStringLiteral("请设置查询条件！"));
        return false;
    }
    // FFilter is replaced only on success, so a refused OK keeps the previous listing.
    FFilter = filter;
    return true;
}
