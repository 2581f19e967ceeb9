#pragma once

#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>

// libFuzzer's entry, defined by each target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Shared by the fuzz targets: one processor for the whole run (a long session, as in a
// host), and the checks every input must pass. A failed check traps, which libFuzzer
// reports as a crash with the input that caused it.
namespace fuzzsupport
{
VantlerAudioProcessor& processor();

// Output samples must be finite.
void expectFinite(const juce::AudioBuffer<float>& buffer);

// A saved state must be one record and an extension that reads back, its parameters and
// curves finite and in 0..1.
void expectSaneState(VantlerAudioProcessor& p);

[[noreturn]] void fail(const char* what);
} // namespace fuzzsupport
