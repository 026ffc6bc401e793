#include "tools/gateway-sim/GatewaySimulator.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <httplib.h>
#include <linux/sockios.h>
#include <memory>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// The placeholder that sendVar fills, one value per occurrence; its size is used to step past each
// occurrence.
const QString kVar = QStringLiteral("{$var}");

// Returns the value of one hex digit in either case, or -1 for any other character, which
// percentDecode treats as not an escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes form encoding byte by byte: '+' becomes a space and '%' with two hex digits becomes that
// byte, so "a%2Fb+c" gives "a/b c". A '%' not followed by two hex digits, as in "%zz", is kept as
// it is. No charset is applied here; decodeForm does that afterwards.
QByteArray percentDecode(const QByteArray &s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < s.size() && hexValue(s.at(i + 1)) >= 0 && hexValue(s.at(i + 2)) >= 0) {
            out.append(static_cast<char>(hexValue(s.at(i + 1)) * 16 + hexValue(s.at(i + 2))));
            // Skips the two digits just consumed; the loop's own ++i has already passed the '%'.
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Sets how decodeForm turns a field value's bytes into text: UTF-8, GBK, or whichever
// gbk::decodeUtf8OrGbk settles on.
enum class FieldCharset { Utf8, Gbk, Utf8OrGbk };

// Splits a query or form body on '&' into key/value pairs, keeping their order and any duplicates.
// A pair without '=' gets an empty value. Keys always use the UTF-8-or-GBK decoding; only values
// follow charset. Empty input gives no fields rather than one empty pair.
QList<QPair<QString, QString>> decodeForm(const QByteArray &text, FieldCharset charset)
{
    QList<QPair<QString, QString>> fields;
    if (text.isEmpty())
        return fields;
    for (const QByteArray &pair : text.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = percentDecode(eq < 0 ? QByteArray() : pair.mid(eq + 1));
        QString v;
        switch (charset) {
        case FieldCharset::Utf8:
            v = QString::fromUtf8(value);
            break;
        case FieldCharset::Gbk:
            v = gbk::decode(value);
            break;
        case FieldCharset::Utf8OrGbk:
            v = gbk::decodeUtf8OrGbk(value);
            break;
        }
        fields.append({gbk::decodeUtf8OrGbk(percentDecode(key)), v});
    }
    return fields;
}

// Returns the first value under key, so among duplicates the earliest wins. A missing key gives a
// null QString, which callers test with isEmpty.
QString value(const QList<QPair<QString, QString>> &fields, const QString &key)
{
    for (const auto &f : fields)
        if (f.first == key)
            return f.second;
    return QString();
}

// Needs exactly eleven digits starting with 1, e.g. "13800138000"; spaces, a '+' prefix or an
// empty entry fail.
bool isMobile(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^1\\d{10}$"));
    return re.match(s).hasMatch();
}

// Status codes travel as decimal text in the reply's first line.
QString code(int status)
{
    return QString::number(status);
}

// Accepts only the compact yyyyMMdd form. A wrong length or an impossible day gives an invalid
// QDate, which serve reports as BadParameter for queries.
QDate parseDay(const QString &s)
{
    if (s.size() != 8)
        return QDate();
    return QDate::fromString(s, QStringLiteral("yyyyMMdd"));
}

}  // namespace

// ---------------------------------------------------------------- recorded requests

QStringList GatewaySimulator::RecordedRequest::keys() const
{
    // Returns field names in request order, duplicates included.
    QStringList k;
    for (const auto &f : fields)
        k.append(f.first);
    return k;
}

QString GatewaySimulator::RecordedRequest::field(const QString &key) const
{
    // Uses the same first-match rule as the form helpers.
    return value(fields, key);
}

bool GatewaySimulator::RecordedRequest::hasHeader(const QByteArray &name) const
{
    // Header names compare case-insensitively, so "content-type" finds "Content-Type"; the first
    // match wins.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray GatewaySimulator::RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    // Empty when the header is absent.
    return QByteArray();
}

// ---------------------------------------------------------------- server

GatewaySimulator::GatewaySimulator() = default;

GatewaySimulator::~GatewaySimulator()
{
    // Joins the listener thread before the members its handlers use are destroyed.
    stop();
}

