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

// The byte ranges of a line's first 22 fields; false when it has fewer.
struct FieldBounds {
    const char* data = nullptr;
    qsizetype begin[22] = {};
    qsizetype end[22] = {};
    QString text(int i) const { return QString::fromUtf8(data + begin[i], end[i] - begin[i]); }
};

bool splitLine(const QByteArray& line, FieldBounds& f) {
    if (line.isEmpty()) return false;
    f.data = line.constData();
    const qsizetype size = line.size();
    qsizetype start = std::min<qsizetype>(utf8Length(static_cast<unsigned char>(f.data[0])), size);
    static const QByteArray kSeparator("\",\"");
    for (int count = 0; count < 22; ++count) {
        const qsizetype sep = line.indexOf(kSeparator, start);
        f.begin[count] = start;
        if (sep < 0) {
            f.end[count] = size;
            return count == 21;
        }
        f.end[count] = sep;
        start = sep + kSeparator.size();
    }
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
    rows.reserve(size_t(std::min<qint64>(file.size() / 100, 10000000)));
    TextLines lines(file);
    QByteArray line;
    if (lines.next(line)) {  // the heading
        FieldBounds f;
        while (lines.next(line)) {
            if (!splitLine(line, f)) continue;
            auto a = std::make_shared<AircraftClass>();
            a->icao24 = f.text(0);
            a->tail = f.text(1).remove(u'-');
            a->manufacturerICAO = f.text(2);
            a->manufacturer = f.text(3);
            a->model = f.text(4);
            a->subModel = f.text(5);
            a->serialNumber = f.text(6);
            a->icaoAircraftType = f.text(7);
            a->operator_ = f.text(9);
            a->operatorCallsign = f.text(10);
            a->operatorICAO = f.text(11);
            a->operatorIATA = f.text(12);
            a->owner = f.text(13);
            a->registered = f.text(15);
            a->registeredUntil = f.text(16);
            a->built = f.text(18);
            a->engines = f.text(21);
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
