// The one client of the SMS provider's HTTP gateway: sign-in, balance and products, sending,
// statistics, replies, password change and the agent's sub-account requests.
//
// Every request operation returns an error text: empty on success, otherwise ready to be shown.
// No operation raises: a failed exchange (refused connection, time-out, HTTP error, a reply cut
// short) becomes "请求服务器失败(errno: …)"; a send has texts of its own for what may have gone out.
#pragma once

#include "store/ReportRows.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <mutex>

namespace http {
struct Response;
}

// One SMS product of the account, as the gateway wrote it.
struct TSmsProductInfo {
    QString ID;
    QString Balance;
    QString Name;
};

// One sub-account of an agent account.
struct TSubAccountInfo {
    QString subAccount;
    QString trueName;
    QString extno;
    QString signature;
};

// One product quota of a sub-account.
struct TSubAccountProductInfo {
    QString subAccount;
    QString productId;
    QString sendNum;
    QString productName;
};

// ---- routines of the exchange

// Host, path and port of an "http://" address; the path defaults to "/", the port to 80.
void SplitHttpUrl(const QString &Url, QString &Host, QString &Path, int &Port);
// S as a whole read as a signed integer, else Default.
int StrToIntDefault(const QString &S, int Default);
// Text in the bytes of a code page (936 is the only one the program uses); characters the
// code page lacks become "?". No terminating zero.
void WideToCodePageBytes(const QString &Text, quint16 CodePage, QByteArray &Bytes);
// "未知错误(errno: -1)" for -1, else "请求服务器失败(errno: <code>)".
QString RequestErrorText(int Code);
// A batch that went out and got no readable answer: the gateway may have taken it.
QString UnansweredSendText(int Code);
// A send answered with a 4xx HTTP status: the gateway did not take the batch.
QString HttpRefusalText(int Status);
// "yyyyMMddHHmmss" as "yyyy-MM-dd HH:mm:ss"; empty for a text of any other length.
QString FormatReplyTime(const QString &S);
// One form value: letters, digits and ! $ ' ( ) * - . _ @ stay, a blank becomes "+",
// every other byte "%XX".
QByteArray EncodeFormValue(const QByteArray &bytes);
// A reply cut into lines at CR LF, lone CR and lone LF; a final break adds no line.
QStringList SplitReplyLines(const QString &text);
// A reply's status (the second field of its first line) and the lines after it; false when the
// reply has no first line with a comma.
bool SplitReply(const QString &text, QString &status, QStringList &dataLines);

// Form text "key=value&key=value…" with every value percent-encoded, from UTF-8 or, for the
// second form post, from GBK bytes.
class TFormText {
public:
    enum Charset { Utf8, Gbk };
    explicit TFormText(Charset charset = Utf8) : m_charset(charset) {}
    TFormText &add(const char *key, const QString &value);
    const QByteArray &bytes() const { return m_text; }

private:
    Charset m_charset;
    QByteArray m_text;
};

class TSmsInterface {
public:
    // Time-outs of one exchange in milliseconds: connecting, a whole query, a whole send batch.
    struct Timeouts {
        int connectMs = 10000;
        int queryMs = 60000;
        int sendMs = 300000;
    };

    // The path of each request after the base URL, as the system parameters of the same names hold them.
    struct RequestPaths {
        QString Func_BatchSendSMSNormal;
        QString Func_BatchSendSMSVar;
        QString Func_QueryBalance;
        QString Func_ChangePswd;
        QString Func_QueryReport;
        QString Func_QueryReply;
        QString Func_AgentUserManage;
        QString Func_AgentRecharge;
        QString Func_QueryAgentReport;
    };

    // exeDir: the folder holding errmsgs.ini; empty means the application's own folder.
    explicit TSmsInterface(const QString &exeDir = QString());
    ~TSmsInterface();
    TSmsInterface(const TSmsInterface &) = delete;
    TSmsInterface &operator=(const TSmsInterface &) = delete;

    void setTimeouts(const Timeouts &t);
    Timeouts timeouts() const;
    // Every later request goes to its path here; until the paths are given, to the bare base URL.
    void setRequestPaths(const RequestPaths &paths);

    // A copy of the product list taken under the lock.
    QList<TSmsProductInfo> Products() const;
    bool IsLogin() const;

