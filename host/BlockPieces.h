// Stands between the audio device and what plays on it, so that a device block is never longer than
// the block size the device announced as it started. A JACK server's buffer size can grow while a
// device plays (a musician changes it, PipeWire changes its quantum for another client), and the
// device may hand on the longer blocks before it is started again at the new size; everything
// behind it (the processor player's buffers, the master's, each plug-in's) was prepared for the
// announced size. A longer block is played in pieces of that size, each on the same channels.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace vesk::host
{

class BlockPieces final : public juce::AudioIODeviceCallback
{
public:
    explicit BlockPieces(juce::AudioIODeviceCallback& inner);

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    // Device thread or message thread, never while a block runs.
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& message) override;

    // The longest block handed on, as announced by the device that started last.
    int longestBlock() const noexcept { return longest; }

private:
    juce::AudioIODeviceCallback& inner;
    int longest = 0;
    // The channels of one piece, sized as the device starts so that a block allocates nothing.
    std::vector<const float*> pieceInputs;
    std::vector<float*> pieceOutputs;
};

} // namespace vesk::host
