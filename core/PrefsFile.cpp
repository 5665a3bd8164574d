#include "core/PrefsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "core/App.h"
#include "core/AppPaths.h"
#include "core/DemodLimits.h"
#include "core/Preferences.h"
#include "core/RegularFile.h"
#include "core/SettingLimits.h"
#include "core/StandardError.h"
#include "core/TextUtil.h"

namespace prefsfile {
namespace {

constexpr int kHeaderInts = 100;
constexpr int kReservedInts = 3;
constexpr int kFileSlots = 100;  // the lists hold 0..100; the file holds 0..99
constexpr int kMaxTextBytes = 255;
constexpr int64_t kDefaultTextSize = 14;

// ---------------------------------------------------------------- writing
class Writer {
public:
    void i32(int64_t v) { put(qToLittleEndian(static_cast<uint32_t>(v))); }  // low 32 bits
    void u32(int64_t v) { put(qToLittleEndian(static_cast<uint32_t>(v))); }
    void f64(double v) { put(qToLittleEndian(v)); }
    void boolean(bool v) { out_.append(char(v ? 1 : 0)); }
    void text(const QString& s) {
        const QByteArray utf8 = text::truncateUtf8(s.toUtf8(), kMaxTextBytes);
        out_.append(char(static_cast<unsigned char>(utf8.size())));
        out_.append(utf8);
    }
    void colour(const QColor& c) {
        i32(c.red());
        i32(c.green());
        i32(c.blue());
    }
    // A list is written up to the entries the reader takes back (the file
    // would otherwise outgrow what is read, and the items after it be lost).
    void texts(const QStringList& list) {
        const qsizetype n = std::min<qsizetype>(list.size(), kMaxListEntries);
        u32(n);
        for (qsizetype i = 0; i < n; ++i) text(list[i]);
    }
    void ints(const QVector<int64_t>& list) {
        const qsizetype n = std::min<qsizetype>(list.size(), kMaxListEntries);
        u32(n);
        for (qsizetype i = 0; i < n; ++i) i32(list[i]);
    }
    QByteArray bytes() const { return out_; }

private:
    template <typename T>
    void put(T v) { out_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    QByteArray out_;
};

// ---------------------------------------------------------------- reading
// Every read fails, leaving its target alone, when the bytes left are too few.
class Reader {
public:
    explicit Reader(const QByteArray& d) : d_(d) {}

