#include "aircraft/AircraftTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "aircraft/TextLines.h"
#include "core/AppPaths.h"

AircraftFolders AircraftFolders::standard() {
    AircraftFolders f;
    if (QCoreApplication::instance()) f.applicationFolder = QCoreApplication::applicationDirPath();
    f.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    f.vendorFolder = apppaths::vendorFolder();
    if (!f.applicationFolder.isEmpty())
        f.resourcesFolder = QDir::cleanPath(f.applicationFolder + QStringLiteral("/../share/vornak-acars"));
    return f;
}

namespace {

const QString kDatabaseName = QStringLiteral("aircraftDatabase.csv");

// The key both the sort and the look-up compare, so that they always agree.
QString orderKey(const QString& tail) { return tail.toCaseFolded(); }

// Length in bytes of the UTF-8 character that starts with byte c.
int utf8Length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Splits a line into its first 22 fields; false when it has fewer.
bool splitLine(const QByteArray& line, QString (&field)[22]) {
    if (line.isEmpty()) return false;
    const char* data = line.constData();
    const qsizetype size = line.size();
    qsizetype start = std::min<qsizetype>(utf8Length(static_cast<unsigned char>(data[0])), size);
    static const QByteArray kSeparator("\",\"");
    qsizetype bounds[23][2];
    int count = 0;
    while (count < 22) {
        const qsizetype sep = line.indexOf(kSeparator, start);
        if (sep < 0) {
            bounds[count][0] = start;
            bounds[count][1] = size;
            ++count;
            break;
        }
        bounds[count][0] = start;
        bounds[count][1] = sep;
        ++count;
        start = sep + kSeparator.size();
    }
    if (count < 22) return false;
    for (int i = 0; i < 22; ++i)
        field[i] = QString::fromUtf8(data + bounds[i][0], bounds[i][1] - bounds[i][0]);
    return true;
}

}  // namespace

QString AircraftTable::lookupKey(const QString& registration) {
    QString key;
    key.reserve(registration.size());
    for (QChar c : registration)
        if (c != u'-' && c != u' ' && c != u'.') key.append(c);
    return key;
}

QString AircraftTable::locateDatabaseFile() const {
    const QString places[] = {folders_.applicationFolder, folders_.documentsFolder, folders_.vendorFolder};
    for (const QString& folder : places) {
        if (folder.isEmpty()) continue;
        const QString path = QDir(folder).filePath(kDatabaseName);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

bool AircraftTable::ReadFileAircraftDatabase(const DebugLine& debugLine) {
    const QString path = locateDatabaseFile();
    if (path.isEmpty()) return false;
    return loadFile(path, debugLine);
}

bool AircraftTable::loadFile(const QString& path, const DebugLine& debugLine) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;

    std::vector<std::pair<QString, Record>> rows;
    TextLines lines(file);
    QByteArray line;
    if (lines.next(line)) {  // the heading
        QString f[22];
        while (lines.next(line)) {
            if (!splitLine(line, f)) continue;
            auto a = std::make_shared<AircraftClass>();
            a->icao24 = f[0];
            a->tail = f[1].remove(u'-');
            a->manufacturerICAO = f[2];
            a->manufacturer = f[3];
            a->model = f[4];
            a->subModel = f[5];
            a->serialNumber = f[6];
            a->icaoAircraftType = f[7];
            a->operator_ = f[9];
            a->operatorCallsign = f[10];
            a->operatorICAO = f[11];
            a->operatorIATA = f[12];
            a->owner = f[13];
            a->registered = f[15];
            a->registeredUntil = f[16];
            a->built = f[18];
            a->engines = f[21];
            QString key = orderKey(a->tail);
            rows.emplace_back(std::move(key), std::move(a));
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });

    aircrafts_.clear();
    keys_.clear();
    aircrafts_.reserve(rows.size());
    keys_.reserve(rows.size());
    for (auto& r : rows) {
        keys_.push_back(std::move(r.first));
        aircrafts_.push_back(std::move(r.second));
    }
    if (debugLine)
        debugLine(QString::number(aircrafts_.size()) + QStringLiteral(" loaded from aircraftDatabase.csv database"));
    return true;
}

AircraftTable::Record AircraftTable::FindAircraftInDatabase(const QString& registration) const {
    if (keys_.empty()) return nullptr;
    const QString key = orderKey(lookupKey(registration));
    qsizetype low = 0;
    qsizetype high = qsizetype(keys_.size()) - 1;
    while (low <= high) {
        const qsizetype mid = low + (high - low) / 2;
        const QString& t = keys_[size_t(mid)];
        if (t == key) return aircrafts_[size_t(mid)];
        if (t < key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}