bool GatewaySimulator::start(int port)
{
    // Restarting a running simulator shuts the old server down first.
    stop();
    {
        std::lock_guard lock(m_stopMutex);
        // stop() left this true; without clearing it, every delay on the new server would return
        // at once.
        m_stopping = false;
    }
    m_server = std::make_unique<httplib::Server>();
    // Every GET path, matched by ".*", goes to handle.
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    m_server->Get(".*", handler);
    // A send batch of 50,000 numbers is far above cpp-httplib's 8 KB limit for form bodies: read
    // the body ourselves so that the limit does not apply.
    m_server->Post(".*",
                   [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
                       // req is const, so the body is streamed into a copy; the reader callback
                       // returns true to keep reading to the end.
                       httplib::Request full = req;
                       reader([&](const char *data, size_t length) {
                           full.body.append(data, length);
                           return true;
                       });
                       handle(full, res);
                   });
    if (port == 0) {
        // Port 0 lets the system pick a free port, which is kept in m_port for serverIp, baseUrl
        // and sendCut. A failed bind drops the server, so a later stop() has nothing to do.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            m_server.reset();
            return false;
        }
    } else {
        if (!m_server->bind_to_port("127.0.0.1", port)) {
            m_server.reset();
            return false;
        }
        m_port = port;
    }
    // listen_after_bind blocks, so it runs on its own thread until stop().
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits until the server accepts connections, so a client started right after start() returns
    // is not refused.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void GatewaySimulator::stop()
{
    // Returns at once when the server was never started or is already stopped, which lets start
    // and the destructor call it unconditionally.
    if (!m_server)
        return;
    {
        // Wakes handlers that wait out a scripted delay, so the server's workers can end.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    // The flag is set and announced before the server stops, so a handler in a delay, a stall or
    // an endless stream returns instead of holding a worker until its time runs out.
    m_stopCv.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    // The server is destroyed only after its thread has joined.
    m_server.reset();
}

bool GatewaySimulator::sleepUnlessStopped(int ms)
{
    std::unique_lock lock(m_stopMutex);
    // Returns true when the full ms passed, and false as soon as stop() sets m_stopping, including
    // when it was already set on entry. Callers treat false as a reason to abandon the response.
    return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

QString GatewaySimulator::serverIp() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString GatewaySimulator::baseUrl() const
{
    return QStringLiteral("http://%1/").arg(serverIp());
}

// Serves the notice page, its stylesheet and its image from fixed content; any other path returns
// false so that handle keeps looking.
bool GatewaySimulator::noticeFile(const QString &path, httplib::Response &res)
{
    if (path == QLatin1String(kNotice)) {
        res.set_content(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body>"
                                       "<p class=\"title\">今日公告</p><p>系统维护时间：每日 02:00—04:00</p>"
                                       "<p><img src=\"%2\"></p><p><a href=\"more.html\">更多公告</a></p></body></html>")
                            .arg(QLatin1String(kNoticeStyle), QLatin1String(kNoticeImage))
                            .toStdString(),
                        "text/html; charset=utf-8");
        return true;
    }
    if (path == QLatin1String(kNoticeStyle)) {
        // The colour prints as six zero-padded hex digits, so a value of 0xff becomes "#0000ff".
        res.set_content(QStringLiteral(".title { color: #%1; font-weight: bold; }")
                            .arg(kNoticeTitleColor, 6, 16, QLatin1Char('0'))
                            .toStdString(),
                        "text/css");
        return true;
    }
    if (path == QLatin1String(kNoticeImage)) {
        // A PNG of kNoticeImageWidth x kNoticeImageHeight pixels, all kNoticeImageColor.
        static const char png[] =
            "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x30\x00\x00\x00\x20"
            "\x08\x02\x00\x00\x00\xdb\xb6\x6c\x4b\x00\x00\x00\x31\x49\x44\x41\x54\x78\xda\xed\xce\x41\x0d\x00"
            "\x00\x08\x04\xa0\xcb\x60\x16\x5b\x5b\xd2\x16\xce\x07\x1b\x01\x48\x4d\xbf\x12\x21\x21\x21\x21\x21"
            "\x21\x21\x21\x21\x21\x21\x21\x21\x21\x21\x21\xa1\x4b\x0b\xa6\x0e\xa6\x4c\x4f\x20\xd1\x46\x00\x00"
            "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
        // sizeof counts the literal's closing NUL, which is not part of the image.
        res.set_content(png, sizeof png - 1, "image/png");
        return true;
    }
    return false;
}

void GatewaySimulator::handle(const httplib::Request &req, httplib::Response &res)
{
    // Every request is recorded before anything else, including requests a fault will mangle, so
    // tests can check what the client sent whatever reply it got.
    RecordedRequest rec;
    rec.method = QString::fromStdString(req.method);
    rec.path = QString::fromUtf8(req.path.c_str());
    // Paths are stored without their leading slash, the same form script and requestCount use.
    if (rec.path.startsWith(QLatin1Char('/')))
        rec.path.remove(0, 1);
    for (const auto &h : req.headers)
        rec.headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
    // The raw query comes from the target, so its bytes are decoded here under the simulator's own
    // charset rule.
    const size_t q = req.target.find('?');
    if (q != std::string::npos)
        rec.rawQuery = QByteArray::fromStdString(req.target.substr(q + 1));
    rec.body = QByteArray::fromStdString(req.body);
    if (req.method == "POST") {
        // A form that names no charset is read as GBK, the way the gateway reads its second form post.
        const QByteArray type = rec.header("Content-Type").toLower();
        // Lowercasing lets "charset=UTF-8" match too. GET queries declare no charset, so each
        // value is guessed.
        const FieldCharset cs = type.contains("charset=utf-8") ? FieldCharset::Utf8 : FieldCharset::Gbk;
        rec.fields = decodeForm(rec.body, cs);
    } else {
        rec.fields = decodeForm(rec.rawQuery, FieldCharset::Utf8OrGbk);
    }

    // At most one scripted fault is used per request.
    std::optional<Fault> fault;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(rec);
        auto it = m_faults.find(rec.path);
        // Faults for a path form a queue and each request uses up the front one, so a test can
        // fail a first call and let its retry through.
        if (it != m_faults.end() && !it->empty()) {
            fault = it->front();
            it->pop_front();
        }
    }
    // serveFirst applies the request to the accounts first, so a send is charged or a password
    // changed, and then the fault decides the response; the reply text is discarded.
    if (fault && fault->serveFirst) {
        std::lock_guard lock(m_mutex);
        answer(rec.path, rec.fields);
    }
    if (fault) {
        // A delay cut short by stop() leaves the response untouched.
        if (fault->delayMs > 0 && !sleepUnlessStopped(fault->delayMs))
            return;
        // Fault kinds are tried in this order and the first one set decides, so drop wins over
        // endlessBytes, httpStatus and raw.
        if (fault->drop) {
            // Headers go out, then the connection closes before the promised body.
            res.set_content_provider(64, "text/plain", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        if (fault->endlessBytes > 0) {
            streamEndless(res, fault->endlessBytes);
            return;
        }
        if (fault->httpStatus != 0) {
            res.status = fault->httpStatus;
            res.set_content("error", "text/plain");
            return;
        }
        // raw sends the scripted text as it is, under the scripted content type.
        if (fault->raw) {
            res.set_content(fault->raw->toStdString(), fault->contentType.toStdString());
            return;
        }
    }
    // Phone-area and notice requests are answered here, so a status or cut fault scripted for them
    // has no effect.
    if (rec.path == QLatin1String(kPhoneArea)) {
        res.set_content(phoneArea(value(rec.fields, QStringLiteral("number"))).toStdString(),
                        "application/json; charset=utf-8");
        return;
    }
    if (noticeFile(rec.path, res))
        return;
    QString reply;
    // A scripted status replaces the whole reply with a single header line, and serve is not
    // called, so accounts change only if serveFirst ran.
    if (fault && fault->status) {
        reply = sysclock::now().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char(',') + *fault->status;
    } else {
        // answer reads and changes m_accounts, so it runs under m_mutex like the setters.
        std::lock_guard lock(m_mutex);
        reply = answer(rec.path, rec.fields);
        // A null reply means answer did not know the path.
        if (reply.isNull()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
    }
    // The cut applies to whichever reply was built, real or scripted, taken as UTF-8 bytes.
    if (fault && fault->cutAfterLines >= 0) {
        sendCut(req, res, reply.toUtf8(), *fault);
        return;
    }
    res.set_content(reply.toStdString(), "text/plain; charset=utf-8");
}

namespace {

// Returns the port in host order, or -1 for any non-IP socket, which can never equal a real port.
qint64 portOf(const sockaddr_storage &a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    return -1;
}

// The server's socket of the connection from remotePort: the one whose own port is the server's
// and whose peer's port is remotePort (the client's socket, in the same process in tests, has them
// the other way round). -1 when there is none.
int serverSocket(int serverPort, int remotePort)
{
    // Walks this process's own descriptors; non-numeric entries fail the toInt check and
    // descriptors that are not sockets fail getsockname.
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (const dirent *e = readdir(dir)) {
        bool ok = false;
        const int fd = QByteArray(e->d_name).toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage own{};
        sockaddr_storage peer{};
        socklen_t ownLen = sizeof own;
        socklen_t peerLen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownLen) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0 && portOf(own) == serverPort &&
            portOf(peer) == remotePort) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

void GatewaySimulator::sendCut(const httplib::Request &req, httplib::Response &res, const QByteArray &body,
                               const Fault &fault)
{
    // Counts cutAfterLines line breaks from the start. For "a\nb\nc\n" and 2, keep ends after the
    // second '\n' at 4, giving "a\nb\n"; with 3 it reaches 6, which the clamp below lowers to 5,
    // giving "a\nb\nc". Zero keeps nothing, and a count past the last break stops at the body's
    // end.
    qsizetype keep = 0;
    for (int i = 0; i < fault.cutAfterLines && keep < body.size(); ++i) {
        const qsizetype lf = body.indexOf('\n', keep);
        keep = lf < 0 ? body.size() : lf + 1;
    }
    // The whole body is declared, so even a cut after every line is short by its last break.
    const QByteArray kept = body.left(std::min(keep, body.size() - 1));
    // The port and the ending are captured by value because the provider runs after this call
    // returns.
    const int remotePort = req.remote_port;
    const Fault::CutEnd end = fault.cutEnd;
    // The declared length is the full body, so the client waits for bytes that never follow kept.
    res.set_content_provider(size_t(body.size()), "text/plain; charset=utf-8",
                             [this, kept, remotePort, end](size_t offset, size_t, httplib::DataSink &sink) {
                                 // Each call writes the rest of kept from the offset the server
                                 // asks for; once offset reaches kept's end, the chosen ending
                                 // runs.
                                 if (offset < size_t(kept.size()))
                                     return sink.write(kept.constData() + offset, size_t(kept.size()) - offset);
                                 if (end == Fault::CutEnd::Stall) {
                                     // Half a minute is far past any time-out a test sets; stop() ends it at once.
                                     sleepUnlessStopped(30000);
                                 } else if (end == Fault::CutEnd::Reset) {
                                     // m_port is the server's own port, so this finds the server's
                                     // end of the connection this request came on.
                                     const int fd = serverSocket(m_port, remotePort);
                                     if (fd >= 0) {
                                         // What was written reaches the client first: wait until it was acknowledged.
                                         for (int i = 0; i < 5000; ++i) {
                                             // Polls the socket's count of unsent bytes once a
                                             // millisecond for at most 5000 rounds, about five
                                             // seconds; an ioctl error, an empty queue or stop()
                                             // ends the wait.
                                             int unsent = 0;
                                             if (ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent == 0 ||
                                                 !sleepUnlessStopped(1))
                                                 break;
                                         }
                                         // Dissolving the connection sends a reset at once and leaves the descriptor to
                                         // the server, which closes it as usual (its own close would end the body in
                                         // order).
                                         sockaddr unspec{};
                                         unspec.sa_family = AF_UNSPEC;
                                         ::connect(fd, &unspec, sizeof unspec);
                                     }
                                 }
                                 // Returning false abandons the rest of the declared body,
                                 // whichever ending ran.
                                 return false;  // the server closes the connection
                             });
}

void GatewaySimulator::streamEndless(httplib::Response &res, qint64 maxBytes)
{
    // The stream starts like a real reply, with a timestamp and status-0 header line, followed by
    // copies of one data line until the chunk reaches at least 64 KiB.
    QByteArray chunk = sysclock::now().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ",0\n";
    while (chunk.size() < 64 * 1024)
        chunk += "P1,endless,100\n";
    // The provider's captures are const, so the running total sits behind a shared pointer that
    // can change between calls.
    auto sent = std::make_shared<qint64>(0);
    // The deadline is fixed here, 30 s after the response is set up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    res.set_chunked_content_provider("text/plain; charset=utf-8",
                                     [this, chunk, sent, maxBytes, deadline](size_t, httplib::DataSink &sink) {
                                         {
                                             std::lock_guard lock(m_stopMutex);
                                             // stop() ends the stream at once by abandoning it.
                                             if (m_stopping)
                                                 return false;
                                         }
                                         // The check comes before each write, so the total can
                                         // pass maxBytes by up to one chunk: with maxBytes 100000,
                                         // two chunks of at least 65536 bytes go out. Reaching the
                                         // limit or the deadline ends the stream properly with
                                         // done().
                                         if (*sent >= maxBytes || std::chrono::steady_clock::now() > deadline) {
                                             sink.done();
                                             return true;
                                         }
                                         *sent += chunk.size();
                                         return sink.write(chunk.constData(), size_t(chunk.size()));
                                     });
}

// ---------------------------------------------------------------- the gateway

QByteArray GatewaySimulator::phoneArea(const QString &number)
{
    static const struct {
        const char *prefix;
        const char *province;
        const char *city;
        const char *sp;
    } areas[] = {
        {"138", "广东", "广州", "中国移动"}, {"139", "北京", "北京", "中国移动"}, {"158", "浙江", "杭州", "中国移动"},
        {"186", "上海", "上海", "中国联通"}, {"189", "四川", "成都", "中国电信"},
    };
    // Matches the number on its first three characters against a fixed table; only 11-character
    // numbers match. "13800138000" gives code 0 with 广东, 广州 and 中国移动, while a 10-character number
    // or an unlisted prefix gives code 404 and a message.
    QJsonObject reply;
    for (const auto &a : areas) {
        if (number.size() == 11 && number.startsWith(QLatin1String(a.prefix))) {
            reply.insert(QStringLiteral("code"), 0);
            reply.insert(QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("province"), QString::fromUtf8(a.province)},
                                     {QStringLiteral("city"), QString::fromUtf8(a.city)},
                                     {QStringLiteral("sp"), QString::fromUtf8(a.sp)}});
            return QJsonDocument(reply).toJson(QJsonDocument::Compact);
        }
    }
    reply.insert(QStringLiteral("code"), 404);
    reply.insert(QStringLiteral("msg"), QStringLiteral("未找到该号码的归属地"));
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QString GatewaySimulator::answer(const QString &path, const Fields &fields)
{
    static const QStringList known = {kSendNormal, kSendVar,         kQueryBalance,  kChangePswd,      kQueryReport,
                                      kQueryReply, kAgentUserManage, kAgentRecharge, kQueryAgentReport};
    // Only the listed paths are answered; any other gives a null QString, which handle turns into
    // a 404.
    if (!known.contains(path))
        return QString();
    QStringList data;
    const QString status = serve(path, fields, data);
    // The first line is the current yyyyMMddHHmmss time, a comma and the status. Data lines follow
    // only for status "0", and every line, the last included, ends in CRLF, so a failed call is
    // one line.
    QStringList lines{sysclock::now().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char(',') + status};
    if (status == QLatin1String("0"))
        lines += data;
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Looks up the account named in the form and compares the password stored under pswdKey. *account
// is written only on success and points into m_accounts, so it is used only while m_mutex is held.
QString GatewaySimulator::authenticate(const Fields &fields, const QString &pswdKey, Account **account)
{
    auto it = m_accounts.find(value(fields, QStringLiteral("account")));
    if (it == m_accounts.end())
        return code(NoSuchAccount);
    if (it->second.password != value(fields, pswdKey))
        return code(WrongPassword);
    *account = &it->second;
    return QStringLiteral("0");
}

QString GatewaySimulator::serve(const QString &path, const Fields &f, QStringList &data)
{
    Account *acc = nullptr;
    // Every path answer accepts needs a valid account and pswd; a wrong login stops here, before
    // any other check.
    const QString auth = authenticate(f, QStringLiteral("pswd"), &acc);
    if (auth != QLatin1String("0"))
        return auth;
    const QString account = value(f, QStringLiteral("account"));

    if (path == QLatin1String(kQueryBalance)) {
        // Writes one line per product: id,balance,name.
        for (const Product &p : acc->products)
            data.append(QStringLiteral("%1,%2,%3").arg(p.id).arg(p.balance).arg(p.name));
        return QStringLiteral("0");
    }
    if (path == QLatin1String(kSendNormal))
        return sendNormal(*acc, f);
    if (path == QLatin1String(kSendVar))
        return sendVar(*acc, f);
    if (path == QLatin1String(kChangePswd)) {
        const QString npswd = value(f, QStringLiteral("newPswd"));
        if (npswd.isEmpty())
            return code(EmptyNewPassword);
        // The new password takes effect at once, so the next request must use it.
        acc->password = npswd;
        return QStringLiteral("0");
    }

    // Dates are parsed for every remaining path, but only the queries require them.
    const QDate from = parseDay(value(f, QStringLiteral("startDate")));
    const QDate to = parseDay(value(f, QStringLiteral("endDate")));
    const bool isQuery = path == QLatin1String(kQueryReport) || path == QLatin1String(kQueryReply) ||
                         path == QLatin1String(kQueryAgentReport);
    // Query ranges include both end days.
    if (isQuery && (!from.isValid() || !to.isValid()))
        return code(BadParameter);
    if (path == QLatin1String(kQueryReport)) {
        // Writes one line per day in range: day,total,sent,failed,unknown.
        for (auto it = acc->stats.cbegin(); it != acc->stats.cend(); ++it)
            if (it.key() >= from && it.key() <= to)
                data.append(QStringLiteral("%1,%2,%3,%4,%5")
                                .arg(it.key().toString(QStringLiteral("yyyyMMdd")))
                                .arg(it->total)
                                .arg(it->sent)
                                .arg(it->failed)
                                .arg(it->unknown));
        return QStringLiteral("0");
    }
    if (path == QLatin1String(kQueryReply)) {
        for (const Account::Reply &r : acc->replies)
            if (r.time.date() >= from && r.time.date() <= to)
                data.append(r.from + QLatin1Char(',') + r.to + QLatin1Char(',') +
                            r.time.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char(',') + r.note);
        return QStringLiteral("0");
    }

    // Paths past here are for agents only; a plain account gets NotAnAgent even with a valid
    // login.
    if (!acc->agent)
        return code(NotAnAgent);
    if (path == QLatin1String(kQueryAgentReport)) {
        // Lists the rows of every sub-account, with the sub's name after the day.
        for (const QString &sub : acc->subs) {
            const Account &s = m_accounts.at(sub);
            for (auto it = s.stats.cbegin(); it != s.stats.cend(); ++it)
                if (it.key() >= from && it.key() <= to)
                    data.append(QStringLiteral("%1,%2,%3,%4,%5,%6")
                                    .arg(it.key().toString(QStringLiteral("yyyyMMdd")), sub)
                                    .arg(it->total)
                                    .arg(it->sent)
                                    .arg(it->failed)
                                    .arg(it->unknown));
        }
        return QStringLiteral("0");
    }
    if (path == QLatin1String(kAgentUserManage))
        return agentUserManage(account, *acc, f, data);
    // The only listed path that reaches this point is kAgentRecharge.
    return agentRecharge(*acc, f, data);
}

qint64 GatewaySimulator::messageUnits(const QString &text)
{
    // Counts length in UTF-16 code units, so Chinese and Latin characters count alike. Up to 70 is
    // one unit; longer texts count 67 per unit, rounded up: 71 gives (71+66)/67 = 2, 134 gives 2
    // and 135 gives 3. An empty text costs 0.
    const qint64 len = text.size();
    if (len == 0)
        return 0;
    if (len <= 70)
        return 1;
    return (len + 66) / 67;
}

QString GatewaySimulator::takeUnits(Account &acc, const QString &productId, qint64 units)
{
    Product *product = nullptr;
    // An empty product id charges the first product; otherwise the last product with that id is
    // used, since the loop does not stop at a match.
    if (productId.isEmpty()) {
        if (!acc.products.isEmpty())
            product = &acc.products.first();
    } else {
        for (Product &p : acc.products)
            if (p.id == productId)
                product = &p;
    }
    if (!product)
        return code(NoSuchProduct);
    // Nothing is taken when the balance is short, so a refused send costs nothing; an exact
    // balance drops to 0.
    if (product->balance < units)
        return code(NotEnoughBalance);
    product->balance -= units;
    // The charge is added to today's stats as both total and sent, so a report query sees it.
    Stats &day = acc.stats[sysclock::today()];
    day.total += units;
    day.sent += units;
    return QStringLiteral("0");
}

namespace {

// Checks what both sends share; empty when fine.
QString checkSend(const QList<QPair<QString, QString>> &f)
{
    if (value(f, QStringLiteral("msg")).isEmpty())
        return code(GatewaySimulator::EmptyMessage);
    // sendTime is optional but, when present, must be exactly 14 digits; its value as a date is
    // not checked.
    const QString sendTime = value(f, QStringLiteral("sendTime"));
    static const QRegularExpression digits14(QStringLiteral("^\\d{14}$"));
    if (!sendTime.isEmpty() && !digits14.match(sendTime).hasMatch())
        return code(GatewaySimulator::BadSendTime);
    return QString();
}

}  // namespace

QString GatewaySimulator::sendNormal(Account &acc, const Fields &f)
{
    const QString check = checkSend(f);
    if (!check.isEmpty())
        return check;
    const QString mobiles = value(f, QStringLiteral("mobile"));
    if (mobiles.isEmpty())
        return code(BadParameter);
    // A trailing comma makes an empty entry, which fails isMobile. Every number is checked before
    // anything is charged.
    const QStringList numbers = mobiles.split(QLatin1Char(','));
    for (const QString &n : numbers)
        if (!isMobile(n))
            return code(BadMobile);
    // The cost is one message's units times the number count, so a 100-character text to 3 numbers
    // takes 2 × 3 = 6.
    return takeUnits(acc, value(f, QStringLiteral("product")),
                     messageUnits(value(f, QStringLiteral("msg"))) * numbers.size());
}

QString GatewaySimulator::sendVar(Account &acc, const Fields &f)
{
    const QString check = checkSend(f);
    if (!check.isEmpty())
        return check;
    // params holds ';'-separated entries of the form mobile,value1,value2, and each entry's
    // filled-in text is costed on its own.
    const QString params = value(f, QStringLiteral("params"));
    if (params.isEmpty())
        return code(BadParameter);
    const QString msg = value(f, QStringLiteral("msg"));
    qint64 units = 0;
    for (const QString &entry : params.split(QLatin1Char(';'))) {
        QStringList values = entry.split(QLatin1Char(','));
        if (!isMobile(values.takeFirst()))
            return code(BadParams);
        // Each "{$var}" takes the next value of the entry.
        QString text;
        qsizetype pos = 0;
        // Occurrences take the values in order. Missing values become empty, since values.value(i)
        // returns an empty string past the end, and extra values are ignored. msg "您好{$var}" with
        // "13800138000,张三" becomes "您好张三": 4 characters, 1 unit.
        for (int i = 0;; ++i) {
            const qsizetype at = msg.indexOf(kVar, pos);
            if (at < 0) {
                text += msg.mid(pos);
                break;
            }
            text += msg.mid(pos, at - pos) + values.value(i);
            pos = at + kVar.size();
        }
        units += messageUnits(text);
    }
    // All entries are checked before the single charge, so one bad entry means nothing is charged.
    return takeUnits(acc, value(f, QStringLiteral("product")), units);
}

QString GatewaySimulator::agentUserManage(const QString &agent, Account &acc, const Fields &f, QStringList &data)
{
    // Action "0" creates a sub-account, "1" deletes one of the agent's own, and "2" lists them;
    // any other action is BadParameter.
    const QString action = value(f, QStringLiteral("action"));
    const QString sub = value(f, QStringLiteral("subAccount"));
    if (action == QLatin1String("0")) {
        if (sub.isEmpty() || value(f, QStringLiteral("subPassword")).isEmpty())
            return code(BadParameter);
        // Any existing account name is refused, not only the agent's own subs.
        if (m_accounts.count(sub))
            return code(SubAccountExists);
        Account s;
        s.password = value(f, QStringLiteral("subPassword"));
        s.parent = agent;
        s.trueName = value(f, QStringLiteral("trueName"));
        s.contactMobile = value(f, QStringLiteral("contactMobile"));
        s.extno = value(f, QStringLiteral("extno"));
        s.signature = value(f, QStringLiteral("signature"));
        m_accounts[sub] = s;
        acc.subs.append(sub);
        return QStringLiteral("0");
    }
    if (action == QLatin1String("1")) {
        // Only the agent's own subs can be deleted.
        if (!acc.subs.contains(sub))
            return code(NoSuchSubAccount);
        // What the sub-account had left goes back to its agent.
        for (const Product &q : m_accounts.at(sub).products)
            for (Product &p : acc.products)
                if (p.id == q.id)
                    p.balance += q.balance;
        // Returned balances go only into products the agent also holds under the same id; any
        // other quota is lost along with the erased account.
        m_accounts.erase(sub);
        acc.subs.removeAll(sub);
        return QStringLiteral("0");
    }
    if (action == QLatin1String("2")) {
        for (const QString &s : acc.subs) {
            const Account &a = m_accounts.at(s);
            // Writes one line per sub: name,trueName,extno,signature.
            data.append(QStringList{s, a.trueName, a.extno, a.signature}.join(QLatin1Char(',')));
        }
        return QStringLiteral("0");
    }
    return code(BadParameter);
}

QString GatewaySimulator::agentRecharge(Account &acc, const Fields &f, QStringList &data)
{
    // Type "3" lists quotas, "1" moves sendNum units between agent and sub, and "2" takes a whole
    // quota back. Both moving types need the sub to be the agent's own and the product to be one
    // the agent holds.
    const QString type = value(f, QStringLiteral("type"));
    const QString sub = value(f, QStringLiteral("subAccount"));
    const QString productId = value(f, QStringLiteral("productId"));
    if (type == QLatin1String("3")) {
        for (const QString &s : acc.subs) {
            // A named subAccount narrows the list to that sub; an empty one lists them all.
            if (!sub.isEmpty() && s != sub)
                continue;
            for (const Product &p : m_accounts.at(s).products)
                data.append(QStringLiteral("%1,%2,%3,%4").arg(s, p.id).arg(p.balance).arg(p.name));
        }
        return QStringLiteral("0");
    }
    if (type != QLatin1String("1") && type != QLatin1String("2"))
        return code(BadParameter);
    if (!acc.subs.contains(sub))
        return code(NoSuchSubAccount);
    Product *own = nullptr;
    for (Product &p : acc.products)
        if (p.id == productId)
            own = &p;
    if (!own)
        return code(NoSuchProduct);
    QList<Product> &quotas = m_accounts.at(sub).products;
    // With the agent's 2001 at 49000 and a sub01 quota of 1000, sendNum 500 leaves 48500 and 1500,
    // sendNum -400 leaves 49400 and 600, and sendNum -2000 fails with NotEnoughBalance because the
    // quota holds only 1000.
    if (type == QLatin1String("1")) {
        bool ok = false;
        const qint64 n = value(f, QStringLiteral("sendNum")).toLongLong(&ok);
        if (!ok || n == 0)
            return code(BadParameter);
        Product *quota = nullptr;
        for (Product &q : quotas)
            if (q.id == productId)
                quota = &q;
        // A negative amount takes back from the quota what it still holds.
        if (n < 0 ? (!quota || quota->balance < -n) : own->balance < n)
            return code(NotEnoughBalance);
        own->balance -= n;
        // A sub without a quota for the product gets a new one under the agent's id and name; only
        // a positive n gets here, since a negative n needs an existing quota.
        if (quota)
            quota->balance += n;
        else
            quotas.append({own->id, own->name, n});
        return QStringLiteral("0");
    }
    // Type 2 moves the first quota with productId back in full; a sub that has none gets
    // NoSuchProduct.
    for (int i = 0; i < quotas.size(); ++i)
        if (quotas.at(i).id == productId) {
            own->balance += quotas.at(i).balance;
            quotas.removeAt(i);
            return QStringLiteral("0");
        }
    return code(NoSuchProduct);
}

// ---------------------------------------------------------------- state

void GatewaySimulator::addAccount(const QString &account, const QString &password, bool agent)
{
    std::lock_guard lock(m_mutex);
    // Creates the account, or updates the password and agent flag of an existing one while keeping
    // its products, subs and history.
    Account &a = m_accounts[account];
    a.password = password;
    a.agent = agent;
}

void GatewaySimulator::addProduct(const QString &account, const QString &id, const QString &name, qint64 balance)
{
    std::lock_guard lock(m_mutex);
    // Products are appended, so adding the same id twice makes two entries; takeUnits then charges
    // the later one, while balance() reads the earlier.
    m_accounts[account].products.append({id, name, balance});
}

void GatewaySimulator::addSubAccount(const QString &agent, const QString &subAccount, const QString &password,
                                     const QString &trueName, const QString &extno, const QString &signature)
{
    std::lock_guard lock(m_mutex);
    // Marks the agent as an agent even if it did not exist yet, then creates or overwrites the
    // sub's details; a new sub starts with no products.
    Account &a = m_accounts[agent];
    a.agent = true;
    a.subs.append(subAccount);
    Account &s = m_accounts[subAccount];
    s.password = password;
    s.parent = agent;
    s.trueName = trueName;
    s.extno = extno;
    s.signature = signature;
}

void GatewaySimulator::addReply(const QString &account, const QString &from, const QString &to, const QDateTime &time,
                                const QString &note)
{
    std::lock_guard lock(m_mutex);
    m_accounts[account].replies.append({from, to, time, note});
}

void GatewaySimulator::addStats(const QString &account, const QDate &day, const Stats &stats)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier figures for that day.
    m_accounts[account].stats[day] = stats;
}

QString GatewaySimulator::password(const QString &account) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(account);
    // Null for an unknown account.
    return it == m_accounts.end() ? QString() : it->second.password;
}

qint64 GatewaySimulator::balance(const QString &account, const QString &productId) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(account);
    if (it != m_accounts.end())
        for (const Product &p : it->second.products)
            if (p.id == productId)
                return p.balance;
    // -1 when the account or the product is unknown.
    return -1;
}

