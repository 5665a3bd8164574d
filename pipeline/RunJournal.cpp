#include "pipeline/RunJournal.h"

#include <QDir>
#include <QFile>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/RegularFile.h"
#include "pipeline/WorkerThread.h"

namespace {

const QByteArray kHeading = QByteArrayLiteral("VKQ Pexarin ACARS under way 1");
// A damaged line is quoted up to this many bytes.
constexpr qsizetype kQuoteBytes = 200;

// A line feed and the escape itself are escaped: any name, any line fits on one line.
QByteArray escaped(const QByteArray& raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (const char c : raw) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

bool unescape(QByteArrayView text, QByteArray& out) {
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == '\\')
            out += '\\';
        else if (text[i] == 'n')
            out += '\n';
        else
            return false;
    }
    return true;
}

QByteArray checksum(QByteArrayView payload) {
    return QByteArray::number(qChecksum(payload), 16).rightJustified(4, '0');
}

// One record: its payload, a blank, the payload's checksum, a line feed.
QByteArray record(const QByteArray& payload) { return payload + ' ' + checksum(payload) + '\n'; }

bool isState(char c) {
    using S = RunJournal::State;
    return c == char(S::Arrived) || c == char(S::Queued) || c == char(S::Deleting) || c == char(S::Ended);
}

QByteArray addRecord(const RunJournal::Entry& e) {
    return record("+ " + QByteArray::number(qulonglong(e.id)) + ' ' + char(e.state) + ' ' +
                  QByteArray::number(qulonglong(e.inode)) + ' ' + escaped(QFile::encodeName(e.path)));
}

// Each line escaped, so that the line feeds between them are the only ones; then all of it.
QByteArray linesRecord(uint64_t id, const QStringList& lines) {
    QByteArrayList each;
    for (const QString& line : lines) each << escaped(line.toUtf8());
    return record("L " + QByteArray::number(qulonglong(id)) + ' ' + escaped(each.join('\n')));
}

QString damagedLine(const QString& list, const QByteArray& text) {
    const QByteArray quoted = text.left(kQuoteBytes);
    return QStringLiteral("A damaged line of ") + QDir::toNativeSeparators(list) +
           QStringLiteral(" is left out: ") + QString::fromUtf8(quoted) +
           (text.size() > kQuoteBytes ? QStringLiteral("...") : QString());
}

// The lines of a file, the last one cut off (no line feed) included; false
// when there is none. One that is there and cannot be read is said in `said`.
bool readLines(const QString& path, QList<QByteArray>& lines, bool& cutOff, QStringList& said) {
    int error = 0;
    const std::unique_ptr<QFile> file = regularfile::openForReading(path, &error);
    if (!file) {
        if (error != ENOENT)
            said << QDir::toNativeSeparators(path) + QStringLiteral(" cannot be read (") +
                        regularfile::reasonAndNumber(error) +
                        QStringLiteral("): what the program last left in it is not named.");
        return false;
    }
    const QByteArray all = file->read(64 * 1024 * 1024);
    lines = all.split('\n');
    cutOff = !lines.isEmpty() && !lines.last().isEmpty();
    if (!cutOff) lines.removeLast();
    return true;
}

