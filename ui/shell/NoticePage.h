// The main window's notice page: an HTML page fetched from the notice address into a text browser,
// with the images and style sheets it names fetched after it, relative to its address. Links open
// in the system's browser.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

class TNoticePage : public QObject {
    Q_OBJECT
public:
    // The page is a short HTML page; a longer answer is not shown.
    static constexpr qint64 PageCap = 1024 * 1024;
    // Each image or style sheet, and how many of them one page may have fetched.
    static constexpr qint64 ResourceCap = 2 * 1024 * 1024;
    static constexpr int MaxResources = 32;
    // An image larger than this many pixels is not drawn.
    static constexpr qint64 MaxImagePixels = 4096 * 4096;
    static constexpr int TimeoutMs = 60000;

    explicit TNoticePage(QTextBrowser *browser);
    ~TNoticePage() override;

    // Empties the browser and loads the page at address; an address that is empty or not http(s)
    // leaves it empty. A later load replaces one still on its way.
    void Load(const QString &address);

    // How many images and style sheets are still on their way.
    int pendingResources() const { return m_replies.size() - (m_pageReply ? 1 : 0); }

private:
    QNetworkReply *get(const QUrl &url, qint64 cap);
    void pageArrived(QNetworkReply *reply);
    void resourceArrived(QNetworkReply *reply);
    // What the document asks for an image or a style sheet it names (resolved against the page).
    QVariant resource(const QUrl &url);
    void showPage();
    void openLink(const QUrl &url);

    QTextBrowser *m_browser;
    QNetworkAccessManager *m_network;
    QUrl m_pageUrl;
    QString m_html;
    QNetworkReply *m_pageReply = nullptr;  // the page itself while on its way
    QSet<QNetworkReply *> m_replies;       // every request on its way, the page's among them
    QHash<QUrl, QVariant> m_resources;     // fetched, or on their way (then a blank image)
};