    // ---- sign-in, balance, products, sending
    QString Login(const QString &account, const QString &pswd, const QString &urlpath);
    // The sign-in as it stands (account, password, base URL, products), so that a caller whose
    // later step failed can go back to it without asking the gateway again.
    struct SignInState {
        QString account;
        QString pswd;
        QString urlPath;
        QList<TSmsProductInfo> products;
        bool isLogin = false;
    };
    SignInState CurrentSignIn() const;
    void RestoreSignIn(const SignInState &state);
    QString QueryBalance();
    int GetSmsRemainCount(int index) const;
    QString GetProducts() const;
    void LoadProducts(QStringList &lst) const;
    int ProductIndex(const QString &id) const;
    // Run on the send worker thread. mobiles: numbers joined by ","; params: entries joined by ";".
    // unanswered (when given) is set when the request went out but no readable answer came back (a
    // time-out after sending, a 5xx HTTP status, a reply cut short or garbled): the gateway may have
    // taken the batch, and the error text says so. A 4xx status is a refusal, with the status in
    // its error text.
    QString SendSmsNormal(int productindex, const QString &mobiles, const QString &msg, const QString &sendTime,
                          bool needstatus, bool *unanswered = nullptr);
    QString SendSmsVar(int productindex, const QString &params, const QString &msg, const QString &sendTime,
                       bool needstatus, bool *unanswered = nullptr);

    // ---- statistics, replies, password change. The queries run on a worker and touch no database:
    // rows receives what the reply holds, and the caller refills the temporary table on the window's
    // thread (store/RecordQueries.h, store/AgentReportQueries.h). A count that is not a number fails
    // the whole reply, as a malformed reply does; on any error rows is empty.
    QString FetchReport(const QDate &startDate, const QDate &endDate, QVector<TReportRow> &rows);
    QString FetchReply(const QDate &startDate, const QDate &endDate, QVector<TReplyRow> &rows);
    // Only the lines of subAccount are kept: the gateway answers for every sub-account.
    QString FetchAgentReport(const QString &subAccount, const QDate &startDate, const QDate &endDate,
                             QVector<TAgentReportRow> &rows);
    QString ModifyPassword(const QString &pswd, const QString &npswd);

    // ---- agent requests
    QString AddSubAccount(const QString &subAccount, const QString &subPassword, const QString &trueName,
                          const QString &contactMobile, const QString &extno, const QString &signature);
    QString DeleteSubAccount(const QString &subAccount);
    QString GetSubAccount(QList<TSubAccountInfo> *list = nullptr);
    bool IsAgentUser();
    QString AgentProductSubscribe(const QString &subAccount, const QString &productId, const QString &sendNum);
    QString AgentProductUnsubscribe(const QString &subAccount, const QString &productId);
    QString AgentProductList(const QString &subAccount, QList<TSubAccountProductInfo> *list);

private:
    struct Credentials {
        QString account;
        QString pswd;
        QString urlPath;
    };
    Credentials credentials() const;
    // The base URL followed by the request's path.
    QString requestUrl(QString RequestPaths::*path) const;

    // The reply's text, empty on a failure; ErrCode receives the code for the error text: the HTTP
    // status, libcurl's code (http::kReplyTooLarge for a reply cut at its cap), or -1 for an empty answer.
    QString HttpPost(const QString &Url, const QByteArray &Body, int timeoutMs, int &ErrCode) const;
    http::Response postForm(const QString &Url, const QByteArray &Body, int timeoutMs) const;
    QString HttpGet(const QString &Url, const QByteArray &Query, int &ErrCode) const;
    QString HttpPostWinInet(const QString &Url, const QByteArray &Body, int &ErrCode) const;
    QString GetErrorText(const QString &Section, const QString &Code) const;
    // The reply check: the error text, and on success the data lines.
    QString CheckReply(const QString &T, int code, const QString &section, QStringList *dataLines = nullptr) const;

    QString SendSms(const char *listKey, const QString &list, int productindex, const QString &msg,
                    const QString &sendTime, bool needstatus, const QString &url, bool *unanswered);
    QString QueryLines(QString RequestPaths::*path, const QString &section, const QDate &startDate,
                       const QDate &endDate, QStringList &lines);
    QString AgentUserManage(unsigned action, const QString &subAccount, const QString &subPassword,
                            const QString &trueName, const QString &contactMobile, const QString &extno,
                            const QString &signature, QList<TSubAccountInfo> *list);
    QString AgentRecharge(unsigned type, const QString &subAccount, const QString &productId, const QString &sendNum,
                          QList<TSubAccountProductInfo> *list);

    // Guards the account, the base URL, the request paths and the product list: a send reads them on
    // the worker thread while the main thread may run a balance query.
    mutable std::mutex m_mutex;
    QString FAccount;
    QString FPswd;
    QString FUrlPath;
    QList<TSmsProductInfo> FProducts;
    bool FIsLogin = false;
    RequestPaths m_paths;
    QString m_exeDir;
    Timeouts m_timeouts;
};

// The program's one gateway client; tests may point it at their own instance.
extern TSmsInterface *SmsInterface;
