// One HTTP exchange over libcurl: a new handle per request, no connection reuse, no resend.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace http {

// Every reply is read up to a cap, so a server that never stops answering cannot take the memory.
// The gateway's largest real replies (a year's report, a long sub-account list) stay well below it.
inline constexpr qint64 kGatewayReplyCap = 16 * 1024 * 1024;
// The curlCode of a reply cut at its cap (libcurl's CURLE_FILESIZE_EXCEEDED).
inline constexpr int kReplyTooLarge = 63;

struct Request {
    QByteArray method = "GET";  // "GET" or "POST"
    QString url;
    QByteArray body;            // POST only
    QList<QByteArray> headers;  // "Name: value"; "Name:" removes a default header
    int connectTimeoutMs = 10000;
    int timeoutMs = 60000;
    bool useProxyFromEnvironment = false;
    qint64 maxBodyBytes = kGatewayReplyCap;  // a longer body ends the transfer with kReplyTooLarge
};

struct Response {
    int curlCode = 0;  // 0 when the exchange completed, else libcurl's error code or kReplyTooLarge
    int status = 0;    // the HTTP status, 0 when none was received
    QByteArray contentType;
    QByteArray body;  // empty unless the exchange completed (curlCode 0)
    // The request left in full: a failure after this point may have been acted on by the server.
    bool requestSent = false;
    bool ok() const { return curlCode == 0 && status == 200; }
};

// Never throws: every failure is reported in the response.
Response perform(const Request &request);

// The user's text for an exchange ended by kReplyTooLarge under the cap given.
QString replyTooLargeText(qint64 cap);

// The body as text by the charset the Content-Type declares; without one, valid UTF-8 is
// UTF-8 and anything else GBK.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

}  // namespace http
