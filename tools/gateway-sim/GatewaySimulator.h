// A stand-in for the SMS provider's HTTP gateway, on 127.0.0.1 only, served from its own thread.
//
// It speaks all nine requests under their seeded paths and keeps state: accounts and passwords,
// agents with sub-accounts, products whose balances sends use up, daily statistics that grow with
// the sends, and received replies. Tests can script faults per path and per call and read back
// every request it received.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class GatewaySimulator {
public:
    // The seeded request paths.
    static constexpr const char *kSendNormal = "msg/HttpBatchSendSM";
    static constexpr const char *kSendVar = "msg/HttpVarSM";
    static constexpr const char *kQueryBalance = "msg/QueryBalanceNew";
    static constexpr const char *kChangePswd = "msg/ChangePswd";
    static constexpr const char *kQueryReport = "msg/QueryReport";
    static constexpr const char *kQueryReply = "msg/QueryMo";
    static constexpr const char *kAgentUserManage = "msg/AgentUserManage";
    static constexpr const char *kAgentRecharge = "msg/AgentRecharge";
    static constexpr const char *kQueryAgentReport = "msg/QueryAgentReport";
    // Not the gateway's: the number area lookup service, answered here so it can be tried by hand.
    static constexpr const char *kPhoneArea = "phonearea.php";
    // Not the gateway's either: a notice page for the main window, with the style sheet and the
    // picture it names by relative addresses, and a link to a further page.
    static constexpr const char *kNotice = "notice.html";
    static constexpr const char *kNoticeStyle = "notice.css";
    static constexpr const char *kNoticeImage = "images/notice.png";
    static constexpr int kNoticeImageWidth = 48;
    static constexpr int kNoticeImageHeight = 32;
    static constexpr unsigned kNoticeImageColor = 0x12ab34;  // the picture is all this colour
    static constexpr unsigned kNoticeTitleColor = 0xc00000;  // the title's colour in the style sheet

    // The gateway's status codes (texts for them ship in errmsgs.ini).
    enum Status {
        NoSuchAccount = 101,
        WrongPassword = 102,
        BadParameter = 103,
        BadMobile = 104,
        EmptyMessage = 105,
        NoSuchProduct = 106,
        NotEnoughBalance = 107,
        BadSendTime = 108,
        NotAnAgent = 109,
        SubAccountExists = 110,
        NoSuchSubAccount = 111,
        BadParams = 112,
        EmptyNewPassword = 113,
    };

    struct Product {
        QString id;
        QString name;
        qint64 balance = 0;
    };

    struct Stats {
        qint64 total = 0;
        qint64 sent = 0;
        qint64 failed = 0;
        qint64 unknown = 0;
    };

    struct RecordedRequest {
        QString method;
        QString path;                                  // without the leading "/"
        QList<QPair<QByteArray, QByteArray>> headers;  // names as received
        QByteArray rawQuery;                           // after "?"
        QByteArray body;                               // raw bytes
        QList<QPair<QString, QString>> fields;         // decoded form fields, in order

        QStringList keys() const;
        QString field(const QString &key) const;
        bool hasHeader(const QByteArray &name) const;
        QByteArray header(const QByteArray &name) const;  // case-insensitive name
    };

    // A scripted answer for one call of a path; the parts combine: the delay comes first.
    struct Fault {
        bool serveFirst = false;  // serve the request (a send takes its units), then the fault
        int delayMs = 0;
        bool drop = false;                                     // close the connection without a complete answer
        int httpStatus = 0;                                    // answer with this HTTP status and no gateway reply
        std::optional<QString> status;                         // a status line with this status and no data lines
        std::optional<QByteArray> raw;                         // this body as it stands
        QByteArray contentType = "text/plain; charset=utf-8";  // of a raw body
        qint64 endlessBytes = 0;                               // a 200 answer streamed in chunks up to this many bytes
        // The request is served and its answer, declared at its full length, cut after this many
        // lines; then the connection ends as cutEnd says.
        int cutAfterLines = -1;
        enum class CutEnd { Close, Reset, Stall };
        CutEnd cutEnd = CutEnd::Close;

        static Fault withStatus(const QString &s)
        {
            Fault f;
            f.status = s;
            return f;
        }
        static Fault withHttpStatus(int code)
        {
            Fault f;
            f.httpStatus = code;
            return f;
        }
        static Fault withRaw(const QByteArray &body, const QByteArray &type = "text/plain; charset=utf-8")
        {
            Fault f;
            f.raw = body;
            f.contentType = type;
            return f;
        }
        static Fault withDelay(int ms)
        {
            Fault f;
            f.delayMs = ms;
            return f;
        }
        static Fault dropped()
        {
            Fault f;
            f.drop = true;
            return f;
        }
        // A body that does not end: chunk after chunk of data lines until the client hangs up,
        // the simulator stops, maxBytes went out or half a minute passed.
        static Fault endless(qint64 maxBytes = qint64(1) << 30)
        {
            Fault f;
            f.endlessBytes = maxBytes;
            return f;
        }
        // The answer's first lines, then the connection closes: a body shorter than its Content-Length.
        static Fault shortBody(int lines) { return cut(lines, CutEnd::Close); }
        // The answer's first lines, then a TCP reset.
        static Fault resetAfter(int lines) { return cut(lines, CutEnd::Reset); }
        // The answer's first lines, then nothing more until the client gives up or the simulator stops.
        static Fault stallAfter(int lines) { return cut(lines, CutEnd::Stall); }
        static Fault cut(int lines, CutEnd end)
        {
            Fault f;
            f.cutAfterLines = lines;
            f.cutEnd = end;
            return f;
        }
        // The request is served as usual and the answer then lost: after a delay, an HTTP status or
        // a dropped connection.
        static Fault servedThen(Fault f)
        {
            f.serveFirst = true;
            return f;
        }
    };

    GatewaySimulator();
    ~GatewaySimulator();
    GatewaySimulator(const GatewaySimulator &) = delete;
    GatewaySimulator &operator=(const GatewaySimulator &) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. False when the port cannot be bound.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }
    QString serverIp() const;  // "127.0.0.1:<port>"
    QString baseUrl() const;   // "http://127.0.0.1:<port>/"

    // ---- state
    void addAccount(const QString &account, const QString &password, bool agent = false);
    void addProduct(const QString &account, const QString &id, const QString &name, qint64 balance);
    // A sub-account is an account of its own whose products are the quotas its agent gave it.
    void addSubAccount(const QString &agent, const QString &subAccount, const QString &password,
                       const QString &trueName = QString(), const QString &extno = QString(),
                       const QString &signature = QString());
    // A reply line's fields in order: from (the access number it came in on), to (the replying
    // mobile number, which the client lists and sends to), time, note.
    void addReply(const QString &account, const QString &from, const QString &to, const QDateTime &time,
                  const QString &note);
    void addStats(const QString &account, const QDate &day, const Stats &stats);
    QString password(const QString &account) const;
    qint64 balance(const QString &account, const QString &productId) const;  // -1 when missing
    QStringList subAccounts(const QString &agent) const;
    Stats stats(const QString &account, const QDate &day) const;
    // The demo data of the standalone program: demo/demo123 with two products, agent/agent123
    // with two sub-accounts.
    void seedDemo();

    // ---- scripting and recording
    void script(const QString &path, const Fault &fault);  // queued: one fault per call
    QList<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const;
    int requestCount(const QString &path) const;
    void clearRequests();

    // Message units of one text: up to 70 UTF-16 units is one, longer texts one per 67.
    static qint64 messageUnits(const QString &text);

