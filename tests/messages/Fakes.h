/*
 * Test doubles for the interfaces that message processing calls. FakeDisplay records each append,
 * scroll, beep, debug line and status text in public fields. FakeState serves file times and
 * per-decoder frequencies from plain fields, and FakeAircraft looks tails up in a map. FakeLibrary
 * reports a time as the seconds it was given, or as a fixed text, and records each call.
 * SavePrompt answers its save dialog with a preset path. Tests set these fields before calling the
 * code under test and read the recorded fields afterwards.
 */
#pragma once
// Small stand-ins for what message processing talks to.
#include <QString>
#include <cstring>
#include <map>
#include <vector>

#include "core/Prompt.h"
#include "messages/MessageInterfaces.h"
#include "core/NullDecoderLibrary.h"

// Records every display call as one line, runs kept separately.
class FakeDisplay : public IDecodeDisplay {
public:
    // One recorded append: where is the target name built by the append method that was called,
    // and run is the styled run it received.
    struct Shown {
        QString where;  // "tab0", "combined", "kiosk"
        StyledRun run;
    };
    std::vector<Shown> shown;
    // Scroll requests in call order, so a test can check both which views followed and in what
    // sequence.
    std::vector<QString> scrolls;  // "tab0", "combined", "kiosk", "debug"
    std::vector<QString> debugLines;
    QString loggingStatus = QStringLiteral("-");
    int beeps = 0;
    // Returned by selectedPage, so a test picks which decoder tab counts as the one being viewed.
    int page = 0;

    void appendToDecoderTab(int tab, const StyledRun& run) override { shown.push_back({QStringLiteral("tab%1").arg(tab), run}); }
    void appendToCombined(const StyledRun& run) override { shown.push_back({QStringLiteral("combined"), run}); }
    void appendToKiosk(const StyledRun& run) override { shown.push_back({QStringLiteral("kiosk"), run}); }
    void scrollDecoderTabToEnd(int tab) override { scrolls.push_back(QStringLiteral("tab%1").arg(tab)); }
    void scrollCombinedToEnd() override { scrolls.push_back(QStringLiteral("combined")); }
    void scrollKioskToEnd() override { scrolls.push_back(QStringLiteral("kiosk")); }
    void scrollDebugToEnd() override { scrolls.push_back(QStringLiteral("debug")); }
    int selectedPage() const override { return page; }
    void beep() override { ++beeps; }
    void appendDebugLine(const QString& line) override { debugLines.push_back(line); }
    void setLoggingStatus(const QString& text) override { loggingStatus = text; }
};

class FakeState : public IProcessingState {
public:
    double start = 0;
    double second = 0;
    std::optional<double> date;
    // Indexed by decoder number; the default is a single decoder 0 at 131550 kHz.
    std::vector<int64_t> decoderkHz{131550};

    double fileStartTimestamp() const override { return start; }
    double currentFileSecond() const override { return second; }
    std::optional<double> currentFileDate() const override { return date; }
    std::optional<int64_t> decoderFrequencykHz(int decoder) const override {
        // A negative index, or one past the end, gives nullopt rather than reading outside the
        // vector, so a test can pass an unknown decoder.
        if (decoder < 0 || size_t(decoder) >= decoderkHz.size()) return std::nullopt;
        return decoderkHz[size_t(decoder)];
    }
};

class FakeAircraft : public IAircraftLookup {
public:
    std::map<QString, AircraftAnnotation> byTail;
    std::optional<AircraftAnnotation> FindAircraftInDatabase(const QString& tail) const override {
        auto it = byTail.find(tail);
        if (it == byTail.end()) return std::nullopt;
        return it->second;
    }
};

// A decoding library whose display time is "<unix seconds>" (or a fixed text).
class FakeLibrary : public NullDecoderLibrary {
public:
    std::vector<int64_t> timeCalls;
    std::optional<QByteArray> fixedTime;

    bool available() const override { return true; }
    // Records the seconds asked for, then copies the chosen text byte for byte into timeText; an
    // empty fixedTime copies nothing.
    void TSRN_ACARS_DisplayTime(int64_t seconds, char* timeText) override {
        timeCalls.push_back(seconds);
        const QByteArray t = fixedTime ? *fixedTime : QByteArray::number(qlonglong(seconds));
        std::memcpy(timeText, t.constData(), size_t(t.size()));
    }
};

// A prompt whose save dialog answers `savePath` (empty: cancelled) and remembers what it was asked.
class SavePrompt : public IPrompt {
public:
    QString savePath;
    QString lastTitle, lastSuggested, lastType;

    void message(const QString&) override {}
    // Every question is answered with the cancel index the caller supplies.
    int ask(const QString&, const QStringList&, int cancel) override { return cancel; }
    QStringList openFiles(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString& title, const QString&, const QString& suggested) override {
        lastTitle = title;
        lastSuggested = suggested;
        return savePath;
    }
    // Records the type, then defers to saveFile so the title and suggested name are recorded in
    // one place and the same savePath answers.
    QString saveFileOfType(const QString& title, const QString& start, const QString& suggested,
                           const QString& type) override {
        lastType = type;
        return saveFile(title, start, suggested);
    }
    QString selectFolder(const QString&, const QString&) override { return {}; }
    bool pickColour(const QString&, QColor&) override { return false; }
};
