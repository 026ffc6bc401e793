#include "gateway/HttpTransport.h"

#include "platform/Gbk.h"
#include "platform/SizeText.h"

#include <QStringDecoder>

#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <new>

namespace http {

static_assert(kReplyTooLarge == CURLE_FILESIZE_EXCEEDED);

namespace {

void initCurlOnce()
{
    // curl_global_init is not thread-safe; the first request may come from a worker thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body read so far and its cap.
struct BodySink {
    QByteArray &body;
    qint64 cap;
    bool overflow = false;
    bool outOfMemory = false;
};

size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<BodySink *>(user);
    const size_t n = size * count;
    if (qint64(n) > sink->cap - sink->body.size()) {
        sink->overflow = true;
        return 0;  // ends the transfer
    }
    // No exception may cross libcurl's C frames.
    try {
        sink->body.append(data, static_cast<qsizetype>(n));
    } catch (...) {
        sink->outOfMemory = true;
        return 0;
    }
    return n;
}

struct CurlCleanup {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistCleanup {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

void appendHeader(std::unique_ptr<curl_slist, SlistCleanup> &list, const char *header)
{
    curl_slist *longer = curl_slist_append(list.get(), header);
    if (!longer)
        throw std::bad_alloc();
    (void)list.release();
    list.reset(longer);
}

}  // namespace

Response perform(const Request &request)
{
    Response response;
    BodySink sink{response.body, request.maxBodyBytes};
    try {
        initCurlOnce();
        // Both are freed on every way out, an exception included.
        std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
        CURL *curl = handle.get();
        if (!curl) {
            response.curlCode = CURLE_FAILED_INIT;
            return response;
        }
        const QByteArray url = request.url.toUtf8();
        std::unique_ptr<curl_slist, SlistCleanup> headers;
        for (const QByteArray &h : request.headers)
            appendHeader(headers, h.constData());
        // libcurl would otherwise wait for "100 Continue" before sending a larger body.
        appendHeader(headers, "Expect:");

        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
        // A declared length past the cap is refused before its body is read.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
        if (!request.useProxyFromEnvironment)
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        else
            curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1");
        if (request.method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

        response.curlCode = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        long requestSize = 0;
        curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
        response.requestSent = requestSize > 0;
        char *contentType = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
            response.contentType = contentType;
        if (sink.outOfMemory)
            throw std::bad_alloc();
    } catch (...) {
        // Out of memory while collecting the body: a failed exchange like any other.
        response.curlCode = CURLE_OUT_OF_MEMORY;
        response.body.clear();
    }
    if (sink.overflow || response.curlCode == CURLE_FILESIZE_EXCEEDED) {
        // What arrived before the cap is not the reply: nothing of it is read.
        response.curlCode = kReplyTooLarge;
        response.body = QByteArray();
    } else if (response.curlCode != CURLE_OK) {
        // A reply cut short (a time-out or a reset in its body, fewer bytes than its declared length)
        // is no reply: what arrived of it would read as a shorter but complete answer.
        response.body = QByteArray();
    }
    return response;
}

QString replyTooLargeText(qint64 cap)
{
    return QStringLiteral("服务器应答超过%1，已中止接收").arg(sizeText(cap));
}

QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            charset = part.mid(8).trimmed();
            if (charset.size() >= 2 && (charset.startsWith('"') || charset.startsWith('\'')))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        const QByteArray lower = charset.toLower();
        // GB2312 labels commonly carry GBK text: read the family with the one GBK codec.
        if (lower == "gbk" || lower == "gb2312" || lower == "cp936")
            return gbk::decode(body);
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return gbk::decodeUtf8OrGbk(body);
}

}  // namespace http
