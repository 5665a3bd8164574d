#pragma once
// The ACARS message labels this program can name: each two-character label (and
// the two underscore codes) with a short description. Codes compare without
// regard to letter case.
#include <QString>
#include <span>

#include "core/SummaryStore.h"

struct MessageLabel {
    const char* code;
    const char* description;
};

// Every known label, in the order the table lists them.
std::span<const MessageLabel> messageLabelTable();

// Label code to description; a code added twice keeps the later description.
using LabelDictionary = CiDict<QString>;
LabelDictionary buildLabelDictionary();
