#pragma once
// The main window as other windows read it and ask things of it. Reaching it
// this way never opens it: while no main window is open there is nothing to read.
// Decoder tabs count from 0.
#include <QString>
#include <cstdint>
#include <vector>

class IMainWindowState {
public:
    virtual ~IMainWindowState() = default;
    virtual int numberDecoderTabs() const = 0;
    // The text of tab i's frequency field (MHz, as typed) and of its status label.
    virtual QString tabFrequencyText(int tab) const = 0;
    virtual QString tabStatusText(int tab) const = 0;
    // Packets decoded whole and damaged so far, by decoder.
    virtual const std::vector<int64_t>& goodPackets() const = 0;
    virtual const std::vector<int64_t>& badPackets() const = 0;
    // Brings forward the first decoder tab whose frequency field reads `frequency`.
    virtual void SetTabToFrequency(const QString& frequency) = 0;
};

// The open main window; null while none is open.
IMainWindowState* openMainWindow();
