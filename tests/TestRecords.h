#pragma once

#include "StateRecord.h"
#include "TestSignals.h"

#include <memory>
#include <vector>

namespace testrecords
{
// A valid state record unlike the default preset: random curves and parameters in 0..1,
// grid 5 on the Glitch curve, reserved 42.5.
inline std::vector<uint8_t> RandomValidRecord(testsignals::Noise& noise)
{
    auto c = std::make_unique<StateRecord::Contents>();
    for (auto& curve : c->curves)
        for (float& point : curve)
            point = noise.unit();
    for (float& value : c->parameters)
        value = noise.unit();
    c->gridType = 5;
    c->selectedTarget = 3;
    c->reserved = 42.5f;
    std::vector<uint8_t> bytes(StateRecord::kSize);
    StateRecord::Encode(*c, bytes.data());
    return bytes;
}
} // namespace testrecords
