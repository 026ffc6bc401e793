#include "ui/shell/NoticePage.h"

#include "gateway/HttpTransport.h"
#include "ui/kit/UiServices.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace {

// What the page shows for a resource not (yet) there. Never nothing: given nothing, the document
// would look for the name as a file of this computer.
QVariant blank()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.fill(Qt::transparent);
        return i;
    }();
    return image;
}

bool isWeb(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The picture in bytes, or a null image when they hold none or one too large to draw.
QImage decodeImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > TNoticePage::MaxImagePixels)
        return {};
    return reader.read();
}

const char *const kTooLarge = "tooLarge";

}  // namespace

TNoticePage::TNoticePage(QTextBrowser *browser)
    : QObject(browser), m_browser(browser), m_network(new QNetworkAccessManager(this))
{
    // Straight to the server: a proxy the environment names is not used for the notice page.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // Links are opened here: the browser alone would take a relative link for a file of this
    // computer, since the page was not loaded from a source of its own.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &TNoticePage::openLink);
    m_browser->document()->setResourceProvider(
        [self = QPointer<TNoticePage>(this)](const QUrl &url) { return self ? self->resource(url) : blank(); });
}

TNoticePage::~TNoticePage()
{
    // Nothing still on its way may come back to a page that is gone.
    for (QNetworkReply *reply : std::as_const(m_replies)) {
        reply->disconnect(this);
        reply->abort();
    }
}

void TNoticePage::Load(const QString &address)
{
    for (QNetworkReply *reply : std::exchange(m_replies, {})) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_pageReply = nullptr;
    m_resources.clear();
    m_html.clear();
    m_pageUrl.clear();
    m_browser->clear();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || !isWeb(url))
        return;
    QNetworkReply *reply = get(url, PageCap);
    m_pageReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageArrived(reply); });
}

QNetworkReply *TNoticePage::get(const QUrl &url, qint64 cap)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    // One connection per request, as every exchange of the program: none is left open.
    request.setRawHeader("Connection", "close");
    QNetworkReply *reply = m_network->get(request);
    m_replies.insert(reply);
    // A body over the cap ends the transfer: declared so, or once that much has come.
    auto check = [reply, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((length.isValid() && length.toLongLong() > cap) || reply->bytesAvailable() > cap) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    connect(reply, &QNetworkReply::readyRead, reply, check);
    QTimer::singleShot(TimeoutMs, reply, [reply] { reply->abort(); });
    return reply;
}

void TNoticePage::pageArrived(QNetworkReply *reply)
{
    m_replies.remove(reply);
    reply->deleteLater();
    m_pageReply = nullptr;
    if (reply->property(kTooLarge).toBool()) {
        m_browser->setPlainText(http::replyTooLargeText(PageCap));
        return;
    }
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    m_pageUrl = reply->url();
    m_html = http::decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    showPage();
}

QVariant TNoticePage::resource(const QUrl &url)
{
    // Inline data is the document's own; nothing but the web is read.
    if (url.scheme() == QLatin1String("data"))
        return {};
    if (!isWeb(url))
        return blank();
    const auto known = m_resources.constFind(url);
    if (known != m_resources.cend())
        return *known;
    m_resources.insert(url, blank());
    if (m_resources.size() > MaxResources)
        return blank();
    QNetworkReply *reply = get(url, ResourceCap);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { resourceArrived(reply); });
    return blank();
}

void TNoticePage::resourceArrived(QNetworkReply *reply)
{
    m_replies.remove(reply);
    reply->deleteLater();
    if (reply->property(kTooLarge).toBool() || reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    const QUrl url = reply->request().url();
    const QByteArray bytes = reply->readAll();
    const QImage image = decodeImage(bytes);
    if (!image.isNull()) {
        // An image changes sizes only: laid out again, the page asks for it once more.
        m_resources.insert(url, image);
        QTextDocument *doc = m_browser->document();
        doc->markContentsDirty(0, doc->characterCount());
        return;
    }
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!type.startsWith(QLatin1String("text/"), Qt::CaseInsensitive))
        return;
    // A style sheet is read with the page: the page is read again.
    m_resources.insert(url, bytes);
    showPage();
}

void TNoticePage::showPage()
{
    QScrollBar *bar = m_browser->verticalScrollBar();
    const int at = bar->value();
    QTextDocument *doc = m_browser->document();
    doc->setBaseUrl(m_pageUrl);
    // The document reads a linked style sheet only when the link names its type, which pages
    // written today leave out.
    static const QRegularExpression untypedSheet(
        QStringLiteral(R"(<link\b(?=[^>]*\brel\s*=\s*["']?stylesheet\b)(?![^>]*\btype\s*=))"),
        QRegularExpression::CaseInsensitiveOption);
    m_browser->setHtml(QString(m_html).replace(untypedSheet, QStringLiteral(R"(<link type="text/css")")));

    // Every link is made whole against the page's address, as a browser reads it.
    struct Link {
        int from, to;
        QString href;
    };
    QList<Link> links;
    for (QTextBlock block = doc->begin(); block != doc->end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            const QString href = format.anchorHref();
            if (!format.isAnchor() || href.isEmpty() || href.startsWith(QLatin1Char('#')))
                continue;
            const QString whole = m_pageUrl.resolved(QUrl(href)).toString(QUrl::FullyEncoded);
            if (whole != href)
                links.append({f.position(), f.position() + f.length(), whole});
        }
    }
    for (const Link &link : std::as_const(links)) {
        QTextCursor cursor(doc);
        cursor.setPosition(link.from);
        cursor.setPosition(link.to, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchorHref(link.href);
        cursor.mergeCharFormat(format);
    }
    bar->setValue(at);
}

void TNoticePage::openLink(const QUrl &url)
{
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        m_browser->scrollToAnchor(url.fragment());
        return;
    }
    // A page from the web opens nothing of this computer.
    if (url.isLocalFile() || url.scheme() == QLatin1String("qrc"))
        return;
    ::ui::desktop().openUrl(url);
}
