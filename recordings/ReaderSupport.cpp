#include "recordings/ReaderSupport.h"

#include <QDate>
#include <algorithm>

#include "core/TextUtil.h"

namespace readers {

namespace {
// Wide enough for any field a date type could mean, narrow enough that the
// calendar arithmetic stays far from overflowing.
constexpr int64_t kFieldLimit = 1'000'000'000;
int64_t limitField(int64_t v) { return std::clamp<int64_t>(v, -kFieldLimit, kFieldLimit); }
}  // namespace

QString chars(const QString& s, int64_t from, int64_t count) {
    if (count <= 0 || from < 1 || from > s.size()) return {};
    return s.mid(int(from - 1), int(std::min<int64_t>(count, s.size())));
}

double number(const QString& s) { return text::leadingNumber(s); }

int64_t calendarField(const QString& s) { return limitField(text::leadingInteger(s)); }

bool digitsAt(const QString& s, int64_t from, int64_t count) {
    if (from < 1 || count < 1 || from - 1 + count > s.size()) return false;
    for (int64_t i = from - 1; i < from - 1 + count; ++i) {
        const char16_t c = s.at(qsizetype(i)).unicode();
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

bool frequencyText(const QString& s, const QString& unit, bool unitOptional, bool fraction) {
    QString number = s;
    if (!unit.isEmpty() && s.endsWith(unit, Qt::CaseInsensitive))
        number.chop(unit.size());
    else if (!unit.isEmpty() && !unitOptional)
        return false;
    const qsizetype dot = number.indexOf(u'.');
    if (dot < 0) return digitsAt(number, 1, number.size());
    if (!fraction) return false;
    return digitsAt(number, 1, dot) && digitsAt(number, dot + 2, number.size() - dot - 1);
}

QString dateProblem(const QString& text, int64_t year, int64_t month, int64_t day) {
    const bool inRange = year >= 1970 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    if (inRange && QDate(int(year), int(month), int(day)).isValid()) return {};
    return QStringLiteral("its date \"") + text + QStringLiteral("\" is no calendar date from 1970 on");
}

QString timeProblem(const QString& text, int64_t hour, int64_t minute, int64_t second) {
    if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59) return {};
    return QStringLiteral("its time \"") + text + QStringLiteral("\" is no time of day");
}

Date1904 calendarDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                      int64_t second) {
    return Date1904::fromFields(limitField(year), limitField(month), limitField(day), limitField(hour),
                                limitField(minute), double(limitField(second)));
}

Date1904 systemTimeBlock(const HeaderBlock& block, int64_t offset) {
    return calendarDate(block.u16(offset), block.u16(offset + 2), block.u16(offset + 6),
                        block.u16(offset + 8), block.u16(offset + 10), block.u16(offset + 12));
}

bool holdsSystemTime(const HeaderBlock& block, int64_t offset) {
    if (!block.holds(offset, 16)) return false;
    const auto at = [&](int64_t field) { return int(block.u16(offset + 2 * field)); };
    const int year = at(0), month = at(1), weekday = at(2), day = at(3);
    return year >= 1970 && QDate(year, month, day).isValid() && weekday <= 6 && at(4) <= 23 && at(5) <= 59 &&
           at(6) <= 59 && at(7) <= 999;
}

uint64_t unixStamp(const Date1904& d) { return checked::toU64(d.unixSeconds()); }

namespace {
// A chunk identifier as the format writes it: exactly, letter case included.
bool isChunk(const HeaderBlock& block, int64_t at, const char* tag) { return block.raw(at, 4) == QByteArray(tag, 4); }

// A chunk head the block holds whose identifier is four printable ASCII characters.
bool wellFormedHead(const HeaderBlock& block, int64_t at) {
    if (!block.holds(at, 8)) return false;
    for (int64_t i = 0; i < 4; ++i) {
        const uint8_t c = block.u8(at + i);
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// Where a walk of a WAVE file's chunks, from byte 12, finds its "fmt " and
// "data" chunks (their heads; -1: not found inside the block).
struct ChunkWalk {
    int64_t fmt = -1, data = -1;
    bool twoReadings = false;  // read with and without pad bytes, the chunks lead to different places
    bool found() const { return fmt >= 0 && data >= 0; }
    // Notes a head of either kind the walk has not met yet.
    void meet(const HeaderBlock& block, int64_t at) {
        if (fmt < 0 && isChunk(block, at, "fmt ")) fmt = at;
        else if (data < 0 && isChunk(block, at, "data")) data = at;
    }
};

// The walk as the format lays chunks out: each padded to an even length.
ChunkWalk paddedWalk(const HeaderBlock& block) {
    ChunkWalk w;
    for (int64_t at = 12; block.holds(at, 8) && !w.found();) {
        w.meet(block, at);
        const int64_t size = block.u32(at + 4);
        at += 8 + size + (size & 1);
    }
    return w;
}

// Some recorders leave out the pad byte after an odd-sized chunk. Every reading
// that follows such a chunk either way, wherever a well-formed head stands,
// with the chunks it finds both in; stops at two readings that differ.
struct PadSearch {
    explicit PadSearch(const HeaderBlock& b) : block(b) {}
    const HeaderBlock& block;
    int steps = 0;
    std::vector<ChunkWalk> readings;
    ChunkWalk partial;  // the first of either chunk any reading met, where none met both

    static constexpr int kMostSteps = 4096;  // chunk heads looked at, over all readings
    bool settled() const { return readings.size() > 1 || steps >= kMostSteps; }

    void from(int64_t at, ChunkWalk w) {
        while (!settled() && wellFormedHead(block, at)) {
            ++steps;
            w.meet(block, at);
            if (partial.fmt < 0) partial.fmt = w.fmt;
            if (partial.data < 0) partial.data = w.data;
            if (w.found()) {
                const bool known = std::any_of(readings.begin(), readings.end(), [&](const ChunkWalk& r) {
                    return r.fmt == w.fmt && r.data == w.data;
                });
                if (!known) readings.push_back(w);
                return;
            }
            const int64_t size = block.u32(at + 4), next = at + 8 + size;
            if (size & 1) from(next, w);  // without its pad byte
            at = next + (size & 1);
        }
    }
};

ChunkWalk walkWavChunks(const HeaderBlock& block) {
    ChunkWalk w = paddedWalk(block);
    if (w.found()) return w;
    PadSearch search(block);
    search.from(12, {});
    if (search.readings.size() == 1 && search.steps < PadSearch::kMostSteps) return search.readings.front();
    w.twoReadings = !search.readings.empty();
    // No reading finds both: what is missing is what none of them found.
    if (!w.twoReadings && w.fmt < 0) w.fmt = search.partial.fmt;
    if (!w.twoReadings && w.data < 0) w.data = search.partial.data;
    return w;
}

// The head of an odd-sized chunk that lacks its pad byte, where walking the
// chunks without pad bytes finds `tag` and walking them as written does not;
// -1 otherwise.
int64_t unpaddedChunkBefore(const HeaderBlock& block, const char* tag) {
    int64_t at = 12, odd = -1;
    while (block.holds(at, 8)) {
        if (isChunk(block, at, tag)) return odd;
        const int64_t size = block.u32(at + 4);
        if ((size & 1) && odd < 0) odd = at;
        at += 8 + size;
    }
    return -1;
}

// 3000 as "3,000".
QString grouped(int64_t n) {
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
    return digits;
}

// Why a chunk the walk did not find is missing, in words.
QString missingChunk(const HeaderBlock& block, const char* tag) {
    const QString name = QStringLiteral("\"") + QLatin1String(tag) + u'"';
    if (const int64_t odd = unpaddedChunkBefore(block, tag); odd >= 0)
        return QStringLiteral("its \"") + QString::fromLatin1(block.raw(odd, 4)) + QStringLiteral("\" chunk at byte ") +
               QString::number(odd) + QStringLiteral(" has an odd size but no pad byte after it, so its ") + name +
               QStringLiteral(" chunk is not where its chunks lead");
    return QStringLiteral("it has no ") + name + QStringLiteral(" chunk in its first ") + grouped(block.size()) +
           QStringLiteral(" bytes");
}

constexpr uint16_t kIntegerSamples = 1, kFloatSamples = 3, kExtensible = 0xFFFE;

bool waveHeader(const HeaderBlock& block) {
    return (block.hasTag(0, "RIFF") || block.hasTag(0, "RF64")) && block.hasTag(8, "WAVE");
}

// What the "fmt " chunk whose head is at `at` states (-1: none found).
WavFormat formatAt(const HeaderBlock& block, int64_t at) {
    WavFormat f;
    if (at < 0 || !block.holds(at + 8, 16) || block.u32(at + 4) < 16) return f;
    const int64_t c = at + 8;  // the chunk's contents
    f.found = true;
    f.tag = block.u16(c);
    f.channels = block.u16(c + 2);
    f.rate = block.u32(c + 4);
    f.byteRate = block.u32(c + 8);
    f.bits = block.u16(c + 14);
    if (f.tag != kExtensible) return f;
    // An extensible chunk names its samples by a GUID at byte 24 of its contents:
    // a plain format's number followed by the fixed tail 0000-0010-8000-00AA00389B71.
    if (block.u32(at + 4) < 40 || !block.holds(c + 24, 16)) return f;  // too short to name it
    static const QByteArray kPlainTail = QByteArray::fromHex("000010008000" "00aa00389b71");
    const uint32_t number = block.u32(c + 24);
    if (block.raw(c + 28, 12) == kPlainTail && number <= 0xFFFF) {
        f.tag = uint16_t(number);
        return f;
    }
    const QByteArray g = block.raw(c + 24, 16);
    const auto hex = [&](int from, int count) { return g.mid(from, count).toHex(); };
    f.subFormat = QString::asprintf("{%08x-%04x-%04x-", unsigned(number), unsigned(block.u16(c + 28)),
                                    unsigned(block.u16(c + 30))) +
                  QString::fromLatin1(hex(8, 2) + '-' + hex(10, 6)) + u'}';
    return f;
}
}  // namespace

WavLayout wavLayout(const HeaderBlock& block) {
    WavLayout l;
    const bool rf64 = block.hasTag(0, "RF64");
    if (!waveHeader(block)) {
        l.problem = QStringLiteral("it is not a WAV file: it does not begin with a RIFF or RF64 WAVE header");
        return l;
    }
    if (rf64 && !block.hasTag(12, "ds64")) {
        l.problem = QStringLiteral("its RF64 header does not begin with the \"ds64\" chunk of its sizes");
        return l;
    }
    const ChunkWalk walk = walkWavChunks(block);
    l.format = formatAt(block, walk.fmt);
    const int64_t data = walk.data, fmt = walk.fmt;
    if (data >= 0) {
        l.dataStart = data + 8;
        const uint64_t size = rf64 ? block.u64(28) : block.u32(data + 4);
        const uint64_t none = rf64 ? ~uint64_t(0) : uint64_t(0xFFFFFFFFu);
        l.dataSize = size == none ? 0 : size;
    }
    if (walk.twoReadings)
        l.problem = QStringLiteral("its odd-sized chunks can be read with or without the pad byte that should follow "
                                   "them, and the two readings lead to different \"fmt \" or \"data\" chunks");
    else if (fmt >= 0 && !l.format.found)
        l.problem = block.u32(fmt + 4) < 16 ? QStringLiteral("its \"fmt \" chunk is too short to state its samples")
                                            : QStringLiteral("its \"fmt \" chunk runs past its first ") +
                                                  grouped(block.size()) + QStringLiteral(" bytes");
    else if (!l.format.found)
        l.problem = missingChunk(block, "fmt ");
    else if (data < 0)
        l.problem = missingChunk(block, "data");
    else
        l.problem = samplesProblem(l.format);
    return l;
}

QString samplesProblem(const WavFormat& format) {
    const QString unreadable = unreadableSampleLayout(format);
    if (unreadable.isEmpty()) return {};
    return QStringLiteral("it holds ") + unreadable + QStringLiteral("; this program reads ") +
           QLatin1String(kReadableSampleLayouts);
}

uint64_t wavDataLength(const WavLayout& layout, uint64_t fileLength) {
    if (layout.dataSize != 0) return layout.dataSize;
    return layout.dataStart < 0 ? 0 : checked::lessOrZero(fileLength, uint64_t(layout.dataStart));
}

uint64_t wavDataEnd(const WavLayout& layout) {
    return layout.dataStart < 0 || layout.dataSize == 0 ? 0 : checked::position(layout.dataSize, layout.dataStart);
}

uint64_t statedFileLength(const HeaderBlock& block) {
    const bool rf64 = block.hasTag(0, "RF64");
    if (!waveHeader(block)) return 0;
    // A size of 0 or all ones is a placeholder, not a length.
    const auto stated = [](uint64_t size, uint64_t none) { return size != 0 && size != none; };
    uint64_t riffSize = block.u32(4), dataSize = 0;
    const int64_t data = walkWavChunks(block).data;
    if (data >= 0) dataSize = block.u32(data + 4);
    uint64_t none = 0xFFFFFFFFu;
    if (rf64) {
        if (!block.hasTag(12, "ds64")) return 0;
        riffSize = block.u64(20);
        dataSize = block.u64(28);
        none = ~uint64_t(0);
    }
    // The samples end where the data chunk says; a RIFF size is the fallback
    // (some writers get it wrong by a few bytes, and what follows the samples
    // does not matter to the decoding).
    if (data >= 0 && stated(dataSize, none)) return checked::position(dataSize, data + 8);
    return stated(riffSize, none) ? checked::position(riffSize, 8) : 0;
}

namespace {
// True when a well-formed chunk head stands at `at` of the file: four printable
// ASCII characters, and a size that keeps the chunk inside the file.
bool wellFormedHeadIn(QIODevice& file, uint64_t at, uint64_t fileLength) {
    if (at > fileLength || fileLength - at < 8 || !file.seek(qint64(at))) return false;
    const QByteArray head = file.read(8);
    if (head.size() != 8) return false;
    for (int i = 0; i < 4; ++i)
        if (head[i] < 0x20 || head[i] > 0x7e) return false;
    return HeaderBlock(head).u32(4) <= fileLength - at - 8;
}

// Where the chunk after one ending at `end` begins. Chunks are padded to an even
// length, but some recorders leave the pad byte out: the byte after an odd-sized
// chunk is passed over unless only `end` itself begins a well-formed chunk.
uint64_t nextChunk(QIODevice& file, uint64_t end, bool odd, uint64_t fileLength) {
    if (!odd || end >= fileLength) return end;  // at or past the file's end, nothing follows
    const uint64_t padded = end + 1;
    if (padded == fileLength || wellFormedHeadIn(file, padded, fileLength)) return padded;
    return wellFormedHeadIn(file, end, fileLength) ? end : padded;
}
}  // namespace

AfterSamples afterSamples(QIODevice& file, uint64_t dataStart, uint64_t dataEnd, uint64_t fileLength) {
    AfterSamples a;
    uint64_t at = nextChunk(file, dataEnd, ((dataEnd - std::min(dataStart, dataEnd)) & 1) != 0, fileLength);
    if (at >= fileLength) return a;
    const auto unread = [&](uint64_t where, const QString& what) {
        a.kind = AfterSamples::Kind::Unread;
        a.at = where;
        a.what = what;
        return a;
    };
    QString previous;  // the identifier of the chunk before `at`; empty at the samples' end
    for (int walked = 0; at < fileLength; ++walked) {
        if (walked == kMostChunksAfterSamples)
            return unread(at, QStringLiteral("more than ") + QString::number(kMostChunksAfterSamples) +
                                  QStringLiteral(" chunks, the last from byte ") + QString::number(at));
        QByteArray head;
        if (fileLength - at >= 8) {
            const QString unreadable = QStringLiteral("bytes that could not be read at byte ") + QString::number(at);
            if (!file.seek(qint64(at))) return unread(at, unreadable);
            head = file.read(8);
            if (head.size() != 8) return unread(at, unreadable);
        }
        const HeaderBlock h(head);
        bool printable = head.size() == 8;
        for (int i = 0; printable && i < 4; ++i) printable = head[i] >= 0x20 && head[i] <= 0x7e;
        const uint64_t size = h.u32(4);
        if (!printable || size > fileLength - at - 8) {
            if (previous.isEmpty()) {  // the samples run on
                a.kind = AfterSamples::Kind::RunOn;
                a.at = dataEnd;
                return a;
            }
            return unread(at, QStringLiteral("bytes that begin no chunk at byte ") + QString::number(at) +
                                  QStringLiteral(", after a \"") + previous + QStringLiteral("\" chunk"));
        }
        if (h.hasTag(0, "data"))
            return unread(at, QStringLiteral("a second \"data\" chunk at byte ") + QString::number(at) +
                                  (previous.isEmpty() ? QString()
                                                      : QStringLiteral(", after a \"") + previous +
                                                            QStringLiteral("\" chunk")));
        previous = QString::fromLatin1(head.left(4));
        at = nextChunk(file, at + 8 + size, (size & 1) != 0, fileLength);  // the last chunk's pad byte may be missing
    }
    a.kind = AfterSamples::Kind::Chunks;
    return a;
}

QString unreadableSampleLayout(const WavFormat& format) {
    if (format.channels != 2)
        return QString::number(format.channels) +
               (format.channels == 1 ? QStringLiteral(" channel") : QStringLiteral(" channels")) +
               QStringLiteral(" where an I/Q recording has 2");
    const QString width = QString::number(format.bits) + QStringLiteral("-bit ");
    if (format.tag == kIntegerSamples) {
        if (format.bits == 8 || format.bits == 16 || format.bits == 24) return {};
        return width + QStringLiteral("integer samples");
    }
    if (format.tag == kFloatSamples) return format.bits == 32 ? QString() : width + QStringLiteral("float samples");
    if (format.tag == kExtensible && format.subFormat.isEmpty())
        return QStringLiteral("an extensible \"fmt \" chunk too short to name its samples");
    if (format.tag == kExtensible) return QStringLiteral("samples of the extensible WAV sub-format ") + format.subFormat;
    return QStringLiteral("samples in the WAV format numbered ") + QString::number(format.tag);
}

}  // namespace readers
