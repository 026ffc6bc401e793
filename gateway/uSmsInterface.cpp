/*
 * Speaks the SMS gateway's line-and-comma protocol over the HTTP transport. Each request builds a
 * form with TFormText, sends it by GET or POST, and reads a reply whose first line carries a
 * status field and whose other lines carry comma-separated data. CheckReply turns each outcome
 * into either an empty string for success or the user's error text, looking gateway status codes
 * up in errmsgs.ini by section. TSmsInterface keeps the account, password, base URL, product list,
 * time-outs and request paths behind one mutex; methods copy what they need under the lock and
 * release it before the network round trip. Login must come first: it stores the credentials, then
 * QueryBalance both checks them and fills the product list that sends and balance lookups index
 * into.
 */
#include "gateway/uSmsInterface.h"

#include "gateway/HttpTransport.h"
#include "platform/Gbk.h"
#include "platform/ProfileIni.h"
#include "store/Common.h"
#include "store/uNimoStringList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

namespace {

// The fields of one reply line, cut at every comma, empty fields kept.
QStringList ReplyFields(const QString &line)
{
    TNimoStringList fields;
    fields.SetDelimitedText(line);
    return fields;
}

TSmsInterface g_smsInterface;

// Both kinds of send look their refusal codes up in this one section of errmsgs.ini.
const QString kSectionSend = QStringLiteral("Func_BatchSendSMNormal");

QString dateKey(const QDate &d)
{
    // Dates go to the gateway as eight digits with no separators.
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// "yyyyMMdd" as "yyyy-MM-dd"; the characters are taken as they are.
QString sumDate(const QString &s)
{
    // Example: "abcdefgh" becomes "abcd-ef-gh"; a shorter text just gives shorter pieces, as mid
    // stops at the end.
    return s.mid(0, 4) + QLatin1Char('-') + s.mid(4, 2) + QLatin1Char('-') + s.mid(6, 2);
}

// A count field of a statistics line: empty is 0; a number with a zero fraction ("1.0") is that
// whole number; anything else is no count.
std::optional<qint64> countField(const QString &s)
{
    // Only the untrimmed empty field is 0; a field of blanks trims to nothing, fails both parses
    // and is no count.
    if (s.isEmpty())
        return 0;
    const QString t = s.trimmed();
    bool ok = false;
    // Plain integers, surrounding blanks allowed, are tried first so large counts keep every
    // digit.
    const qint64 v = t.toLongLong(&ok);
    if (ok)
        return v;
    const double d = t.toDouble(&ok);
    // The bound keeps the cast inside qint64. Examples: "1.0" gives 1, "1e3" gives 1000, "1.5"
    // gives no count.
    if (ok && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

// The rows of a statistics reply's data lines. A line counts when it has the four counts from field
// countsFrom on and the day (yyyyMMdd) in field 1, and keep takes it (keep may fill more of the row);
// other lines are passed over. False, with no rows, when a line that counts holds a count that is no
// number: the reply is malformed.
template <class Row>
bool statisticsRows(const QStringList &lines, qsizetype countsFrom,
                    const std::function<bool(const QStringList &fields, Row &row)> &keep, QVector<Row> &rows)
{
    for (const QString &line : lines) {
        const QStringList f = ReplyFields(line);
        Row row;
        // keep runs only after the size and day checks, so it may index any field below countsFrom
        // + 4; a line keep rejects is skipped before its counts are read, so a bad count there
        // cannot fail the reply.
        if (f.size() < countsFrom + 4 || f.at(0).size() != 8 || !keep(f, row))
            continue;
        row.SumDate = sumDate(f.at(0));
        qsizetype i = countsFrom;
        // The four counts come from consecutive fields in this order: fields 1 to 4 for a report
        // (countsFrom 1), fields 2 to 5 for an agent report (countsFrom 2).
        for (qint64 *count : {&row.TotalCount, &row.SendCount, &row.FailCount, &row.UnknownCount}) {
            const std::optional<qint64> v = countField(f.at(i++));
            if (!v) {
                // Rows already gathered are dropped too, so a caller never gets a partial table.
                rows.clear();
                return false;
            }
            *count = *v;
        }
        rows.append(row);
    }
    return true;
}

}  // namespace

// Callers reach the interface through this pointer to the instance above.
TSmsInterface *SmsInterface = &g_smsInterface;

// ---------------------------------------------------------------- routines of the exchange

void SplitHttpUrl(const QString &Url, QString &Host, QString &Path, int &Port)
{
    QString text = Url;
    if (text.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0)
        text.remove(0, 7);
    Host = text;
    Path = QStringLiteral("/");
    Port = 80;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        Host = text.left(slash);
        Path = text.mid(slash);
    }
    const qsizetype colon = Host.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // A port that is no number, as in "h:x", falls back to 80; the colon is searched only in
        // the host part, so one in the path does not count.
        Port = StrToIntDefault(Host.mid(colon + 1), 80);
        Host = Host.left(colon);
    }
}

int StrToIntDefault(const QString &S, int Default)
{
    // Default comes back whenever the text as a whole is no int, a value out of int's range
    // included.
    bool ok = false;
    const int v = S.toInt(&ok);
    return ok ? v : Default;
}

void WideToCodePageBytes(const QString &Text, quint16 CodePage, QByteArray &Bytes)
{
    // The program knows one 8-bit code page; any other request is served as UTF-8.
    Bytes = CodePage == 936 ? gbk::encode(Text) : Text.toUtf8();
}

QString RequestErrorText(int Code)
{
    // -1 stands for a reply that could not be read; other codes are libcurl's or an HTTP status,
    // as FailureCode chose them.
    if (Code == -1)
        return QStringLiteral("未知错误(errno: -1)");
    // A reply cut at the cap also tells the user the size of the cap.
    if (Code == http::kReplyTooLarge)
        return QStringLiteral("请求服务器失败：%1(errno: %2)")
            .arg(http::replyTooLargeText(http::kGatewayReplyCap))
            .arg(Code);
    return QStringLiteral("请求服务器失败(errno: %1)").arg(Code);
}

QString UnansweredSendText(int Code)
{
    // The text asks the user not to resend, because the gateway may already hold the batch.
    return QStringLiteral("请求已发出但未收到服务器应答，短信可能已提交，请勿重复发送(errno: %1)").arg(Code);
}

QString HttpRefusalText(int Status)
{
    // SendSms shows this for 4xx statuses.
    return QStringLiteral("服务器拒绝了请求(HTTP %1)，短信未提交").arg(Status);
}

QString FormatReplyTime(const QString &S)
{
    // Anything but exactly fourteen characters gives the empty text; "yyyyMMddHHmmss" becomes
    // "yyyy-MM-dd HH:mm:ss".
    if (S.size() != 14)
        return QString();
    return S.mid(0, 4) + QLatin1Char('-') + S.mid(4, 2) + QLatin1Char('-') + S.mid(6, 2) + QLatin1Char(' ') +
           S.mid(8, 2) + QLatin1Char(':') + S.mid(10, 2) + QLatin1Char(':') + S.mid(12, 2);
}

QByteArray EncodeFormValue(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three output bytes per input byte is the most any byte can need.
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits and !$'()*-._@ pass unchanged, a space becomes '+', and every other byte
        // becomes %XX in upper-case hex. Example: "a b&" becomes "a+b%26"; each byte of a
        // multi-byte character is escaped on its own.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '$' ||
            c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '@') {
            out.append(ch);
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

QStringList SplitReplyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // CR, LF and CRLF each end a line, and empty lines are kept: "a\r\n\nb" gives "a", "", "b".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A last line without a terminator is still taken, while a terminator at the very end adds no
    // empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool SplitReply(const QString &text, QString &status, QStringList &dataLines)
{
    QStringList lines = SplitReplyLines(text);
    // A first line without a comma cannot be a status line, so the whole reply counts as
    // unreadable.
    if (lines.isEmpty() || !lines.first().contains(QLatin1Char(',')))
        return false;
    // The comma ensures at least two fields, so field 1, the status, exists; given "x,0" the
    // status is "0".
    status = ReplyFields(lines.first()).at(1);
    lines.removeFirst();
    // Only the lines after the status line are handed back as data.
    dataLines = std::move(lines);
    return true;
}

// The gateway's status codes are numbers; "0", "107", "00" are its answers, "accepted" or a blank
// before the digits are not.
static bool IsGatewayStatus(const QString &status)
{
    // Examples: "-5" and "107" pass; "-", "" and " 0" fail.
    const qsizetype from = status.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (status.size() <= from)
        return false;
    for (qsizetype i = from; i < status.size(); ++i)
        if (status.at(i) < QLatin1Char('0') || status.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

TFormText &TFormText::add(const char *key, const QString &value)
{
    // Pairs are joined with '&' in the order added; the key is written unencoded, only the value
    // is escaped.
    if (!m_text.isEmpty())
        m_text.append('&');
    m_text.append(key);
    m_text.append('=');
    QByteArray bytes;
    // The charset chosen at construction decides the bytes of every value, so one form is in one
    // encoding throughout.
    if (m_charset == Gbk)
        WideToCodePageBytes(value, 936, bytes);
    else
        bytes = value.toUtf8();
    m_text.append(EncodeFormValue(bytes));
    return *this;
}

// ---------------------------------------------------------------- TSmsInterface

TSmsInterface::TSmsInterface(const QString &exeDir) : m_exeDir(exeDir) {}

TSmsInterface::~TSmsInterface() = default;

void TSmsInterface::setTimeouts(const Timeouts &t)
{
    // One mutex guards all the shared fields; the getters hand back copies, so no caller holds a
    // reference into locked state.
    std::lock_guard lock(m_mutex);
    m_timeouts = t;
}

TSmsInterface::Timeouts TSmsInterface::timeouts() const
{
    std::lock_guard lock(m_mutex);
    return m_timeouts;
}

void TSmsInterface::setRequestPaths(const RequestPaths &paths)
{
    std::lock_guard lock(m_mutex);
    m_paths = paths;
}

QList<TSmsProductInfo> TSmsInterface::Products() const
{
    std::lock_guard lock(m_mutex);
    return FProducts;
}

bool TSmsInterface::IsLogin() const
{
    std::lock_guard lock(m_mutex);
    return FIsLogin;
}

TSmsInterface::Credentials TSmsInterface::credentials() const
{
    std::lock_guard lock(m_mutex);
    // Account, password and base URL are read under one lock, so a concurrent Login or
    // RestoreSignIn cannot hand out a mix of two sign-ins.
    return {FAccount, FPswd, FUrlPath};
}

QString TSmsInterface::requestUrl(QString RequestPaths::*path) const
{
    std::lock_guard lock(m_mutex);
    return FUrlPath + m_paths.*path;
}

// ---- transports

static int FailureCode(const http::Response &res)
{
    // An HTTP status names the answer; else libcurl's code names what ended the exchange.
    if (res.status != 0 && res.status != 200)
        return res.status;
    // Example: a 404 gives 404; status 0 with a libcurl time-out gives libcurl's code; a reply cut
    // at the cap gives kReplyTooLarge.
    if (res.curlCode != 0)
        return res.curlCode;
    // A 200 with an empty body holds no status line: the text of an unreadable reply.
    return -1;
}

namespace {

// The text of a completed exchange, else the empty text with ErrCode naming the failure.
QString ReplyText(const http::Response &res, int &ErrCode)
{
    // ErrCode is set even on success (-1 then); CheckReply reads it only when the text is empty,
    // as for a 200 with no body.
    ErrCode = FailureCode(res);
    return res.ok() ? http::decodeBody(res.body, res.contentType) : QString();
}

}  // namespace

QString TSmsInterface::HttpPost(const QString &Url, const QByteArray &Body, int timeoutMs, int &ErrCode) const
{
    return ReplyText(postForm(Url, Body, timeoutMs), ErrCode);
}

http::Response TSmsInterface::postForm(const QString &Url, const QByteArray &Body, int timeoutMs) const
{
    // Only the connect time-out comes from the settings; the total time-out is the caller's, so a
    // send can wait longer than a query.
    const Timeouts t = timeouts();
    http::Request req;
    req.method = "POST";
    req.url = Url;
    req.body = Body;
    req.headers = {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8", "Accept: text/html, */*",
                   "User-Agent: BulkSms"};
    req.connectTimeoutMs = t.connectMs;
    req.timeoutMs = timeoutMs;
    return http::perform(req);
}

QString TSmsInterface::HttpGet(const QString &Url, const QByteArray &Query, int &ErrCode) const
{
    const Timeouts t = timeouts();
    http::Request req;
    // The query is percent-encoded ASCII from TFormText, so Latin-1 maps it byte for byte.
    req.url = Url + QLatin1Char('?') + QString::fromLatin1(Query);
    req.headers = {"Accept: text/html, */*", "User-Agent: BulkSms"};
    req.connectTimeoutMs = t.connectMs;
    // Queries use queryMs as their total time-out.
    req.timeoutMs = t.queryMs;
    return ReplyText(http::perform(req), ErrCode);
}

QString TSmsInterface::HttpPostWinInet(const QString &Url, const QByteArray &Body, int &ErrCode) const
{
    ErrCode = 0;
    QString host;
    QString path;
    int port = 80;
    SplitHttpUrl(Url, host, path, port);
    const Timeouts t = timeouts();
    http::Request req;
    req.method = "POST";
    // The URL is rebuilt from its parts, so it always carries an explicit port, 80 when none was
    // given.
    req.url = QStringLiteral("http://%1:%2%3").arg(host).arg(port).arg(path);
    req.body = Body;
    // Fetched from the server every time and kept in no cache; no agent, no accept types.
    req.headers = {"Content-Type: application/x-www-form-urlencoded", "Cache-Control: no-cache", "Pragma: no-cache",
                   "Accept:", "User-Agent:"};
    req.connectTimeoutMs = t.connectMs;
    req.timeoutMs = t.queryMs;
    // Unlike the other requests, this one may go through a proxy named in the environment, with
    // localhost excluded by the transport.
    req.useProxyFromEnvironment = true;
    const http::Response res = http::perform(req);
    // The body is read as UTF-8 whatever the Content-Type says.
    const QString result = res.ok() ? QString::fromUtf8(res.body) : QString();
    // ErrCode stays 0 when text came back; an empty 200 body gets -1 from FailureCode.
    if (result.isEmpty())
        ErrCode = FailureCode(res);
    return result;
}

// ---- error texts

QString TSmsInterface::GetErrorText(const QString &Section, const QString &Code) const
{
    // With no directory given at construction, the file is looked for beside the executable.
    QString dir = m_exeDir;
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    // Read afresh on every lookup, so an edited file counts at the next error.
    const QString value = profile::readFileString(QDir(dir).filePath(QStringLiteral("errmsgs.ini")), Section, Code);
    // An empty lookup result shows the generic unknown-error text.
    return value.isEmpty() ? QStringLiteral("未知错误") : value;
}

QString TSmsInterface::CheckReply(const QString &T, int code, const QString &section, QStringList *dataLines) const
{
    // An empty text means the exchange failed or the body was empty; code then says which.
    if (T.isEmpty())
        return RequestErrorText(code);
    QString status;
    QStringList lines;
    if (!SplitReply(T, status, lines))
        return RequestErrorText(-1);
    // Only the exact text "0" is success; "00" or "-1" is looked up as an error code under the
    // given section.
    if (status != QLatin1String("0"))
        return GetErrorText(section, status) + QStringLiteral("(errno: ") + status + QLatin1Char(')');
    // Data lines reach the caller only on success, so a failed call leaves *dataLines untouched.
    if (dataLines)
        *dataLines = std::move(lines);
    return QString();
}

// ---- sign-in, balance, products

QString TSmsInterface::Login(const QString &account, const QString &pswd, const QString &urlpath)
{
    {
        // Credentials are stored before the query because QueryBalance reads them back through
        // credentials(); the lock is released for the round trip.
        std::lock_guard lock(m_mutex);
        FIsLogin = false;
        FAccount = account;
        FPswd = pswd;
        FUrlPath = urlpath;
    }
    const QString r = QueryBalance();
    std::lock_guard lock(m_mutex);
    if (r.isEmpty()) {
        // Only a successful balance query signs in; on failure account and password are dropped
        // but the base URL is kept.
        FIsLogin = true;
    } else {
        FAccount.clear();
        FPswd.clear();
    }
    return r;
}

TSmsInterface::SignInState TSmsInterface::CurrentSignIn() const
{
    std::lock_guard lock(m_mutex);
    // Saves the whole sign-in, product list included, in one lock; RestoreSignIn puts such a
    // snapshot back as a unit.
    return {FAccount, FPswd, FUrlPath, FProducts, FIsLogin};
}

void TSmsInterface::RestoreSignIn(const SignInState &state)
{
    std::lock_guard lock(m_mutex);
    FAccount = state.account;
    FPswd = state.pswd;
    FUrlPath = state.urlPath;
    FProducts = state.products;
    FIsLogin = state.isLogin;
}

QString TSmsInterface::QueryBalance()
{
    // The list stays as it is for the round trip: a batch that reads it meanwhile must still find
    // its product. A failed query empties it, as there is no balance to show then.
    const Credentials c = credentials();
    const QByteArray form = TFormText().add("account", c.account).add("pswd", c.pswd).bytes();
    int code = 0;
    const QString reply = HttpGet(requestUrl(&RequestPaths::Func_QueryBalance), form, code);
    QStringList lines;
    const QString r = CheckReply(reply, code, QStringLiteral("Func_QueryBalance"), &lines);
    if (!r.isEmpty()) {
        std::lock_guard lock(m_mutex);
        FProducts.clear();
        return r;
    }
    QList<TSmsProductInfo> products;
    // The balance reply's data lines are the products, one per line.
    for (const QString &line : lines) {
        const QStringList f = ReplyFields(line);
        // Fields 0, 1 and 2 fill the product in the order of TSmsProductInfo's members; shorter
        // lines are skipped, extra fields ignored.
        if (f.size() >= 3)
            products.append({f.at(0), f.at(1), f.at(2)});
    }
    std::lock_guard lock(m_mutex);
    // The list is replaced in one assignment after parsing, so readers see the old list or the new
    // one, never a half-built one.
    FProducts = products;
    return QString();
}

int TSmsInterface::GetSmsRemainCount(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= FProducts.size() || FProducts.at(index).Balance.isEmpty())
        return 0;
    // A balance that is no whole number counts as nothing left rather than failing the caller.
    bool ok = false;
    const qint64 v = FProducts.at(index).Balance.toLongLong(&ok);
    if (!ok)
        return 0;
    // Example: a balance of "3000000000" clamps to INT_MAX; "12.5" or an index off the list gives
    // 0.
    return static_cast<int>(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

QString TSmsInterface::GetProducts() const
{
    std::lock_guard lock(m_mutex);
    QStringList parts;
    for (const TSmsProductInfo &p : FProducts)
        parts.append(p.Name + QStringLiteral("，余量") + p.Balance + QStringLiteral("条"));
    // Each product reads as its name and balance; products are joined with a full-width semicolon.
    return parts.join(QStringLiteral("；"));
}

void TSmsInterface::LoadProducts(QStringList &lst) const
{
    std::lock_guard lock(m_mutex);
    lst.clear();
    for (const TSmsProductInfo &p : FProducts)
        lst.append(p.Name);
}

int TSmsInterface::ProductIndex(const QString &id) const
{
    std::lock_guard lock(m_mutex);
    // The first product with that ID wins; -1 when none has it.
    for (int i = 0; i < FProducts.size(); ++i)
        if (FProducts.at(i).ID == id)
            return i;
    return -1;
}

// ---- sending

QString TSmsInterface::SendSms(const char *listKey, const QString &list, int productindex, const QString &msg,
                               const QString &sendTime, bool needstatus, const QString &url, bool *unanswered)
{
    if (unanswered)
        *unanswered = false;
    QString account;
    QString pswd;
    QString productId;
    bool hasProduct = false;
    int timeoutMs = 0;
    {
        // Everything the form needs is copied at once, so a balance query on the main thread
        // cannot change the product list under the send.
        std::lock_guard lock(m_mutex);
        account = FAccount;
        pswd = FPswd;
        // An index off the list, -1 included, sends the form without a product field.
        if (productindex >= 0 && productindex < FProducts.size()) {
            hasProduct = true;
            productId = FProducts.at(productindex).ID;
        }
        timeoutMs = m_timeouts.sendMs;
    }
    TFormText form;
    form.add("account", account).add("pswd", pswd).add(listKey, list).add("msg", msg);
    form.add("needstatus", needstatus ? QStringLiteral("true") : QStringLiteral("false"));
    if (hasProduct)
        form.add("product", productId);
    if (!sendTime.isEmpty())
        form.add("sendTime", sendTime);
    const http::Response res = postForm(url, form.bytes(), timeoutMs);
    if (!res.ok()) {
        // Refused or never connected: the batch did not reach the gateway. A 4xx status says the
        // request was turned away (a wrong path, a rejected form): the gateway did not take it.
        // Anything else (a time-out while waiting, a 5xx, a reply cut short) leaves it unknown.
        if (!res.requestSent && res.status == 0)
            return RequestErrorText(FailureCode(res));
        if (res.status >= 400 && res.status < 500)
            return HttpRefusalText(res.status);
        if (unanswered)
            *unanswered = true;
        return UnansweredSendText(FailureCode(res));
    }
    // Only a 200 with libcurl's success reaches here, so the body arrived whole.
    const QString reply = http::decodeBody(res.body, res.contentType);
    QString status;
    QStringList dataLines;
    if (!SplitReply(reply, status, dataLines) || !IsGatewayStatus(status)) {
        // Not the gateway's status line (an empty body, a proxy's error page, anything else): the
        // batch reached the gateway's address and may have been taken. Only a numeric status is
        // the gateway's own acceptance or refusal.
        if (unanswered)
            *unanswered = true;
        return UnansweredSendText(-1);
    }
    // The reply is non-empty here, so the code 0 is never read; CheckReply maps status "0" to
    // success and any other number to its errmsgs.ini text.
    return CheckReply(reply, 0, kSectionSend);
}

QString TSmsInterface::SendSmsNormal(int productindex, const QString &mobiles, const QString &msg,
                                     const QString &sendTime, bool needstatus, bool *unanswered)
{
    // The two sends differ only in the form key for the list and the request path.
    return SendSms("mobile", mobiles, productindex, msg, sendTime, needstatus,
                   requestUrl(&RequestPaths::Func_BatchSendSMSNormal), unanswered);
}

QString TSmsInterface::SendSmsVar(int productindex, const QString &params, const QString &msg, const QString &sendTime,
                                  bool needstatus, bool *unanswered)
{
    return SendSms("params", params, productindex, msg, sendTime, needstatus,
                   requestUrl(&RequestPaths::Func_BatchSendSMSVar), unanswered);
}

// ---- statistics, replies, password change

QString TSmsInterface::QueryLines(QString RequestPaths::*path, const QString &section, const QDate &startDate,
                                  const QDate &endDate, QStringList &lines)
{
    const Credentials c = credentials();
    TFormText form;
    form.add("account", c.account).add("pswd", c.pswd).add("startDate", dateKey(startDate));
    form.add("endDate", dateKey(endDate));
    int code = 0;
    // All three statistics queries go by GET with the query time-out.
    const QString reply = HttpGet(requestUrl(path), form.bytes(), code);
    return CheckReply(reply, code, section, &lines);
}

QString TSmsInterface::FetchReport(const QDate &startDate, const QDate &endDate, QVector<TReportRow> &rows)
{
    rows.clear();
    QStringList lines;
    const QString r =
        QueryLines(&RequestPaths::Func_QueryReport, QStringLiteral("Func_QueryReport"), startDate, endDate, lines);
    if (!r.isEmpty())
        return r;
    const auto every = [](const QStringList &, TReportRow &) { return true; };
    // Every line with a day and four counts is a row; a bad count anywhere fails the whole report
    // with the unreadable-reply text.
    return statisticsRows<TReportRow>(lines, 1, every, rows) ? QString() : RequestErrorText(-1);
}

QString TSmsInterface::FetchReply(const QDate &startDate, const QDate &endDate, QVector<TReplyRow> &rows)
{
    rows.clear();
    QStringList lines;
    const QString r =
        QueryLines(&RequestPaths::Func_QueryReply, QStringLiteral("Func_QueryReply"), startDate, endDate, lines);
    if (!r.isEmpty())
        return r;
    for (const QString &line : std::as_const(lines)) {
        // Example: "a,b,t,hi, there" splits into five fields, and the text becomes "hi, there"
        // once fields 3 and 4 are joined back with a comma and passed to TrimText.
        const QStringList f = ReplyFields(line);
        // The text is the last field and may hold commas of its own: it is everything after the third.
        if (f.size() >= 4)
            rows.append({TrimText(f.at(0)), TrimText(f.at(1)), FormatReplyTime(f.at(2)),
                         TrimText(f.mid(3).join(QLatin1Char(',')))});
    }
    return QString();
}

QString TSmsInterface::FetchAgentReport(const QString &subAccount, const QDate &startDate, const QDate &endDate,
                                        QVector<TAgentReportRow> &rows)
{
    rows.clear();
    QStringList lines;
    const QString r = QueryLines(&RequestPaths::Func_QueryAgentReport, QStringLiteral("Func_QueryAgentReport"),
                                 startDate, endDate, lines);
    if (!r.isEmpty())
        return r;
    // The sub-account sits in field 1 and the counts start at field 2; lines of other sub-accounts
    // are skipped before their counts are checked.
    const auto ofSubAccount = [&subAccount](const QStringList &f, TAgentReportRow &row) {
        row.SubAccount = f.at(1);
        return row.SubAccount == subAccount;
    };
    return statisticsRows<TAgentReportRow>(lines, 2, ofSubAccount, rows) ? QString() : RequestErrorText(-1);
}

QString TSmsInterface::ModifyPassword(const QString &pswd, const QString &npswd)
{
    const Credentials c = credentials();
    // The old password sent is the one given, not the stored one.
    const QByteArray form = TFormText().add("account", c.account).add("pswd", pswd).add("newPswd", npswd).bytes();
    int code = 0;
    const QString reply = HttpPost(requestUrl(&RequestPaths::Func_ChangePswd), form, timeouts().queryMs, code);
    const QString r = CheckReply(reply, code, QStringLiteral("Func_ChangePswd"));
    if (r.isEmpty()) {
        std::lock_guard lock(m_mutex);
        // The stored password follows only on success, so later requests sign with the new one.
        FPswd = npswd;
    }
    return r;
}

// ---- agent requests

QString TSmsInterface::AgentUserManage(unsigned action, const QString &subAccount, const QString &subPassword,
                                       const QString &trueName, const QString &contactMobile, const QString &extno,
                                       const QString &signature, QList<TSubAccountInfo> *list)
{
    const Credentials c = credentials();
    TFormText form;
    // Every field is sent for each action, empty ones as "key=".
    form.add("account", c.account).add("pswd", c.pswd).add("action", QString::number(action));
    form.add("subAccount", subAccount).add("subPassword", subPassword).add("trueName", trueName);
    form.add("contactMobile", contactMobile).add("extno", extno).add("signature", signature);
    QStringList lines;
    int code = 0;
    const QString reply =
        HttpPost(requestUrl(&RequestPaths::Func_AgentUserManage), form.bytes(), timeouts().queryMs, code);
    const QString r = CheckReply(reply, code, QStringLiteral("Func_AgentUserManage"), &lines);
    // Only a successful list request (action 2) with data lines and a list to fill parses the
    // reply; only then is *list cleared.
    if (!r.isEmpty() || action != 2 || lines.isEmpty() || !list)
        return r;
    list->clear();
    for (const QString &line : lines) {
        const QStringList f = ReplyFields(line);
        // Lines with fewer than four fields are skipped; extra fields are ignored.
        if (f.size() >= 4)
            list->append({TrimText(f.at(0)), TrimText(f.at(1)), TrimText(f.at(2)), TrimText(f.at(3))});
    }
    return r;
}

QString TSmsInterface::AgentRecharge(unsigned type, const QString &subAccount, const QString &productId,
                                     const QString &sendNum, QList<TSubAccountProductInfo> *list)
{
    const Credentials c = credentials();
    // The product list goes by the second form post, whose gateway end reads GBK.
    TFormText form(type == 3 ? TFormText::Gbk : TFormText::Utf8);
    form.add("account", c.account).add("pswd", c.pswd).add("type", QString::number(type));
    form.add("subAccount", subAccount).add("productId", productId).add("sendNum", sendNum);
    const QString url = requestUrl(&RequestPaths::Func_AgentRecharge);
    int errCode = 0;
    // Only the product list (type 3) goes through the proxy-aware post, which reads its reply as
    // UTF-8.
    const QString reply = type == 3 ? HttpPostWinInet(url, form.bytes(), errCode)
                                    : HttpPost(url, form.bytes(), timeouts().queryMs, errCode);
    QStringList lines;
    const QString r = CheckReply(reply, errCode, QStringLiteral("Func_AgentRecharge"), &lines);
    if (!r.isEmpty() || type != 3 || lines.isEmpty() || !list)
        return r;
    list->clear();
    for (const QString &line : lines) {
        const QStringList f = ReplyFields(line);
        if (f.size() < 4)
            continue;
        TSubAccountProductInfo info{TrimText(f.at(0)), TrimText(f.at(1)), TrimText(f.at(2)), TrimText(f.at(3))};
        // The reply may hold other sub-accounts' products; only those of the sub-account asked for
        // are kept.
        if (info.subAccount == subAccount)
            list->append(info);
    }
    return r;
}

QString TSmsInterface::AddSubAccount(const QString &subAccount, const QString &subPassword, const QString &trueName,
                                     const QString &contactMobile, const QString &extno, const QString &signature)
{
    return AgentUserManage(0, subAccount, subPassword, trueName, contactMobile, extno, signature, nullptr);
}

QString TSmsInterface::DeleteSubAccount(const QString &subAccount)
{
    return AgentUserManage(1, subAccount, QString(), QString(), QString(), QString(), QString(), nullptr);
}

QString TSmsInterface::GetSubAccount(QList<TSubAccountInfo> *list)
{
    return AgentUserManage(2, QString(), QString(), QString(), QString(), QString(), QString(), list);
}

bool TSmsInterface::IsAgentUser()
{
    // Any failure, a network error included, reads as not an agent; only a list request answered
    // with status "0" counts.
    return GetSubAccount(nullptr).isEmpty();
}

QString TSmsInterface::AgentProductSubscribe(const QString &subAccount, const QString &productId,
                                             const QString &sendNum)
{
    return AgentRecharge(1, subAccount, productId, sendNum, nullptr);
}

QString TSmsInterface::AgentProductUnsubscribe(const QString &subAccount, const QString &productId)
{
    return AgentRecharge(2, subAccount, productId, QString(), nullptr);
}

QString TSmsInterface::AgentProductList(const QString &subAccount, QList<TSubAccountProductInfo> *list)
{
    // Type 3 is the only recharge request whose reply fills a list.
    return AgentRecharge(3, subAccount, QString(), QString(), list);
}
