/*
 * Builds the long-lived about dialog that DlgAbout points to and fills its labels once, at
 * construction. The version comes from the AppVersion system parameter, falling back to the
 * executable's own file version. The provider's phone, web site and rights text come from the data
 * module. A click on the web-site label opens the address kept at creation in the system's
 * browser.
 */
#include "ui/shell/uDialogAbout.h"

#include "ui_DlgAbout.h"

#include "store/Common.h"
#include "store/SystemParams.h"
#include "store/uDataModule.h"
#include "ui/kit/Guard.h"
#include "ui/kit/LinkLabel.h"
#include "ui/kit/UiServices.h"

#include <QCoreApplication>
#include <QUrl>

TDlgAbout *DlgAbout = nullptr;

TDlgAbout::TDlgAbout(QWidget *parent) : TLongLivedDialog(DlgAbout, parent), m_ui(std::make_unique<Ui::DlgAbout>())
{
    registerInstance(this);
    Q_INIT_RESOURCE(mainimages);
    m_ui->setupUi(this);
    m_ui->lblCompanyWebSite->setStyleSheet(
        QStringLiteral("TLinkLabel { color: blue; } TLinkLabel:hover { color: red; }"));
    connect(m_ui->lblCompanyWebSite, &TLinkLabel::clicked, this,
            ::ui::guarded(this, &TDlgAbout::lblCompanyWebSiteClick));
    FormCreate();
}

TDlgAbout::~TDlgAbout() = default;

void TDlgAbout::FormCreate()
{
    const QString fileVersion = GetFileVersionString(QCoreApplication::applicationFilePath());
    // A version the file cannot give costs only itself: the executable's own is shown.
    try {
        m_ui->lblVersion->setText(sysparam::readOr(*DataModule1, sysparam::AppVersion, fileVersion));
    } catch (const db::DbError &) {
        m_ui->lblVersion->setText(fileVersion);
    }
    m_ui->lblCompanyPhone->setText(DataModule1->CompanyPhone());
    m_ui->lblCompanyWebSite->setText(DataModule1->CompanyWebSite());
    m_ui->lblCompanyCopyRight->setText(DataModule1->CompanyCopyRight());
    m_webSite = DataModule1->CompanyWebSite();
}

void TDlgAbout::lblCompanyWebSiteClick()
{
    // Blanks alone open nothing. fromUserInput turns an address typed without a scheme into a URL.
    if (!TrimText(m_webSite).isEmpty())
        ::ui::desktop().openUrl(QUrl::fromUserInput(TrimText(m_webSite)));
}