QStringList GatewaySimulator::subAccounts(const QString &agent) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(agent);
    return it == m_accounts.end() ? QStringList() : it->second.subs;
}

GatewaySimulator::Stats GatewaySimulator::stats(const QString &account, const QDate &day) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(account);
    // Gives empty stats for an unknown account or a day with no figures.
    return it == m_accounts.end() ? Stats() : it->second.stats.value(day);
}

void GatewaySimulator::seedDemo()
{
    // Each add call takes m_mutex itself, so the lock below is taken only after they are done.
    const QDate today = sysclock::today();
    addAccount(QStringLiteral("demo"), QStringLiteral("demo123"));
    // Enough for a new user to try a few sends and then a million-number send.
    addProduct(QStringLiteral("demo"), QStringLiteral("1001"), QStringLiteral("行业短信"), 2000000);
    addProduct(QStringLiteral("demo"), QStringLiteral("1002"), QStringLiteral("营销短信"), 5000);
    addStats(QStringLiteral("demo"), today.addDays(-1), {120, 115, 3, 2});
    addReply(QStringLiteral("demo"), QStringLiteral("10690001"), QStringLiteral("13800138000"),
             QDateTime(today.addDays(-1), QTime(9, 30)), QStringLiteral("收到，谢谢"));

    addAccount(QStringLiteral("agent"), QStringLiteral("agent123"), true);
    addProduct(QStringLiteral("agent"), QStringLiteral("2001"), QStringLiteral("代理行业短信"), 50000);
    addProduct(QStringLiteral("agent"), QStringLiteral("2002"), QStringLiteral("代理营销短信"), 20000);
    addSubAccount(QStringLiteral("agent"), QStringLiteral("sub01"), QStringLiteral("sub01pw"), QStringLiteral("张三"),
                  QStringLiteral("01"), QStringLiteral("【甲店】"));
    addSubAccount(QStringLiteral("agent"), QStringLiteral("sub02"), QStringLiteral("sub02pw"), QStringLiteral("李四"),
                  QStringLiteral("02"), QStringLiteral("【乙店】"));
    // Hands 1000 units of the agent's first product, 2001, to sub01 as a quota, leaving 49000 and
    // 1000 as a type 1 recharge would, and gives sub01 a day of stats for the agent report.
    std::lock_guard lock(m_mutex);
    m_accounts[QStringLiteral("agent")].products[0].balance -= 1000;
    m_accounts[QStringLiteral("sub01")].products.append({QStringLiteral("2001"), QStringLiteral("代理行业短信"), 1000});
    m_accounts[QStringLiteral("sub01")].stats[today.addDays(-1)] = {40, 38, 1, 1};
}

// ---------------------------------------------------------------- scripting and recording

void GatewaySimulator::script(const QString &path, const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    // Strips the leading slash to match the form handle records; faults pile up per path and are
    // used one per request, in the order scripted.
    QString p = path;
    if (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    m_faults[p].push_back(fault);
}

QList<GatewaySimulator::RecordedRequest> GatewaySimulator::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so later requests do not change it.
    return m_requests;
}

GatewaySimulator::RecordedRequest GatewaySimulator::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    // An empty record when nothing has been received.
    return m_requests.isEmpty() ? RecordedRequest() : m_requests.last();
}

int GatewaySimulator::requestCount(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    // Compares with the recorded path, which has no leading slash, so "/x" counts nothing.
    for (const RecordedRequest &r : m_requests)
        if (r.path == path)
            ++n;
    return n;
}

void GatewaySimulator::clearRequests()
{
    std::lock_guard lock(m_mutex);
    // Scripted faults and accounts stay as they are.
    m_requests.clear();
}
