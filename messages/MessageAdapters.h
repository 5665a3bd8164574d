#pragma once
// Ready-made bridges from the processing driver and the aircraft table to what
// message processing reads. Header-only: a user links vk_pipeline and vk_aircraft.
#include "aircraft/AircraftTable.h"
#include "messages/MessageInterfaces.h"
#include "pipeline/ProcessingDriver.h"

// The driver's recording time and decoder plan as they stood when the message
// being processed was read.
class DriverProcessingState final : public IProcessingState {
public:
    explicit DriverProcessingState(const ProcessingDriver& driver) : driver_(driver) {}
    double fileStartTimestamp() const override { return driver_.messageFileStartTimestamp(); }
    double currentFileSecond() const override { return driver_.messageFileSecond(); }
    std::optional<double> currentFileDate() const override { return driver_.messageFileDate(); }
    std::optional<int64_t> decoderFrequencykHz(int decoder) const override {
        return driver_.messageDecoderkHz(decoder);
    }

private:
    const ProcessingDriver& driver_;
};

// The aircraft table's look-up.
class AircraftTableLookup final : public IAircraftLookup {
public:
    explicit AircraftTableLookup(const AircraftTable& table) : table_(table) {}
    std::optional<AircraftAnnotation> FindAircraftInDatabase(const QString& tail) const override {
        const AircraftTable::Record r = table_.FindAircraftInDatabase(tail);
        if (!r) return std::nullopt;
        return AircraftAnnotation{r->manufacturer, r->model, r->subModel, r->operator_, r->engines};
    }

private:
    const AircraftTable& table_;
};
