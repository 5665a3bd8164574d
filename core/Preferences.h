#pragma once
// Every setting of the program, as one plain value: the fields the preferences
// file reads and writes (core/PrefsFile.cpp) and the settings windows edit.
// Logic that needs a few of them takes its own narrow value built from this one
// (HighlightSettings, ...) or a `const Preferences&`.
//
// The initialisers are what a field holds before the file is read; the values
// of a first start are set by prefsfile::setDefaults.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <vector>

struct Preferences {
    static constexpr int kListSize = 101;  // lists 0..100

    bool prefsHideTooltips = false;
    bool prefsInvertScrollWheelPolarity = false;
    std::vector<int64_t> prefsSuppressBad = std::vector<int64_t>(kListSize, 0);
    std::vector<QString> prefsFrequency = std::vector<QString>(kListSize);
    int64_t prefsTextSize = 0;
    QColor prefsTextColor = QColor(0, 0, 0);
    QColor prefsBackgroundColor = QColor(0, 0, 0);
    int64_t prefsAutoScroll = 0;
    QString prefsTextFont;
    int64_t lastUpdateCheckVersion = 0;
    bool noUpdateCheck = false;
    int64_t prefsNumDecoders = 0;
    std::vector<int64_t> windowSavedXPos = std::vector<int64_t>(kListSize, 0);
    std::vector<int64_t> windowSavedYPos = std::vector<int64_t>(kListSize, 0);
    std::vector<int64_t> windowSavedWidth = std::vector<int64_t>(kListSize, 0);
    std::vector<int64_t> windowSavedHeight = std::vector<int64_t>(kListSize, 0);
    QColor prefsSelectionColor = QColor(0, 0, 0);
    bool prefsAutoScrollMessagesWindows = false;
    int64_t prefsLastDecoderTab = 0;
    bool prefsOpenPlanesWindow = false;
    bool prefsOpenMessageListWindow = false;
    QColor prefsHighlightColor = QColor(0, 0, 0);
    QStringList prefsHighlightWords;
    bool prefsHighlightText = false;
    bool prefsAlertText = false;
    int64_t prefsUtcOffset = 0;
    int64_t prefsDataOffset = 0;
    bool prefsSuppressParityErrors = false;
    QString prefsIqMonitorDirectory;
    bool prefsDeleteAfterProcessing = false;
    int64_t prefsFileWaitTime = 0;
    bool prefsOpenMessagePerMinuteWindow = false;
    bool prefsOpenFrequencyListWindow = false;
    bool prefsAgcOn = false;
    bool prefsAgcHang = false;
    double prefsIfWidth = 0;
    double prefsAgcThreshold = 0;
    double prefsAgcGain = 0;
    double prefsAgcSlope = 0;
    double prefsAgcDecay = 0;
    double prefsBandwidthPercent = 0;
    bool prefsOpenFlightsWindow = false;
    bool prefsUpdateMessagesWindows = false;
    bool prefsOpenIqFilesToProcessWindow = false;
    int64_t dataFeedDelay = 0;
    QString prefsRollingLogDirectory;
    int64_t prefsRollingLogHours = 0;
    QStringList msgTypesToIgnore;
    bool prefsStartRollingLogOnLaunch = false;
    bool prefsMonitorOnLaunch = false;
    QVector<int64_t> prefsHighlightWordScores;
    int64_t prefsMinimumHighlightScore = 0;
    bool prefsDisplayScore = false;
    QString prefsHideBelowScore;
    QString prefsNumLetRatioSize;
    QString prefsNumLetRatioScore;
    QString prefsMaxWordLenSize;
    QString prefsMaxWordLenScore;
    bool prefsOpenPlaneModelsWindow = false;

    // True when the label is on the ignore list (letter case ignored).
    bool ShouldWeIgnoreMsgType(const QString& label) const;
};
