#include "core/PrefsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/App.h"
#include "core/AppPaths.h"
#include "core/DemodLimits.h"
#include "core/RegularFile.h"
#include "core/TextUtil.h"

namespace prefsfile {
namespace {

constexpr int kHeaderInts = 100;
constexpr int kReservedInts = 3;
constexpr int kFileSlots = 100;  // the lists hold 0..100; the file holds 0..99
constexpr int kMaxTextBytes = 255;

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
    void texts(const QStringList& list) {
        u32(list.size());
        for (const QString& s : list) text(s);
    }
    void ints(const QVector<int64_t>& list) {
        u32(list.size());
        for (int64_t v : list) i32(v);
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
    // A finite number outside the range takes its nearest bound.
    bool within(double& v, const demodlimits::Range& range) {
        if (!finite(v)) return false;
        v = range.clamp(v);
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

// There is one score for every highlight word; surplus scores stay.
void padScores(App& a) {
    while (a.prefsHighlightWordScores.size() < a.prefsHighlightWords.size()) a.prefsHighlightWordScores.append(0);
}

}  // namespace

void setDefaults(App& a) {
    for (int i = 0; i < kFileSlots; ++i) {
        a.prefsFrequency[i] = QString();
        a.prefsSuppressBad[i] = 0;
    }
    a.prefsUpdateMessagesWindows = true;
    a.prefsAutoScrollMessagesWindows = true;
    a.prefsAutoScroll = 1;
    a.prefsTextSize = 14;
    a.prefsTextFont = QString();
    a.prefsTextColor = QColor(0, 0, 0);
    a.prefsBackgroundColor = QColor(255, 255, 255);
    a.prefsSelectionColor = QColor(0, 0, 255);
    a.prefsNumDecoders = 1;
    a.prefsHighlightColor = QColor(255, 0, 0);
    a.prefsAgcOn = true;
    a.prefsAgcHang = false;
    a.prefsAgcDecay = 250;
    a.prefsAgcThreshold = -360;
    a.prefsAgcSlope = 10;
    a.prefsAgcGain = 10;
    a.prefsIfWidth = 3500;
    a.prefsBandwidthPercent = 0;
    a.dataFeedDelay = 100;
    a.prefsMinimumHighlightScore = 1;
}

QByteArray encode(const App& a) {
    Writer w;
    for (int i = 0; i < kHeaderInts; ++i) w.i32(0);                 // 1
    w.boolean(a.prefsInvertScrollWheelPolarity);                    // 2
    w.boolean(a.prefsHideTooltips);                                 // 3
    for (int i = 0; i < kReservedInts; ++i) w.i32(0);               // 4
    for (int i = 0; i < kFileSlots; ++i) {                          // 5
        w.i32(a.prefsSuppressBad[i]);
        w.text(a.prefsFrequency[i]);
    }
    w.i32(a.prefsAutoScroll);                                       // 6
    w.i32(a.prefsTextSize);                                         // 7
    w.text(a.prefsTextFont);                                        // 8
    w.colour(a.prefsTextColor);                                     // 9
    w.colour(a.prefsBackgroundColor);                               // 10
    w.boolean(a.noUpdateCheck);                                     // 11
    w.u32(a.lastUpdateCheckVersion);                                // 12
    w.u32(a.prefsNumDecoders);                                      // 13
    for (int i = 0; i < kFileSlots; ++i) {                          // 14
        w.i32(a.windowSavedXPos[i]);
        w.i32(a.windowSavedYPos[i]);
        w.i32(a.windowSavedWidth[i]);
        w.i32(a.windowSavedHeight[i]);
    }
    w.colour(a.prefsSelectionColor);                                // 15
    w.boolean(a.prefsAutoScrollMessagesWindows);                    // 16
    w.i32(a.prefsLastDecoderTab);                                   // 17
    w.boolean(a.prefsOpenPlanesWindow);                             // 18
    w.boolean(a.prefsOpenMessageListWindow);                        // 19
    w.colour(a.prefsHighlightColor);                                // 20
    w.boolean(a.prefsHighlightText);                                // 21
    w.boolean(a.prefsAlertText);                                    // 22
    w.texts(a.prefsHighlightWords);                                 // 23
    w.boolean(a.prefsSuppressParityErrors);                         // 24
    w.text(a.prefsIqMonitorDirectory);                              // 25
    w.u32(a.prefsFileWaitTime);                                     // 26
    w.boolean(a.prefsDeleteAfterProcessing);                        // 27
    w.i32(a.prefsUtcOffset);                                        // 28
    w.i32(a.prefsDataOffset);                                       // 29
    w.boolean(a.prefsOpenMessagePerMinuteWindow);                   // 30
    w.boolean(a.prefsOpenFrequencyListWindow);                      // 31
    w.boolean(a.prefsAgcOn);                                        // 32
    w.boolean(a.prefsAgcHang);                                      // 33
    w.f64(a.prefsAgcDecay);                                         // 34
    w.f64(a.prefsAgcThreshold);                                     // 35
    w.f64(a.prefsAgcSlope);                                         // 36
    w.f64(a.prefsAgcGain);                                          // 37
    w.f64(a.prefsIfWidth);                                          // 38
    w.f64(a.prefsBandwidthPercent);                                 // 39
    w.boolean(a.prefsOpenFlightsWindow);                            // 40
    w.boolean(a.prefsUpdateMessagesWindows);                        // 41
    w.boolean(a.prefsOpenIqFilesToProcessWindow);                   // 42
    w.u32(a.dataFeedDelay);                                         // 43
    w.i32(a.prefsRollingLogHours);                                  // 44
    w.text(a.prefsRollingLogDirectory);                             // 45
    w.texts(a.msgTypesToIgnore);                                    // 46
    w.boolean(a.prefsStartRollingLogOnLaunch);                      // 47
    w.boolean(a.prefsMonitorOnLaunch);                              // 48
    w.ints(a.prefsHighlightWordScores);                             // 49
    w.i32(a.prefsMinimumHighlightScore);                            // 50
    w.boolean(a.prefsDisplayScore);                                 // 51
    w.text(a.prefsHideBelowScore);                                  // 52
    w.text(a.prefsNumLetRatioSize);                                 // 53
    w.text(a.prefsNumLetRatioScore);                                // 54
    w.text(a.prefsMaxWordLenSize);                                  // 55
    w.text(a.prefsMaxWordLenScore);                                 // 56
    w.boolean(a.prefsOpenPlaneModelsWindow);                        // 57
    return w.bytes();
}

int decode(App& a, const QByteArray& bytes) {
    Reader r(bytes);
    int items = 0;
    // Each step reads one item into its field (applying the item's rule) and
    // returns false when the file ends before the item does.
    auto step = [&](auto&& readOne) {
        if (!readOne()) return false;
        ++items;
        return true;
    };
    auto run = [&]() {
        if (!step([&] { return r.skip(4 * kHeaderInts); })) return;
        if (!step([&] { return r.boolean(a.prefsInvertScrollWheelPolarity); })) return;
        if (!step([&] { return r.boolean(a.prefsHideTooltips); })) return;
        if (!step([&] { return r.skip(4 * kReservedInts); })) return;
        if (!step([&] {
                for (int i = 0; i < kFileSlots; ++i)
                    if (!r.i32(a.prefsSuppressBad[i]) || !r.text(a.prefsFrequency[i])) return false;
                return true;
            }))
            return;
        if (!step([&] { return r.i32(a.prefsAutoScroll); })) return;
        if (!step([&] {
                if (!r.i32(a.prefsTextSize)) return false;
                if (a.prefsTextSize < 6) a.prefsTextSize = 14;
                return true;
            }))
            return;
        if (!step([&] { return r.text(a.prefsTextFont); })) return;
        if (!step([&] { return r.colour(a.prefsTextColor); })) return;
        if (!step([&] {
                if (!r.colour(a.prefsBackgroundColor)) return false;
                if (sameRgb(a.prefsBackgroundColor, a.prefsTextColor)) {
                    a.prefsTextColor = QColor(0, 0, 0);
                    a.prefsBackgroundColor = QColor(255, 255, 255);
                }
                return true;
            }))
            return;
        if (!step([&] { return r.boolean(a.noUpdateCheck); })) return;
        if (!step([&] { return r.u32(a.lastUpdateCheckVersion); })) return;
        if (!step([&] {
                if (!r.u32(a.prefsNumDecoders)) return false;
                if (a.prefsNumDecoders == 0) a.prefsNumDecoders = 1;
                if (a.prefsNumDecoders > 30) a.prefsNumDecoders = 30;
                return true;
            }))
            return;
        if (!step([&] {
                for (int i = 0; i < kFileSlots; ++i)
                    if (!r.i32(a.windowSavedXPos[i]) || !r.i32(a.windowSavedYPos[i]) ||
                        !r.i32(a.windowSavedWidth[i]) || !r.i32(a.windowSavedHeight[i]))
                        return false;
                return true;
            }))
            return;
        if (!step([&] {
                if (!r.colour(a.prefsSelectionColor)) return false;
                if (sameRgb(a.prefsSelectionColor, a.prefsTextColor)) a.prefsSelectionColor = QColor(0, 0, 255);
                return true;
            }))
            return;
        if (!step([&] { return r.boolean(a.prefsAutoScrollMessagesWindows); })) return;
        if (!step([&] { return r.i32(a.prefsLastDecoderTab); })) return;
        if (!step([&] { return r.boolean(a.prefsOpenPlanesWindow); })) return;
        if (!step([&] { return r.boolean(a.prefsOpenMessageListWindow); })) return;
        if (!step([&] { return r.colour(a.prefsHighlightColor); })) return;
        if (!step([&] { return r.boolean(a.prefsHighlightText); })) return;
        if (!step([&] { return r.boolean(a.prefsAlertText); })) return;
        if (!step([&] { return r.texts(a.prefsHighlightWords); })) return;
        if (!step([&] { return r.boolean(a.prefsSuppressParityErrors); })) return;
        if (!step([&] { return r.text(a.prefsIqMonitorDirectory); })) return;
        if (!step([&] {
                if (!r.u32(a.prefsFileWaitTime)) return false;
                if (a.prefsFileWaitTime < 3) a.prefsFileWaitTime = 3;
                return true;
            }))
            return;
        if (!step([&] { return r.boolean(a.prefsDeleteAfterProcessing); })) return;
        if (!step([&] { return r.i32(a.prefsUtcOffset); })) return;
        if (!step([&] { return r.i32(a.prefsDataOffset); })) return;
        if (!step([&] { return r.boolean(a.prefsOpenMessagePerMinuteWindow); })) return;
        if (!step([&] { return r.boolean(a.prefsOpenFrequencyListWindow); })) return;
        if (!step([&] { return r.boolean(a.prefsAgcOn); })) return;
        if (!step([&] { return r.boolean(a.prefsAgcHang); })) return;
        if (!step([&] { return r.within(a.prefsAgcDecay, demodlimits::kDecayMs); })) return;
        if (!step([&] { return r.within(a.prefsAgcThreshold, demodlimits::kThresholdDb); })) return;
        if (!step([&] { return r.within(a.prefsAgcSlope, demodlimits::kSlopeDbPerMs); })) return;
        if (!step([&] { return r.within(a.prefsAgcGain, demodlimits::kGainDb); })) return;
        if (!step([&] { return r.within(a.prefsIfWidth, demodlimits::kIfWidthHz); })) return;
        if (!step([&] {
                if (!r.f64(a.prefsBandwidthPercent)) return false;
                if (!(a.prefsBandwidthPercent >= 0)) a.prefsBandwidthPercent = 0;  // NaN too
                if (a.prefsBandwidthPercent > 100) a.prefsBandwidthPercent = 100;
                return true;
            }))
            return;
        if (!step([&] { return r.boolean(a.prefsOpenFlightsWindow); })) return;
        if (!step([&] { return r.boolean(a.prefsUpdateMessagesWindows); })) return;
        if (!step([&] { return r.boolean(a.prefsOpenIqFilesToProcessWindow); })) return;
        if (!step([&] { return r.u32(a.dataFeedDelay); })) return;
        if (!step([&] { return r.i32(a.prefsRollingLogHours); })) return;
        if (!step([&] { return r.text(a.prefsRollingLogDirectory); })) return;
        if (!step([&] { return r.texts(a.msgTypesToIgnore); })) return;
        if (!step([&] { return r.boolean(a.prefsStartRollingLogOnLaunch); })) return;
        if (!step([&] { return r.boolean(a.prefsMonitorOnLaunch); })) return;
        if (!step([&] { return r.ints(a.prefsHighlightWordScores); })) return;
        if (!step([&] {
                if (!r.i32(a.prefsMinimumHighlightScore)) return false;
                if (a.prefsMinimumHighlightScore < 1) a.prefsMinimumHighlightScore = 1;
                return true;
            }))
            return;
        if (!step([&] { return r.boolean(a.prefsDisplayScore); })) return;
        if (!step([&] { return r.text(a.prefsHideBelowScore); })) return;
        if (!step([&] { return r.text(a.prefsNumLetRatioSize); })) return;
        if (!step([&] { return r.text(a.prefsNumLetRatioScore); })) return;
        if (!step([&] { return r.text(a.prefsMaxWordLenSize); })) return;
        if (!step([&] { return r.text(a.prefsMaxWordLenScore); })) return;
        step([&] { return r.boolean(a.prefsOpenPlaneModelsWindow); });
    };
    run();
    // Whatever the file held, every highlight word has a score.
    padScores(a);
    return items;
}

}  // namespace prefsfile

// ---------------------------------------------------------------- App

void App::ReadPrefs() {
    // The defaults first: a missing folder or file leaves them, a short or
    // damaged file keeps them for the items it lacks.
    prefsfile::setDefaults(*this);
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
    const int items = prefsfile::decode(*this, bytes);
    if (items < prefsfile::kItemCount)
        reportProblem(QStringLiteral("The preferences file %1 ends early (%2 of %3 items); the rest keep their defaults")
                          .arg(path)
                          .arg(items)
                          .arg(prefsfile::kItemCount));
}

bool App::WritePrefs() {
    const QString folder = apppaths::vendorFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    // Written beside the old file and put in its place in one step, so that a
    // failed write leaves the old file whole.
    const QString path = apppaths::preferencesFile();
    // Only a regular file is replaced: the write must not wait on a FIFO (quit
    // would hang) nor pour the settings into a device.
    if (regularfile::existsButNotRegular(path)) {
        reportProblem(QStringLiteral("Could not write the preferences file: %1 is not a regular file").arg(path));
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        reportProblem(QStringLiteral("Could not write the preferences file: %1").arg(f.errorString()));
        return false;
    }
    f.write(prefsfile::encode(*this));
    if (!f.commit()) {
        reportProblem(QStringLiteral("Could not write the preferences file: %1").arg(f.errorString()));
        return false;
    }
    return true;
}
