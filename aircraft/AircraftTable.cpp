#include "aircraft/AircraftTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "aircraft/CsvRecords.h"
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

// The kept texts of every record, packed one after another into large blocks,
// and one small row per record saying where its texts lie. A record's texts
// never cross a block's end (a record is at most CsvRecords::kMaxRecordBytes,
// its key at most three times that).
struct AircraftTable::Data {
    static constexpr size_t kBlockBytes = size_t(4) << 20;
    // The texts of a row, in this order: key, tail, manufacturer, model,
    // sub-model, operator, engines.
    static constexpr int kTexts = 6;
    struct Row {
        uint64_t at;
        uint32_t keyLength;
        uint16_t length[kTexts];
    };

    std::vector<std::unique_ptr<char[]>> blocks;
    size_t used = kBlockBytes;  // bytes taken in the last block
    std::vector<Row> rows;

    const char* text(uint64_t at) const { return blocks[size_t(at / kBlockBytes)].get() + at % kBlockBytes; }
    std::string_view key(const Row& r) const { return {text(r.at), r.keyLength}; }

    char* take(size_t n, uint64_t& at) {
        if (used + n > kBlockBytes) {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
            used = 0;
        }
        at = uint64_t(blocks.size() - 1) * kBlockBytes + used;
        char* p = blocks.back().get() + used;
        used += n;
        return p;
    }
};

struct AircraftTable::Load {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    bool done = false;             // guarded by mutex
    std::unique_ptr<Data> result;  // guarded by mutex; null when cancelled
    DebugLine debugLine;           // owner's thread only
};

namespace {

const QString kDatabaseName = QStringLiteral("aircraftDatabase.csv");

// The key both the sort and the look-up compare, so that they always agree:
// the tail without dashes, dots and blanks, case-folded, as UTF-8 bytes,
// compared byte by byte.
void foldKey(std::string_view tail, std::string& key) {
    key.assign(tail);
    bool ascii = true;
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (!ascii) key = QString::fromUtf8(tail.data(), qsizetype(tail.size())).toCaseFolded().toStdString();
}

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// Columns of the file kept in a row (after the key): tail, manufacturer, model,
// sub-model, operator, engines.
constexpr int kColumns[AircraftTable::Data::kTexts] = {1, 3, 4, 5, 9, 21};
constexpr size_t kFieldsNeeded = 22;

std::unique_ptr<AircraftTable::Data> readTable(int fd, const std::atomic<bool>& cancel) {
    CsvRecords records([fd](char* buffer, size_t size) -> size_t {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 ? size_t(n) : 0;  // a read error ends the file
        }
    });
    records.skipLine();  // the heading

    auto data = std::make_unique<AircraftTable::Data>();
    std::vector<std::string_view> fields;
    std::string tail, bare, key;
    size_t count = 0;
    while (records.next(fields)) {
        if ((++count & 0xFFF) == 0 && cancel.load(std::memory_order_relaxed)) return nullptr;
        if (fields.size() < kFieldsNeeded) continue;
        // The tail loses every "-"; its key, like a look-up's, also every blank
        // and dot, so that "QA 011" is found as QA011.
        tail.clear();
        for (char c : fields[1])
            if (c != '-') tail.push_back(isLineBreak(c) ? ' ' : c);
        bare.clear();
        for (char c : tail)
            if (c != ' ' && c != '.') bare.push_back(c);
        foldKey(bare, key);
        std::string_view texts[AircraftTable::Data::kTexts];
        size_t total = key.size();
        for (int i = 0; i < AircraftTable::Data::kTexts; ++i) {
            texts[i] = i == 0 ? std::string_view(tail) : fields[size_t(kColumns[i])];
            total += texts[i].size();
        }
        AircraftTable::Data::Row row{};
        char* p = data->take(total, row.at);
        row.keyLength = uint32_t(key.size());
        std::memcpy(p, key.data(), key.size());
        p += key.size();
        for (int i = 0; i < AircraftTable::Data::kTexts; ++i) {
            row.length[i] = uint16_t(texts[i].size());  // a field is shorter than a record
            std::memcpy(p, texts[i].data(), texts[i].size());
            // A quoted field may hold line breaks; the texts end up in one-line
            // places (a message's heading line), so each becomes a blank.
            std::replace_if(p, p + texts[i].size(), isLineBreak, ' ');
            p += texts[i].size();
        }
        data->rows.push_back(row);
    }
    if (cancel.load(std::memory_order_relaxed)) return nullptr;
    const AircraftTable::Data& d = *data;
    std::stable_sort(data->rows.begin(), data->rows.end(),
                     [&d](const auto& x, const auto& y) { return d.key(x) < d.key(y); });
    data->rows.shrink_to_fit();
    return data;
}

