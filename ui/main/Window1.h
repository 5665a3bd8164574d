#pragma once
// The main window: one page per decoder tab, then "Combined" and "Debug", the
// status labels below them, and the three timers that drive the processing, the
// directory monitor and the status line. It exists at most once; `instance()`
// returns it, creating it (and running its whole opening) when none is open.
#include <QMainWindow>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "messages/DisplayBacklog.h"
#include "messages/MessageInterfaces.h"
#include "pipeline/PipelineInterfaces.h"
#include "ui/shared/MainWindowState.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class RunTextArea;
class TabPanel;
class MainWindowServices;
namespace anchors { class AnchorLayout; }
namespace placement { class WindowPlacement; }

class Window1 : public QMainWindow, public IPipelineView, public IDecodeDisplay, public IMainWindowState {
    Q_OBJECT
public:
    // Design sizes of the client area (below the menu bar).
    static constexpr int kDesignWidth = 890;
    static constexpr int kDesignHeight = 518;
    static constexpr int kMinHeight = 350;

    // The single-instance accessor: the open main window, or a new one that has
    // finished its opening.
    static Window1& instance();
    // The open main window, or null; never creates one.
    static Window1* existing();
    // Debug-tab lines reported while no main window was open; the opening shows them.
    static QStringList& pendingDebugLines();

    ~Window1() override;

    // ---- opening, enabling, page changes ----
    void Event_Open();
    void Event_EnableMenuItems();
    void TabPanel1_Change();
    void SetNumberOfDecoderTabs(int64_t n);
    // Gives the open window n decoder tabs (kept to 1..30): pages are added after
    // the last decoder tab, with their frequencies from the preferences, or the
    // last ones removed; when the number changed, the decoders are set up again
    // before the next recording.
    void ChangeNumberOfDecoderTabs(int64_t n);

    // ---- frequencies ----
    void TextFieldFrequency_TextChange(int index);
    void SetAcarsFrequencyMenu();
    void AddNewFrequencyToMenu(const QString& caption);
    void SetTabToFrequency(const QString& frequency) override;
    bool _FrequencyItem_Action(int index);
    bool _EditSortDecoderTabFrequencies_Action();
    bool _EditClearDecoderTabFrequencies_Action();
    bool _EditAddFrequencies_Action();

    // ---- appearance ----
    void SetFontsAndStuff();

    // ---- tabs and decode text ----
    bool _EditNextTab_Action();
    bool _EditPreviousTab_Action();
    bool _EditCopyDecodeText_Action();
    bool _EditClearDecodes_Action();
    bool _EditClearAllDecodes_Action();
    bool _EditClearSummaries_Action();
    void ToggleAutoScrollMessages();
    void ToggleUpdateMessages();

    // ---- IPipelineView and IMainWindowState ----
    int numberDecoderTabs() const override { return int(numberDecoderTabs_); }
    QString tabFrequencyText(int tab) const override;
    // ---- IMainWindowState ----
    QString tabStatusText(int tab) const override;
    const std::vector<int64_t>& goodPackets() const override;
    const std::vector<int64_t>& badPackets() const override;
    // ---- IPipelineView ----
    void setTabStatus(int tab, const QString& text) override;
    void setCombinedStatus(const QString& text) override;
    void setProgressText(const QString& text) override;
    void setDecoderCountText(const QString& text) override;
    void setMonitorStatus(const QString& text) override;
    void setWindowTitle(const QString& text) override;
    void appendDebugLine(const QString& line) override;
    void appendFateLine(const QString& line) override;
    void trimTextAreas(int maxChars) override;
    void showWaitingText() override;
    void refreshQueueWindow() override;

    // ---- IDecodeDisplay ----
    // Runs and scrolls of the decoder tabs, the combined tab and the kiosk wait in
    // the backlog until the processing tick shows them (showWaitingText).
    void appendToDecoderTab(int tab, const StyledRun& run) override;
    void appendToCombined(const StyledRun& run) override;
    void appendToKiosk(const StyledRun& run) override;
    void scrollDecoderTabToEnd(int tab) override;
    void scrollCombinedToEnd() override;
    void scrollKioskToEnd() override;
    void scrollDebugToEnd() override;
    int selectedPage() const override;
    void beep() override;
    void setLoggingStatus(const QString& text) override;

    // The pipeline, message processing and aircraft data the window owns.
    MainWindowServices& services() { return *services_; }
    // Decoded text on its way to the text areas.
    DisplayBacklog& displayBacklog() { return backlog_; }
    // The share of a processing tick, or of a turn between ticks, spent showing decoded text.
    static constexpr std::chrono::milliseconds kShowSharePerTurn{4};

    // ---- the design's controls ----
    QWidget* client = nullptr;  // the area below the menu bar
    TabPanel* TabPanel1 = nullptr;
    std::vector<QLabel*> LabelFrequency;
    std::vector<QLineEdit*> TextFieldFrequency;
    std::vector<QLabel*> Label1;
    std::vector<QLabel*> LabelStatus;
    std::vector<QPushButton*> PushButtonResetStats;
    std::vector<RunTextArea*> TextAreaDecode;
    RunTextArea* combinedTextArea = nullptr;
    RunTextArea* debugTextArea = nullptr;
    QLabel* LabelStatusCombined = nullptr;
    QPushButton* PushButtonResetCombined = nullptr;
    QLabel* LabelDebugInfo = nullptr;
    QLabel* LabelNumDecoders = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* CheckingForNewFilesLabel = nullptr;
    QLabel* LabelLoggingStatus = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* CheckForNewFIleTimer = nullptr;
    QTimer* Timer2 = nullptr;

    int64_t numberOfFrequencyMenuItems = 0;
    bool opened() const { return opened_; }

    // Resizes the client area (the window is taller by the menu bar).
    void resizeClient(int width, int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Window1();
    void Layout();
    void CreateControls();
    void addDecoderTabMembers(int index, QWidget* page);
    RunTextArea* makeTextArea(QWidget* page, bool trimByLines);
    void bindMenuHandlers();
    void applyAppearance(RunTextArea* area) const;
    void Event_Resized();
    // The lines below the tab panel, as their texts need them.
    void placeBottomLines();
    // The text area of a backlog item's area, or null (a kiosk that closed).
    RunTextArea* areaOf(int area) const;

    int64_t numberDecoderTabs_ = 1;
    bool opened_ = false;
    QScrollArea* scroller_ = nullptr;  // holds the client area
    QSize designMinimum_;              // the design's minimum at the desktop font
    anchors::AnchorLayout* clientAnchors_ = nullptr;
    std::vector<anchors::AnchorLayout*> pageAnchors_;
    placement::WindowPlacement* placement_ = nullptr;
    std::unique_ptr<MainWindowServices> services_;
    DisplayBacklog backlog_;
};