    bool i32(int64_t& v) {
        uint32_t raw;
        if (!get(raw)) return false;
        v = static_cast<int32_t>(qFromLittleEndian(raw));  // widened with its sign
        return true;
    }
    bool u32(int64_t& v) {
        uint32_t raw;
        if (!get(raw)) return false;
        v = qFromLittleEndian(raw);  // widened without sign
        return true;
    }
    bool f64(double& v) {
        double raw;
        if (!get(raw)) return false;
        v = qFromLittleEndian(raw);
        return true;
    }
    // A NaN or an infinity can only come from a damaged file: the item is read
    // and its field keeps the value it had.
    bool finite(double& v) {
        double raw;
        if (!f64(raw)) return false;
        if (std::isfinite(raw)) v = raw;
        return true;
    }
    bool boolean(bool& v) {
        if (left() < 1) return false;
        v = d_[pos_++] != 0;
        return true;
    }
    bool text(QString& s) {
        if (left() < 1) return false;
        const int n = static_cast<unsigned char>(d_[pos_]);
        if (left() < 1 + n) return false;
        s = QString::fromUtf8(d_.constData() + pos_ + 1, n);
        pos_ += 1 + n;
        return true;
    }
    bool colour(QColor& c) {
        int64_t r = 0, g = 0, b = 0;
        if (left() < 12) return false;
        i32(r), i32(g), i32(b);
        // A component outside 0..255 can only come from a damaged file.
        auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, 255)); };
        c = QColor(clamp(r), clamp(g), clamp(b));
        return true;
    }
    // A count that the bytes left could not hold (each entry takes at least
    // `minEntryBytes`) ends the read.
    bool count(int64_t& c, int minEntryBytes) {
        const qsizetype start = pos_;
        if (!u32(c)) return false;
        if (c > left() / minEntryBytes) {
            pos_ = start;
            return false;
        }
        return true;
    }
    bool texts(QStringList& list) {
        int64_t c = 0;
        if (!count(c, 1)) return false;
        QStringList read;
        read.reserve(c);
        for (int64_t i = 0; i < c; ++i) {
            QString s;
            if (!text(s)) return false;
            read.append(s);
        }
        list = read;
        return true;
    }
    bool ints(QVector<int64_t>& list) {
        int64_t c = 0;
        if (!count(c, 4)) return false;
        QVector<int64_t> read;
        read.reserve(c);
        for (int64_t i = 0; i < c; ++i) {
            int64_t v = 0;
            i32(v);
            read.append(v);
        }
        list = read;
        return true;
    }
    bool skip(qsizetype n) {
        if (left() < n) return false;
        pos_ += n;
        return true;
    }

private:
    qsizetype left() const { return d_.size() - pos_; }
    template <typename T>
    bool get(T& v) {
        if (left() < qsizetype(sizeof v)) return false;
        std::memcpy(&v, d_.constData() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    const QByteArray& d_;
    qsizetype pos_ = 0;
};

bool sameRgb(const QColor& a, const QColor& b) {
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue();
}

// ---------------------------------------------------------------- the table
// One row per item of the file, in file order: the field, its encoding, the
// value a first start gives it (none: the field is kept as the application
// object was created) and the rule applied as it is read. The writer, the
// reader and the defaults all walk these rows, so the three cannot drift apart.
//
// A new setting is its field in Preferences.h and one row at the end of rows() (files
// written before it end early: it keeps its default), with kItemCount and
// kMaxFileBytes grown to match; a bound it is held to is named once in
// core/SettingLimits.h, for this table and the settings window alike.
struct Row {
    Item item;
    std::function<void(Writer&, const Preferences&)> write;
    std::function<bool(Reader&, Preferences&)> read;  // false: the file ended first
    std::function<void(Preferences&)> setDefault;      // empty: kept
};

// The most bytes an item of a single field's encoding can fill.
constexpr qint64 mostBytes(Encoding e) {
    switch (e) {
        case Encoding::Boolean: return 1;
        case Encoding::Int32:
        case Encoding::UInt32: return 4;
        case Encoding::Double: return 8;
        case Encoding::Text: return kMaxTextItem;
        case Encoding::Colour: return 12;
        case Encoding::Texts: return 4 + kMaxListEntries * kMaxTextItem;
        case Encoding::Ints: return 4 + kMaxListEntries * 4;
        case Encoding::Reserved:
        case Encoding::TabTable:
        case Encoding::WindowSlots: break;  // sized by their rows
    }
    return 0;
}

// The rule a row applies to the value it has just read; it may look at the
// items read before it.
template <typename T>
using Rule = void (*)(T& value, Preferences& prefs);

// The rule of a setting the settings window keeps within `range`: a damaged
// file's value takes the nearest bound.
template <const settinglimits::IntRange& range>
void nearestBound(int64_t& v, Preferences&) {
    v = range.clamp(v);
}

// The file-watch delay: 1 to 10 s as chosen in the settings window; a file
// that holds no choice (0) gives 3 s, and a damaged one the nearest bound.
void fileWaitRule(int64_t& v, Preferences&) { v = settinglimits::fileWaitSeconds(v); }

// `put` is the writer's method for the encoding (by value or by reference),
// `get` the reader's.
template <typename T, typename Put>
Row field(const char* name, T Preferences::*member, Encoding encoding, Put put, bool (Reader::*get)(T&),
          std::optional<T> first, Rule<T> rule) {
    Row row{{name, encoding, first.has_value(), mostBytes(encoding)}, {}, {}, {}};
    row.write = [member, put](Writer& w, const Preferences& a) { (w.*put)(a.*member); };
    row.read = [member, get, rule](Reader& r, Preferences& a) {
        if (!(r.*get)(a.*member)) return false;
        if (rule) rule(a.*member, a);
        return true;
    };
    if (first) row.setDefault = [member, value = *first](Preferences& a) { a.*member = value; };
    return row;
}

Row boolean(const char* name, bool Preferences::*m, std::optional<bool> first = {}) {
    return field<bool>(name, m, Encoding::Boolean, &Writer::boolean, &Reader::boolean, first, nullptr);
}
Row int32(const char* name, int64_t Preferences::*m, std::optional<int64_t> first = {},
          Rule<int64_t> rule = nullptr) {
    return field<int64_t>(name, m, Encoding::Int32, &Writer::i32, &Reader::i32, first, rule);
}
Row uint32(const char* name, int64_t Preferences::*m, std::optional<int64_t> first = {},
           Rule<int64_t> rule = nullptr) {
    return field<int64_t>(name, m, Encoding::UInt32, &Writer::u32, &Reader::u32, first, rule);
}
// A NaN or an infinity can only come from a damaged file: the field keeps the
// value it had; a finite number outside the range takes its nearest bound.
template <const demodlimits::Range& range>
Row demodDouble(const char* name, double Preferences::*m, double first) {
    return field<double>(name, m, Encoding::Double, &Writer::f64, &Reader::finite, first,
                         [](double& v, Preferences&) { v = range.clamp(v); });
}
Row text(const char* name, QString Preferences::*m, std::optional<QString> first = {}) {
    return field<QString>(name, m, Encoding::Text, &Writer::text, &Reader::text, first, nullptr);
}
Row colour(const char* name, QColor Preferences::*m, std::optional<QColor> first, Rule<QColor> rule = nullptr) {
    return field<QColor>(name, m, Encoding::Colour, &Writer::colour, &Reader::colour, first, rule);
}
// A list read replaces the list whole.
Row texts(const char* name, QStringList Preferences::*m) {
    return field<QStringList>(name, m, Encoding::Texts, &Writer::texts, &Reader::texts, {}, nullptr);
}
Row ints(const char* name, QVector<int64_t> Preferences::*m) {
    return field<QVector<int64_t>>(name, m, Encoding::Ints, &Writer::ints, &Reader::ints, {}, nullptr);
}
// `count` Int32 written as zeros and skipped when read.
Row reserved(const char* name, int count) {
    return {{name, Encoding::Reserved, false, 4 * qint64(count)},
            [count](Writer& w, const Preferences&) {
                for (int i = 0; i < count; ++i) w.i32(0);
            },
            [count](Reader& r, Preferences&) { return r.skip(4 * qsizetype(count)); },
            {}};
}

// The field's name as it is written in `Preferences`, and the member itself.
#define VK_PREF(member) #member, &Preferences::member

const std::vector<Row>& rows() {
    using namespace settinglimits;
    static const std::vector<Row> table = {
        reserved("header", kHeaderInts),
        boolean(VK_PREF(prefsInvertScrollWheelPolarity)),
        boolean(VK_PREF(prefsHideTooltips)),
        reserved("reserved", kReservedInts),
        // The decoder tabs' frequencies; index 100 is neither written nor read.
        {{"prefsSuppressBad, prefsFrequency", Encoding::TabTable, true, kFileSlots * (4 + kMaxTextItem)},
         [](Writer& w, const Preferences& a) {
             for (int i = 0; i < kFileSlots; ++i) {
                 w.i32(a.prefsSuppressBad[i]);
                 w.text(a.prefsFrequency[i]);
             }
         },
         [](Reader& r, Preferences& a) {
             for (int i = 0; i < kFileSlots; ++i)
                 if (!r.i32(a.prefsSuppressBad[i]) || !r.text(a.prefsFrequency[i])) return false;
             return true;
         },
         [](Preferences& a) {
             for (int i = 0; i < kFileSlots; ++i) {
                 a.prefsFrequency[i] = QString();
                 a.prefsSuppressBad[i] = 0;
             }
         }},
        int32(VK_PREF(prefsAutoScroll), 1),
        int32(VK_PREF(prefsTextSize), kDefaultTextSize,
              [](int64_t& v, Preferences&) { v = v < kTextSize.low ? kDefaultTextSize : kTextSize.clamp(v); }),
        text(VK_PREF(prefsTextFont), QString()),
        colour(VK_PREF(prefsTextColor), QColor(0, 0, 0)),
        // Text the colour of its background would be unreadable.
        colour(VK_PREF(prefsBackgroundColor), QColor(255, 255, 255),
               [](QColor& v, Preferences& a) {
                   if (!sameRgb(v, a.prefsTextColor)) return;
                   a.prefsTextColor = QColor(0, 0, 0);
                   v = QColor(255, 255, 255);
               }),
        boolean(VK_PREF(noUpdateCheck)),
        uint32(VK_PREF(lastUpdateCheckVersion)),
        uint32(VK_PREF(prefsNumDecoders), kNumDecoders.low, &nearestBound<kNumDecoders>),
        // The saved placement of each window slot; index 100 is neither written nor read.
        {{"windowSavedXPos, windowSavedYPos, windowSavedWidth, windowSavedHeight", Encoding::WindowSlots, false,
          kFileSlots * 4 * 4},
         [](Writer& w, const Preferences& a) {
             for (int i = 0; i < kFileSlots; ++i) {
                 w.i32(a.windowSavedXPos[i]);
                 w.i32(a.windowSavedYPos[i]);
                 w.i32(a.windowSavedWidth[i]);
                 w.i32(a.windowSavedHeight[i]);
             }
         },
         [](Reader& r, Preferences& a) {
             for (int i = 0; i < kFileSlots; ++i)
                 if (!r.i32(a.windowSavedXPos[i]) || !r.i32(a.windowSavedYPos[i]) || !r.i32(a.windowSavedWidth[i]) ||
                     !r.i32(a.windowSavedHeight[i]))
                     return false;
             return true;
         },
         {}},
        colour(VK_PREF(prefsSelectionColor), QColor(0, 0, 255),
               [](QColor& v, Preferences& a) {
                   if (sameRgb(v, a.prefsTextColor)) v = QColor(0, 0, 255);
               }),
        boolean(VK_PREF(prefsAutoScrollMessagesWindows), true),
        int32(VK_PREF(prefsLastDecoderTab)),
        boolean(VK_PREF(prefsOpenPlanesWindow)),
        boolean(VK_PREF(prefsOpenMessageListWindow)),
        colour(VK_PREF(prefsHighlightColor), QColor(255, 0, 0)),
        boolean(VK_PREF(prefsHighlightText)),
        boolean(VK_PREF(prefsAlertText)),
        texts(VK_PREF(prefsHighlightWords)),
        boolean(VK_PREF(prefsSuppressParityErrors)),
        text(VK_PREF(prefsIqMonitorDirectory)),
        uint32(VK_PREF(prefsFileWaitTime), settinglimits::kFileWaitUnchosen, &fileWaitRule),
        boolean(VK_PREF(prefsDeleteAfterProcessing)),
        int32(VK_PREF(prefsUtcOffset), {}, &nearestBound<kUtcOffsetHours>),
        int32(VK_PREF(prefsDataOffset), {}, &nearestBound<kDataOffsetBytes>),
        boolean(VK_PREF(prefsOpenMessagePerMinuteWindow)),
        boolean(VK_PREF(prefsOpenFrequencyListWindow)),
        boolean(VK_PREF(prefsAgcOn), true),
        boolean(VK_PREF(prefsAgcHang), false),
        demodDouble<demodlimits::kDecayMs>(VK_PREF(prefsAgcDecay), 250),
        demodDouble<demodlimits::kThresholdDb>(VK_PREF(prefsAgcThreshold), -360),
        demodDouble<demodlimits::kSlopeDbPerMs>(VK_PREF(prefsAgcSlope), 10),
        demodDouble<demodlimits::kGainDb>(VK_PREF(prefsAgcGain), 10),
        demodDouble<demodlimits::kIfWidthHz>(VK_PREF(prefsIfWidth), 3500),
        field<double>(VK_PREF(prefsBandwidthPercent), Encoding::Double, &Writer::f64, &Reader::f64, 0.0,
                      [](double& v, Preferences&) {
                          // A NaN reads as the low bound.
                          v = v >= kBandwidthPercent.low ? std::min(v, kBandwidthPercent.high)
                                                         : kBandwidthPercent.low;
                      }),
        boolean(VK_PREF(prefsOpenFlightsWindow)),
        boolean(VK_PREF(prefsUpdateMessagesWindows), true),
        boolean(VK_PREF(prefsOpenIqFilesToProcessWindow)),
        uint32(VK_PREF(dataFeedDelay), 100, &nearestBound<kFeedDelayMs>),
        int32(VK_PREF(prefsRollingLogHours), {}, &nearestBound<kRollHours>),
        text(VK_PREF(prefsRollingLogDirectory)),
        texts(VK_PREF(msgTypesToIgnore)),
        boolean(VK_PREF(prefsStartRollingLogOnLaunch)),
        boolean(VK_PREF(prefsMonitorOnLaunch)),
        ints(VK_PREF(prefsHighlightWordScores)),
        int32(VK_PREF(prefsMinimumHighlightScore), kMinHighlightScore,
              [](int64_t& v, Preferences&) {
                  if (v < kMinHighlightScore) v = kMinHighlightScore;
              }),
        boolean(VK_PREF(prefsDisplayScore)),
        text(VK_PREF(prefsHideBelowScore)),
        text(VK_PREF(prefsNumLetRatioSize)),
        text(VK_PREF(prefsNumLetRatioScore)),
        text(VK_PREF(prefsMaxWordLenSize)),
        text(VK_PREF(prefsMaxWordLenScore)),
        boolean(VK_PREF(prefsOpenPlaneModelsWindow)),
    };
    return table;
}

#undef VK_PREF

// There is one score for every highlight word; surplus scores stay.
void padScores(Preferences& a) {
    while (a.prefsHighlightWordScores.size() < a.prefsHighlightWords.size()) a.prefsHighlightWordScores.append(0);
}

}  // namespace

std::vector<Item> items() {
    std::vector<Item> out;
    for (const Row& row : rows()) out.push_back(row.item);
    return out;
}

void setDefaults(Preferences& a) {
    for (const Row& row : rows())
        if (row.setDefault) row.setDefault(a);
}

QByteArray encode(const Preferences& a) {
    Writer w;
    for (const Row& row : rows()) row.write(w, a);
    return w.bytes();
}

int decode(Preferences& a, const QByteArray& bytes) {
    Reader r(bytes);
    int read = 0;
    for (const Row& row : rows()) {
        if (!row.read(r, a)) break;
        ++read;
    }
    // Whatever the file held, every highlight word has a score.
    padScores(a);
    return read;
}

}  // namespace prefsfile