AircraftTable::Record makeRecord(const AircraftTable::Data& d, const AircraftTable::Data::Row& r) {
    auto a = std::make_shared<AircraftClass>();
    QString* out[AircraftTable::Data::kTexts] = {&a->tail,     &a->manufacturer, &a->model,
                                                 &a->subModel, &a->operator_,    &a->engines};
    const char* p = d.text(r.at) + r.keyLength;
    for (int i = 0; i < AircraftTable::Data::kTexts; ++i) {
        *out[i] = QString::fromUtf8(p, r.length[i]);
        p += r.length[i];
    }
    return a;
}

}  // namespace

AircraftTable::AircraftTable() : receiver_(std::make_unique<QObject>()) {}

AircraftTable::AircraftTable(AircraftFolders folders)
    : folders_(std::move(folders)), receiver_(std::make_unique<QObject>()) {}

AircraftTable::~AircraftTable() {
    stopLoad();
    receiver_.reset();  // drops a hand-over still queued for it
}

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
    // Opened here, so that the answer is known at once; never waits on a
    // special file put in the file's place.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }

    stopLoad();
    data_.reset();  // look-ups find nothing until the new table is in place
    auto load = std::make_shared<Load>();
    load->debugLine = debugLine;
    load_ = load;
    QObject* receiver = receiver_.get();
    worker_ = std::thread([this, load, fd, receiver] {
        std::unique_ptr<Data> data = readTable(fd, load->cancel);
        ::close(fd);
        {
            std::lock_guard<std::mutex> g(load->mutex);
            load->result = std::move(data);
            load->done = true;
        }
        if (load->cancel.load()) return;
        // Runs on the owner's thread; dropped unrun if the table is gone by then.
        QMetaObject::invokeMethod(receiver, [this, load] { finishLoad(load); }, Qt::QueuedConnection);
    });
    return true;
}

void AircraftTable::finishLoad(const std::shared_ptr<Load>& load) {
    if (!load || load != load_) return;  // replaced, stopped or already in place
    {
        std::lock_guard<std::mutex> g(load->mutex);
        if (!load->done) return;
    }
    if (worker_.joinable()) worker_.join();
    std::unique_ptr<Data> data;
    {
        std::lock_guard<std::mutex> g(load->mutex);
        data = std::move(load->result);
    }
    data_ = data ? std::shared_ptr<const Data>(std::move(data)) : std::make_shared<const Data>();
    load_.reset();
    if (load->debugLine)
        load->debugLine(QString::number(size()) + QStringLiteral(" loaded from aircraftDatabase.csv database"));
}

void AircraftTable::waitForLoad() {
    const std::shared_ptr<Load> load = load_;
    if (!load) return;
    if (worker_.joinable()) worker_.join();
    finishLoad(load);
}

void AircraftTable::stopLoad() {
    if (load_) load_->cancel.store(true);
    if (worker_.joinable()) worker_.join();
    load_.reset();
}

size_t AircraftTable::size() const { return data_ ? data_->rows.size() : 0; }

AircraftTable::Record AircraftTable::recordAt(size_t i) const {
    if (i >= size()) return nullptr;
    return makeRecord(*data_, data_->rows[i]);
}

AircraftTable::Record AircraftTable::FindAircraftInDatabase(const QString& registration) const {
    if (size() == 0) return nullptr;
    const std::string key = lookupKey(registration).toCaseFolded().toStdString();
    const std::vector<Data::Row>& rows = data_->rows;
    qsizetype low = 0;
    qsizetype high = qsizetype(rows.size()) - 1;
    while (low <= high) {
        const qsizetype mid = low + (high - low) / 2;
        const std::string_view t = data_->key(rows[size_t(mid)]);
        if (t == key) return makeRecord(*data_, rows[size_t(mid)]);
        if (t < key)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}
