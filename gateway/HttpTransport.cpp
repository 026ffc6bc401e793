#include "gateway/HttpTransport.h"

#include "platform/Gbk.h"

#include <QStringDecoder>

#include <curl/curl.h>

#include <mutex>

namespace http {

namespace {

void initCurlOnce()
{
    // curl_global_init is not thread-safe; the first request may come from a worker thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<QByteArray *>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

}  // namespace

Response perform(const Request &request)
{
    Response response;
    try {
        initCurlOnce();
        CURL *curl = curl_easy_init();
        if (!curl) {
            response.curlCode = CURLE_FAILED_INIT;
            return response;
        }
        const QByteArray url = request.url.toUtf8();
        curl_slist *headers = nullptr;
        for (const QByteArray &h : request.headers)
            headers = curl_slist_append(headers, h.constData());
        // libcurl would otherwise wait for "100 Continue" before sending a larger body.
        headers = curl_slist_append(headers, "Expect:");

        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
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
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);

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

        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    } catch (...) {
        // Out of memory while collecting the body: a failed exchange like any other.
        response.curlCode = CURLE_OUT_OF_MEMORY;
        response.body.clear();
    }
    return response;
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