// The "<inode> <path>" lines earlier versions kept, each as an entry in `state`.
std::vector<RunJournal::Entry> readOlderList(const QString& path, RunJournal::State state, QStringList& damaged) {
    std::vector<RunJournal::Entry> out;
    QList<QByteArray> lines;
    bool cutOff = false;
    if (!readLines(path, lines, cutOff, damaged)) return out;
    for (const QByteArray& line : lines) {
        const qsizetype blank = line.indexOf(' ');
        bool ok = blank > 0;
        const unsigned long long inode = ok ? line.left(blank).toULongLong(&ok) : 0;
        if (!ok || blank + 1 == line.size()) {
            damaged << damagedLine(path, line);
            continue;
        }
        RunJournal::Entry e;
        e.state = state;
        e.inode = inode;
        e.path = QFile::decodeName(line.mid(blank + 1));
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- reading

std::vector<RunJournal::Entry> RunJournal::read(const QString& path, QStringList* damaged) {
    std::map<uint64_t, Entry> entries;
    QList<QByteArray> lines;
    bool cutOff = false;
    QStringList bad;
    if (readLines(path, lines, cutOff, bad) && !lines.isEmpty()) {
        if (lines.first() != kHeading) bad << damagedLine(path, lines.first());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype blank = line.lastIndexOf(' ');
            const QByteArray payload = blank > 0 ? line.left(blank) : QByteArray();
            // fields: op, id, then the rest
            const QList<QByteArray> f = payload.split(' ');
            bool ok = blank > 0 && checksum(payload) == line.mid(blank + 1) && f.size() >= 2 && f[0].size() == 1;
            const uint64_t id = ok ? f[1].toULongLong(&ok) : 0;
            const char op = ok ? f[0][0] : 0;
            if (ok && op == '+' && f.size() >= 5 && f[2].size() == 1 && isState(f[2][0])) {
                Entry e;
                e.id = id;
                e.state = State(f[2][0]);
                e.inode = f[3].toULongLong(&ok);
                // the path: all after the fourth blank (it may hold blanks itself)
                qsizetype at = 0;
                for (int k = 0; k < 4; ++k) at = payload.indexOf(' ', at) + 1;
                QByteArray raw;
                ok = ok && unescape(payload.mid(at), raw) && !raw.isEmpty();
                e.path = QFile::decodeName(raw);
                if (ok) entries[id] = std::move(e);
            } else if (ok && op == '=' && f.size() == 3 && f[2].size() == 1 && isState(f[2][0])) {
                if (auto it = entries.find(id); it != entries.end()) it->second.state = State(f[2][0]);
            } else if (ok && op == 'L' && f.size() >= 3) {
                QByteArray all, one;
                QStringList said;
                ok = unescape(payload.mid(f[0].size() + f[1].size() + 2), all);
                for (const QByteArray& each : all.split('\n')) {
                    ok = ok && unescape(each, one);
                    said << QString::fromUtf8(one);
                }
                if (auto it = entries.find(id); ok && it != entries.end()) {
                    it->second.state = State::Ended;
                    it->second.lines = said;
                }
            } else if (ok && op == '-' && f.size() == 2) {
                entries.erase(id);
            } else {
                ok = false;
            }
            if (!ok) bad << damagedLine(path, line);
        }
    }
    if (damaged) *damaged << bad;
    std::vector<Entry> out;
    for (auto& [id, e] : entries) out.push_back(std::move(e));
    return out;
}

// ---------------------------------------------------------------- the state and its thread

struct RunJournal::Core {
    mutable std::mutex m;
    std::condition_variable wake;  // a change came, or the stop
    std::condition_variable done;  // a write ended, or the thread
    QString path;                  // empty: kept nowhere
    std::vector<OlderList> olderLists;
    Teller tell;
    std::map<uint64_t, Entry> entries;
    std::map<uint64_t, int64_t> entryBytes;  // what each entry takes in a file written whole
    int64_t liveBytes = 0;                   // the sum of those
    uint64_t nextId = 1;
    QByteArray records;  // changes not yet added to the file
    uint64_t made = 0;     // changes made
    uint64_t written = 0;  // of which on the disk
    bool rewrite = true;   // the file is to be written whole next
    int64_t fileBytes = 0;
    int failing = 0;  // the errno of the last write, while it failed
    Clock::time_point retryAt;
    std::chrono::milliseconds retryEvery = kRetryEvery;
    bool stopping = false;
    bool finished = false;
    bool started = false;  // what an earlier run left was told of
    int telling = 0;       // news being told

    // Under the lock: one change made.
    void changed(const QByteArray& rec) {
        if (path.isEmpty()) return;
        records += rec;
        ++made;
        wake.notify_one();
    }
    void setBytes(uint64_t id) {
        const auto e = entries.find(id);
        int64_t bytes = addRecord(e->second).size();
        if (e->second.state == State::Ended) bytes += linesRecord(id, e->second.lines).size();
        liveBytes += bytes - std::exchange(entryBytes[id], bytes);
    }

    QByteArray whole() const {
        QByteArray out = kHeading + '\n';
        for (const auto& [id, e] : entries) {
            out += addRecord(e);
            if (e.state == State::Ended) out += linesRecord(id, e.lines);
        }
        return out;
    }

    static void run(const std::shared_ptr<Core>& core);
};

void RunJournal::Core::run(const std::shared_ptr<Core>& core) {
    Core& c = *core;
    // What an earlier run left: carried over under new numbers, written whole
    // first, and told of once that was tried.
    News start;
    std::vector<Entry> left = read(c.path, &start.lines);
    for (const OlderList& older : c.olderLists)
        for (Entry& e : readOlderList(older.path, older.state, start.lines)) left.push_back(std::move(e));
    regularfile::removeLeftoversOfReplace(c.path);
    std::unique_lock<std::mutex> lock(c.m);
    for (Entry& e : left) {
        e.id = c.nextId++;
        c.entries[e.id] = e;
        c.setBytes(e.id);
    }
    start.left = std::move(left);
    ++c.made;
    bool startTold = false;
    for (;;) {
        if (!(c.made > c.written && (c.failing == 0 || Clock::now() >= c.retryAt))) {
            if (c.stopping && (c.made == c.written || c.failing != 0)) break;
            if (c.failing != 0 && c.made > c.written)
                c.wake.wait_until(lock, c.retryAt);
            else
                c.wake.wait(lock);
            continue;
        }
        const uint64_t target = c.made;
        const bool empty = c.entries.empty();
        // With nothing to hold the file is removed. After a failed write,
        // though, only a write that goes through shows that the folder takes
        // them again (a file that is not there is "removed" in a read-only
        // folder too): the heading alone is written then, and removed next.
        const bool prove = empty && c.failing != 0;
        const bool removeFile = empty && !prove;
        const bool whole = c.rewrite || empty || (c.fileBytes > kCompactAbove && c.fileBytes > 2 * c.liveBytes);
        const QByteArray bytes = whole ? (removeFile ? QByteArray() : c.whole()) : c.records;
        c.records.clear();
        const QString path = c.path;
        lock.unlock();
        int error = whole ? (removeFile ? regularfile::removeLasting(path) : regularfile::replaceWhole(path, bytes))
                          : regularfile::appendWhole(path, bytes);
        lock.lock();
        if (!whole && error == ENOENT) {  // the file went (or was never made): written whole at once
            c.rewrite = true;
            continue;
        }
        QStringList said;
        const QString list = QDir::toNativeSeparators(path);
        if (error == 0) {
            c.written = target;
            c.rewrite = empty;  // (no file left to add to)
            c.fileBytes = whole ? bytes.size() : c.fileBytes + bytes.size();
            if (c.failing != 0)
                said << QStringLiteral("The list of recordings under way, ") + list + QStringLiteral(", is written again.");
            c.failing = 0;
            if (prove) ++c.made;  // (the heading goes at the next turn)
        } else {
            c.rewrite = true;
            if (c.failing == 0)
                said << QStringLiteral("The list of recordings under way, ") + list +
                            QStringLiteral(", cannot be written: ") + regularfile::reasonAndNumber(error) +
                            QStringLiteral(". It is tried again every second; until then, should the program end "
                                           "without quitting, the next start may not name the recordings that "
                                           "waited, were queued or were being decoded.");
            c.failing = error;
            c.retryAt = Clock::now() + c.retryEvery;
        }
        c.done.notify_all();
        News news;
        if (!startTold) {
            startTold = true;
            news = std::move(start);
        }
        news.lines << said;
        const Teller tell = c.tell;
        const std::vector<OlderList> older = error == 0 ? std::exchange(c.olderLists, {}) : std::vector<OlderList>();
        const bool told = tell && (!news.lines.isEmpty() || !news.left.empty());
        // (A retry that fails again has nothing to tell: the journal stays settled through it.)
        if (told || !older.empty()) {
            ++c.telling;
            lock.unlock();
            for (const OlderList& o : older) regularfile::removeLasting(o.path);
            if (told) tell(std::move(news));
            lock.lock();
            --c.telling;
        }
        c.started = true;
    }
    c.finished = true;
    c.done.notify_all();
}

RunJournal::RunJournal() : core_(std::make_shared<Core>()) {}

RunJournal::~RunJournal() {
    if (!stopped_) stop(Clock::now() + WorkerThread::kDefaultStopWait);
}

void RunJournal::keepAt(const QString& path, const std::vector<OlderList>& olderLists, Teller tell) {
    const std::lock_guard<std::mutex> lock(core_->m);
    if (!core_->path.isEmpty() || path.isEmpty() || stopped_) return;
    core_->path = path;
    core_->olderLists = olderLists;
    core_->tell = std::move(tell);
    core_->rewrite = true;
    thread_ = std::thread(&Core::run, core_);
}

void RunJournal::setRetryEvery(std::chrono::milliseconds every) {
    const std::lock_guard<std::mutex> lock(core_->m);
    core_->retryEvery = every;
}

bool RunJournal::kept() const {
    const std::lock_guard<std::mutex> lock(core_->m);
    return !core_->path.isEmpty();
}

uint64_t RunJournal::add(State state, const QString& nativePath, uint64_t inode) {
    Core& c = *core_;
    const std::lock_guard<std::mutex> lock(c.m);
    Entry e;
    e.id = c.nextId++;
    e.state = state;
    e.inode = inode;
    e.path = nativePath;
    const QByteArray rec = addRecord(e);
    c.entries[e.id] = std::move(e);
    c.setBytes(c.nextId - 1);
    c.changed(rec);
    return c.nextId - 1;
}

void RunJournal::change(uint64_t id, State state) {
    Core& c = *core_;
    const std::lock_guard<std::mutex> lock(c.m);
    const auto it = c.entries.find(id);
    if (it == c.entries.end() || it->second.state == state) return;
    it->second.state = state;
    c.changed(record("= " + QByteArray::number(qulonglong(id)) + ' ' + char(state)));
}

void RunJournal::ended(uint64_t id, const QStringList& lines) {
    Core& c = *core_;
    const std::lock_guard<std::mutex> lock(c.m);
    const auto it = c.entries.find(id);
    if (it == c.entries.end()) return;
    it->second.state = State::Ended;
    it->second.lines = lines;
    c.setBytes(id);
    c.changed(linesRecord(id, lines));
}

void RunJournal::remove(uint64_t id) { remove(std::vector<uint64_t>{id}); }

void RunJournal::remove(const std::vector<uint64_t>& ids) {
    Core& c = *core_;
    const std::lock_guard<std::mutex> lock(c.m);
    for (const uint64_t id : ids) {
        if (c.entries.erase(id) == 0) continue;
        c.liveBytes -= c.entryBytes[id];
        c.entryBytes.erase(id);
        c.changed(record("- " + QByteArray::number(qulonglong(id))));
    }
}

bool RunJournal::waitWritten(Clock::time_point deadline) {
    Core& c = *core_;
    std::unique_lock<std::mutex> lock(c.m);
    if (c.path.isEmpty()) return true;
    const uint64_t target = c.made;
    c.done.wait_until(lock, deadline, [&] { return c.written >= target || c.failing != 0 || c.finished; });
    return c.written >= target;
}

bool RunJournal::stop(Clock::time_point deadline) {
    stopped_ = true;
    bool ended = true;
    {
        std::unique_lock<std::mutex> lock(core_->m);
        core_->stopping = true;
        core_->wake.notify_all();
        if (thread_.joinable()) ended = core_->done.wait_until(lock, deadline, [this] { return core_->finished; });
    }
    if (!thread_.joinable()) return true;
    if (ended)
        thread_.join();
    else
        thread_.detach();  // held up by a hung data folder: it ends by itself, or with the process
    return ended;
}

bool RunJournal::settled() const {
    const std::lock_guard<std::mutex> lock(core_->m);
    const Core& c = *core_;
    return c.path.isEmpty() || c.finished || (c.started && c.telling == 0 && (c.written == c.made || c.failing != 0));
}

std::vector<RunJournal::Entry> RunJournal::entries() const {
    const std::lock_guard<std::mutex> lock(core_->m);
    std::vector<Entry> out;
    for (const auto& [id, e] : core_->entries) out.push_back(e);
    return out;
}
