#include "aircraft/AircraftDownload.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>

#include "aircraft/AircraftTable.h"
#include "aircraft/PlaneList.h"
#include "core/App.h"

namespace {
const QString kFinalName = QStringLiteral("aircraftDatabase.csv");
const QString kTempName = QStringLiteral("aircraftDatabase_temp.csv");
}  // namespace

AircraftDownload::AircraftDownload(AircraftTable& table, PlaneList& planes, QObject* parent)
    : QObject(parent), table_(table), planes_(planes), network_(std::make_unique<QNetworkAccessManager>()),
      url_(defaultUrl()) {}

AircraftDownload::~AircraftDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        delete reply_.data();
    }
    if (temp_.isOpen()) {
        temp_.close();
        temp_.remove();
    }
}

QUrl AircraftDownload::defaultUrl() { return QUrl(QStringLiteral(VK_AIRCRAFT_DB_URL)); }

void AircraftDownload::say(const QString& line) const {
    if (debugLine_) debugLine_(line);
}

bool AircraftDownload::isDatasetHeading(const QByteArray& firstLine) {
    QByteArray line = firstLine;
    if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    const QList<QByteArray> names = line.trimmed().split(',');
    if (names.size() < 22) return false;
    auto name = [&](int i) {
        QByteArray n = names[i].trimmed();
        if (n.size() >= 2 && n.startsWith('"') && n.endsWith('"')) n = n.mid(1, n.size() - 2);
        return n.toLower();
    };
    return name(0) == "icao24" && name(1) == "registration";
}

bool AircraftDownload::DownloadAircraftCsvFile() {
    if (reply_) return false;  // one transfer at a time
    failure_.clear();
    const QString folder = table_.folders().vendorFolder;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        say(QStringLiteral("Aircraft database download not started: no folder to save it in ") + folder);
        return false;
    }
    temp_.setFileName(QDir(folder).filePath(kTempName));
    if (!temp_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        say(QStringLiteral("Aircraft database download not started: cannot write ") +
            QDir::toNativeSeparators(temp_.fileName()) + QStringLiteral(" (") + temp_.errorString() +
            QStringLiteral(")"));
        return false;
    }
    QNetworkRequest request(url_);
    request.setTransferTimeout(timeoutMs_);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &AircraftDownload::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &AircraftDownload::onFinished);
    return true;
}

void AircraftDownload::onReadyRead() {
    if (reply_ && !drain(reply_)) reply_->abort();  // the reply's end reports the failure
}

bool AircraftDownload::drain(QNetworkReply* reply) {
    if (!temp_.isOpen()) return false;
    const QByteArray chunk = reply->readAll();
    if (temp_.size() + chunk.size() > maxBytes_) {
        failure_ = QStringLiteral("the file is larger than ") + QString::number(maxBytes_) + QStringLiteral(" bytes");
    } else if (temp_.write(chunk) != chunk.size()) {
        failure_ = QStringLiteral("cannot write ") + QDir::toNativeSeparators(temp_.fileName()) +
                   QStringLiteral(" (") + temp_.errorString() + QStringLiteral(")");
    } else {
        return true;
    }
    temp_.close();
    return false;
}

void AircraftDownload::fail(QString why) {
    failure_.clear();
    if (temp_.isOpen()) temp_.close();
    temp_.remove();
    say(QStringLiteral("Aircraft database download failed: ") + why +
        QStringLiteral("; the previous aircraft database is kept"));
    emit finished(false);
}

void AircraftDownload::onFinished() {
    QNetworkReply* reply = reply_.data();
    if (!reply) return;
    reply_.clear();
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    {
        QString headers = QString::number(status) + QStringLiteral(" Headers Received ");
        for (const auto& pair : reply->rawHeaderPairs())
            headers += QString::fromLatin1(pair.first) + QStringLiteral(": ") + QString::fromLatin1(pair.second);
        app().WriteDebugMessage(headers);
    }

    if (!failure_.isEmpty()) {
        fail(failure_);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (status != 0 && (status < 200 || status > 299))
            fail(QStringLiteral("the server answered ") + QString::number(status));
        else if (reply->error() == QNetworkReply::OperationCanceledError)
            fail(QStringLiteral("no answer in time"));
        else
            fail(reply->errorString());
        return;
    }
    if (!drain(reply)) {
        fail(failure_.isEmpty() ? QStringLiteral("the file could not be written") : failure_);
        return;
    }
    if (status < 200 || status > 299) {
        fail(QStringLiteral("the server answered ") + QString::number(status));
        return;
    }
    if (!temp_.flush()) {
        fail(QStringLiteral("the file could not be written"));
        return;
    }
    temp_.close();
    app().WriteDebugMessage(QStringLiteral("File received  ") + QDir::toNativeSeparators(temp_.fileName()));

    {
        QFile check(temp_.fileName());
        QByteArray first;
        if (check.open(QIODevice::ReadOnly)) first = check.readLine(64 * 1024);
        while (first.endsWith('\n') || first.endsWith('\r')) first.chop(1);
        if (!isDatasetHeading(first)) {
            fail(QStringLiteral("the reply is not the aircraft database"));
            return;
        }
    }

    // One rename puts the new file in place of the old: a reader sees either.
    const QString finalPath = QDir(table_.folders().vendorFolder).filePath(kFinalName);
    if (std::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        fail(QStringLiteral("cannot replace ") + QDir::toNativeSeparators(finalPath));
        return;
    }
    app().WriteDebugMessage(QStringLiteral(" New name  ") + QDir::toNativeSeparators(finalPath));
    planes_.ReadPlanes(table_, debugLine_);
    emit finished(true);
}
