#pragma once
// The 22 ACARS channels, "MHz description", in the order of the Frequencies
// menu, which the passband calculator and the channel assignment window list.
#include <QStringList>

#include "ui/shared/MainWindowLogic.h"

inline const QStringList& AcarsChannelList() { return mainwindow::acarsChannelCaptions(); }
