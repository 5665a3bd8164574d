#pragma once
// The main window as other windows read it and ask things of it.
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

// The main window, created and opened when none is open; while the program
// quits no main window is made, and this is the open one or null.
IMainWindowState* mainWindow();
