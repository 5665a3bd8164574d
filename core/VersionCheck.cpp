#include "core/VersionCheck.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrlQuery>
#include <algorithm>
#include <cstdint>

#include "core/App.h"
#include "core/Prompt.h"
#include "core/TextUtil.h"

VersionCheck::VersionCheck(QObject* parent) : QObject(parent) {
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QString VersionCheck::osVersionFrom(const QString& kernelVersion) {
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const auto m = re.match(kernelVersion);
    if (!m.hasMatch()) return QStringLiteral("0000");
    auto two = [](const QString& digits) { return digits.rightJustified(2, QLatin1Char('0')); };
    return two(m.captured(1)) + two(m.captured(2));
}

void VersionCheck::CheckForLatestVersion(int64_t n, const QString& downloadPage, const QUrl& endpoint) {
    OS = QStringLiteral("L");
    osVersion = osVersionFrom(QSysInfo::kernelVersion());
    downloadUrl = downloadPage;
    version = QString::number(kMajor) + QString::number(kMinor) + QString::number(kPatch);
    if (app().lastUpdateCheckVersion > version.toLongLong()) version = QString::number(app().lastUpdateCheckVersion);
    programNumber = QString::number(n).rightJustified(4, QLatin1Char('0'));
    programNumber.truncate(4);
    version.truncate(3);
    OS.truncate(1);
    osVersion.truncate(4);

    requestUrl_ = endpoint;
    QUrlQuery query(requestUrl_);
    query.removeAllQueryItems(QStringLiteral("p"));
    query.addQueryItem(QStringLiteral("p"), queryValue());
    requestUrl_.setQuery(query);

    QNetworkRequest request(requestUrl_);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = net_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
}

void VersionCheck::onReply(QNetworkReply* reply) {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        Event_PageReceived(reply->read(kMaxBodyBytes));
    emit finished();
}

void VersionCheck::Event_PageReceived(const QByteArray& body) {
    QString page = QString::fromUtf8(body);
    const qsizetype space = page.indexOf(QLatin1Char(' '));
    QString word = space < 0 ? page : page.left(space);
    if (text::equalsCI(word, QStringLiteral("LATEST"))) return;
    if (word.size() > kMaxWordChars) word.truncate(kMaxWordChars);
    QString digits = word;
    digits.remove(QLatin1Char('.'));

    const QString message = QStringLiteral("A new version of this program, ") + word +
                            QStringLiteral(", is now available. Would you like your web browser to open the "
                                           "download page so you can get a copy?");
    enum { Yes, NotNow, Skip };
    const int choice = app().prompt().ask(
        message, {QStringLiteral("Yes"), QStringLiteral("Not Now"), QStringLiteral("Skip This Version")}, NotNow);
    if (choice == Yes) {
        const QUrl url(downloadUrl);
        // Only a web page is ever opened, whatever the build setting holds.
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            openUrl(url);
    } else if (choice == Skip) {
        // The file keeps it as an unsigned 32-bit number.
        app().lastUpdateCheckVersion = std::clamp<int64_t>(text::leadingInteger(digits), 0, UINT32_MAX);
    }
}
