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
    debugLine = [](const QString& line) { app().reportProblem(line); };
}

bool VersionCheck::isVersionWord(const QString& word) {
    static const QRegularExpression re(QStringLiteral("^[0-9][0-9A-Za-z.]*$"));
    return re.match(word).hasMatch();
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
    if (app().prefs.lastUpdateCheckVersion > version.toLongLong()) version = QString::number(app().prefs.lastUpdateCheckVersion);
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

    body_.clear();
    bodyFull_ = false;
    bounds_ = std::make_unique<ReplyBounds>(timeoutMs, deadlineMs);
    QNetworkReply* reply = bounds_->get(net_, QNetworkRequest(requestUrl_));
    reply->setReadBufferSize(kMaxBodyBytes);  // Qt holds no more than that unread
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
}

namespace {
int statusOf(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
bool success(int status) { return status >= 200 && status < 300; }
}  // namespace

void VersionCheck::onReadyRead(QNetworkReply* reply) {
    if (bodyFull_) return;
    const int status = statusOf(reply);
    if (status >= 300 && status < 400) return;  // a redirect: Qt follows it or fails
    if (!success(status)) {
        bounds_->stop(ReplyBounds::answered(status));
        return;
    }
    body_ += reply->read(kMaxBodyBytes - body_.size());
    if (body_.size() < kMaxBodyBytes) return;
    bodyFull_ = true;  // the first word is in hand: the rest is never fetched
    reply->abort();
}

void VersionCheck::onReply(QNetworkReply* reply) {
    reply->deleteLater();
    const QString why = bodyFull_ ? QString() : bounds_->failure(*reply);
    if (why.isEmpty()) {
        if (!bodyFull_) body_ += reply->read(kMaxBodyBytes - body_.size());
        // The answer is in hand: the connection is not kept open while the user
        // thinks about the question.
        net_.clearConnectionCache();
        Event_PageReceived(body_);
    } else if (debugLine) {
        debugLine(QStringLiteral("Version check failed: ") + why);
    }
    emit finished();
}

void VersionCheck::Event_PageReceived(const QByteArray& body) {
    // The first word ends at a blank or a line end.
    const QString page = QString::fromUtf8(body);
    static const QRegularExpression blank(QStringLiteral("[ \\t\\r\\n]"));
    const qsizetype end = page.indexOf(blank);
    QString word = end < 0 ? page : page.left(end);
    if (text::equalsCI(word, QStringLiteral("LATEST"))) return;
    // Anything else that is no version (an empty reply, a login page put in
    // the way by a hotel's network) is not offered.
    if (!isVersionWord(word)) return;
    if (word.size() > kMaxWordChars) word.truncate(kMaxWordChars);
    QString digits = word;
    digits.remove(QLatin1Char('.'));

    const QString message = QStringLiteral("A new version of this program, ") + word +
                            QStringLiteral(", is now available. Would you like your web browser to open the "
                                           "download page so you can get a copy?");
    enum { Yes, NotNow, Skip };
    const int choice = app().services.prompt().ask(
        message, {QStringLiteral("Yes"), QStringLiteral("Not Now"), QStringLiteral("Skip This Version")}, NotNow);
    if (choice == Yes) {
        const QUrl url(downloadUrl);
        // Only a web page is ever opened, whatever the build setting holds.
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            openUrl(url);
    } else if (choice == Skip) {
        // The file keeps it as an unsigned 32-bit number.
        app().prefs.lastUpdateCheckVersion = std::clamp<int64_t>(text::leadingInteger(digits), 0, UINT32_MAX);
    }
}