// ---------------------------------------------------------------- App

void App::ReadPrefs() {
    // The defaults first: a missing folder or file leaves them, a short or
    // damaged file keeps them for the items it lacks.
    prefsfile::setDefaults(prefs);
    prefsRead_ = true;
    const QString path = apppaths::preferencesFile();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    // Whatever sits at the path (a FIFO would hold up the start for ever), the
    // read neither waits nor takes anything but a regular file.
    int error = 0;
    const std::unique_ptr<QFile> f = regularfile::openForReading(path, &error);
    if (!f) {
        reportProblem(QStringLiteral("Could not read the preferences file %1: %2").arg(path, regularfile::reason(error)));
        return;
    }
    // A damaged or foreign file may be of any size: no more is read than the
    // items can hold.
    const QByteArray bytes = f->read(prefsfile::kMaxFileBytes);
    const int items = prefsfile::decode(prefs, bytes);
    if (items < prefsfile::kItemCount)
        reportProblem(QStringLiteral("The preferences file %1 ends early (%2 of %3 items); the rest keep their defaults")
                          .arg(path, QString::number(items), QString::number(prefsfile::kItemCount)));
}

bool App::WritePrefs(QString* why) {
    // Settings that cannot be saved are said to be lost, whatever the cause (the
    // folder may have been removed while the program ran, the disk may be full),
    // on standard error as well as in the Debug tab: the settings window closing
    // and the quit both leave the user little else to read it in.
    // The reason also goes to the caller, for the settings window's message.
    auto lost = [this, why](const QString& text, const QString& reason, const QString& where) {
        if (registry.hooks.debugLine && !quitting()) writeStandardError(text);
        reportProblem(text);
        if (why) *why = where.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, where);
        return false;
    };
    const QString folder = apppaths::vendorFolder();
    if (folder.isEmpty())
        return lost(QStringLiteral("Could not write the preferences file: the system names no data folder"),
                    QStringLiteral("the system names no data folder"), QString());
    struct stat st {};
    const int found = ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? 0 : errno;
    if (found != 0 || !S_ISDIR(st.st_mode)) {
        const QString reason = found != 0 ? regularfile::reason(found) : QStringLiteral("not a folder");
        return lost(QStringLiteral("Could not write the preferences file in %1: %2").arg(folder, reason), reason, folder);
    }
    const QString path = apppaths::preferencesFile();
    // Only a regular file is replaced: the write must not wait on a FIFO (quit
    // would hang) nor pour the settings into a device.
    if (regularfile::existsButNotRegular(path))
        return lost(QStringLiteral("Could not write the preferences file: %1 is not a regular file").arg(path),
                    regularfile::reason(regularfile::kNotRegular), path);
    // Written beside the old file and put in its place in one step, so that a
    // failed write (a full disk, a file-size limit) leaves the old file whole.
    const int error = regularfile::replaceWhole(path, prefsfile::encode(prefs));
    if (error != 0) {
        const QString reason = regularfile::reason(error);
        return lost(QStringLiteral("Could not write the preferences file %1: %2").arg(path, reason), reason, path);
    }
    return true;
}
