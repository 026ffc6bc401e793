/*
 * Looks up a mobile number's area with an HTTP GET on a worker and fills the province, city and
 * carrier fields from the "data" object of the JSON reply. A bad number, a transport error, a
 * status other than 200 or a missing member ends the lookup with a message.
 */
#include "ui/lookup/uDialogQueryMobileCode.h"

#include "ui_DlgQueryMobileCode.h"

#include "gateway/HttpTransport.h"
#include "store/uDataModule.h"
#include "ui/kit/DigitsOnly.h"
#include "ui/kit/Guard.h"
#include "ui/kit/UiServices.h"
#include "ui/kit/Work.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>

TDlgQueryMobileCode *DlgQueryMobileCode = nullptr;

namespace {

// A member of the reply's "data" as text; a missing member fails the lookup.
QString member(const QJsonObject &data, const char *name)
{
    // Strings are taken as they are; numbers are printed with up to 15 significant digits, so
    // 110000 gives "110000"; booleans become "true" or "false"; null, arrays, objects and absent
    // members throw.
    const QJsonValue v = data.value(QLatin1String(name));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    throw std::runtime_error(name);
}

}  // namespace

TDlgQueryMobileCode::TDlgQueryMobileCode(QWidget *parent)
    : TLongLivedDialog(DlgQueryMobileCode, parent), LookupUrl(QStringLiteral(SMS_AREA_LOOKUP_URL)),
      m_ui(std::make_unique<Ui::DlgQueryMobileCode>())
{
    registerInstance(this);
    m_ui->setupUi(this);
    ::ui::allowDigitsOnly(m_ui->edtMobileNumber);
    connect(m_ui->suiButton1, &QPushButton::clicked, this, ::ui::guarded(this, &TDlgQueryMobileCode::suiButton1Click));
}

TDlgQueryMobileCode::~TDlgQueryMobileCode() = default;

void TDlgQueryMobileCode::showEvent(QShowEvent *event)
{
    TLongLivedDialog::showEvent(event);
    m_ui->edtMobileNumber->setFocus();
}

void TDlgQueryMobileCode::edtMobileNumberChange()
{
    // Called before each lookup, so a lookup that fails shows no area left from an earlier number.
    m_ui->edtProvince->clear();
    m_ui->edtCity->clear();
    m_ui->edtSp->clear();
}

void TDlgQueryMobileCode::suiButton1Click()
{
    const QString number = m_ui->edtMobileNumber->text();
    if (!TDataModule1::IsMobileNo(number)) {
        MsgInfo(QStringLiteral("无效的手机号码！"));
        return;
    }
    edtMobileNumberChange();

    http::Request request;
    request.url = LookupUrl + QStringLiteral("?number=") + number.trimmed();
    request.headers = {"Accept: text/html, */*"};
    request.connectTimeoutMs = ConnectTimeoutMs;
    request.timeoutMs = ReplyTimeoutMs;
    request.maxBodyBytes = ReplyCap;
    // On a worker: a slow service holds up neither this dialog's painting nor the main window's.
    const http::Response reply = ::ui::runWork([&] { return http::perform(request); }, this);

    // A reply cut off at ReplyCap gets its own message naming the cap.
    if (reply.curlCode == http::kReplyTooLarge) {
        MsgErr(QStringLiteral("查询失败！>>") + http::replyTooLargeText(ReplyCap));
        return;
    }
    if (reply.curlCode != 0 || reply.status < 200 || reply.status >= 300) {
        MsgErr(QStringLiteral("查询失败！"));
        return;
    }
    // A 2xx status other than 200, such as 204, counts as no result rather than a failure.
    if (reply.status != 200) {
        MsgInfo(QStringLiteral("未查询到结果！"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    // A body that isn't a JSON object ends the lookup with no message.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    try {
        if (!data.isObject())
            throw std::runtime_error("data");
        const QJsonObject d = data.toObject();
        // Filled one by one: what was read before a missing member stays on screen.
        m_ui->edtProvince->setText(member(d, "province"));
        m_ui->edtCity->setText(member(d, "city"));
        m_ui->edtSp->setText(member(d, "sp"));
    } catch (const std::runtime_error &) {
        MsgErr(QStringLiteral("查询失败！"));
    }
}