private:
    struct Account {
        QString password;
        bool agent = false;
        QString parent;
        QString trueName;
        QString contactMobile;
        QString extno;
        QString signature;
        QStringList subs;  // of an agent, in the order added
        QList<Product> products;
        QMap<QDate, Stats> stats;
        struct Reply {
            QString from;
            QString to;
            QDateTime time;
            QString note;
        };
        QList<Reply> replies;
    };
    using Fields = QList<QPair<QString, QString>>;

    void handle(const httplib::Request &req, httplib::Response &res);
    bool sleepUnlessStopped(int ms);
    void streamEndless(httplib::Response &res, qint64 maxBytes);
    void sendCut(const httplib::Request &req, httplib::Response &res, const QByteArray &body, const Fault &fault);
    // Gateway answer for one request: the status and the data lines.
    QString answer(const QString &path, const Fields &fields);
    // The area lookup's JSON for a number: "data" with province, city and carrier for a few
    // prefixes, a "not found" object without "data" for the others.
    static QByteArray phoneArea(const QString &number);
    // The notice page's files: false for any other path.
    static bool noticeFile(const QString &path, httplib::Response &res);
    QString serve(const QString &path, const Fields &fields, QStringList &data);
    QString authenticate(const Fields &fields, const QString &pswdKey, Account **account);
    QString sendNormal(Account &acc, const Fields &f);
    QString sendVar(Account &acc, const Fields &f);
    QString takeUnits(Account &acc, const QString &productId, qint64 units);
    QString agentUserManage(const QString &agent, Account &acc, const Fields &f, QStringList &data);
    QString agentRecharge(Account &acc, const Fields &f, QStringList &data);

    mutable std::mutex m_mutex;
    std::map<QString, Account> m_accounts;
    QMap<QString, std::deque<Fault>> m_faults;
    QList<RecordedRequest> m_requests;

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};
