#pragma once
// A window showing every message the statistics store holds for one plane,
// flight, label or channel frequency, as one running text. Each double-click in
// the lists makes a new one; several may be open, also on the same key. It fills
// itself when opened and, every five seconds while "Update Messages Windows" is
// on, appends what arrived for its key since. It only appends: it never removes
// text and never moves the view. All messages windows share one placement slot.
#include <QWidget>
#include <cstdint>

#include "ui/views/MessagesFeed.h"
#include "ui/views/StepTimings.h"

class MenuBarHost;
class MessageTextView;
class QTimer;
namespace placement { class WindowPlacement; }

class MessagesWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 642;
    static constexpr int kDesignHeight = 400;
    static constexpr int kUpdateMs = 5000;

    // Creating the window opens and shows it; one init operation then gives it its key.
    MessagesWindow();
    ~MessagesWindow() override;

    void init(const QString& plane);
    void initFlight(const QString& flight);
    void initType(const QString& label, const QString& description);
    void initFreqkHz(int64_t kHz);

    // Re-applies the text look, takes the new messages of the key and appends them in one go.
    // When the store stays busy (its holder off the processor), what was taken is
    // shown and the rest is taken on a later turn of the event loop.
    void DoUpdate();
    // An update that found the store busy waits for its later turn.
    bool updatePending() const;
    void Timer1_Action();

    bool _FileClose_Action();
    bool _EditCopyDecodeText_Action();
    bool _EditClearSummaries_Action();

    const MessagesFeed& feed() const { return feed_; }
    const StepTimings& profilings() const { return profilings_; }

    MessageTextView* TextArea1 = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void Event_Open();
    void AddMenuHandlers();
    void SetOurPositionFromSaved();
    void firstFill(MessagesFeed::Kind kind);
    void UpdateFrom(MessagesFeed::Kind kind);
    void flush();

    MessagesFeed feed_;
    StepTimings profilings_;
    MenuBarHost* menuBar_ = nullptr;
    placement::WindowPlacement* placement_ = nullptr;
    QTimer* retry_ = nullptr;
};
