/*
 * Cuts a device block that is longer than the announced size into consecutive calls of the inner
 * callback, and forwards the device's other calls to it. The start call records the announced size
 * and sizes two arrays of channel pointers, which the block callback then relies on. No samples
 * are copied: a piece is the device's own channel pointers moved forward.
 */
#include "host/BlockPieces.h"

#include <algorithm>

namespace vesk::host
{

BlockPieces::BlockPieces(juce::AudioIODeviceCallback& innerCallback) : inner(innerCallback) {}

void BlockPieces::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // Without a device this stays 0, and the block callback then hands on every block whole.
    longest = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const int inputs = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const int outputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
    pieceInputs.assign(static_cast<size_t>(std::max(inputs, 0)), nullptr);
    pieceOutputs.assign(static_cast<size_t>(std::max(outputs, 0)), nullptr);
    inner.audioDeviceAboutToStart(device);
}

void BlockPieces::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

void BlockPieces::audioDeviceError(const juce::String& message)
{
    inner.audioDeviceError(message);
}

void BlockPieces::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                   float* const* outputs, int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext& context)
{
    // The device's own pointers go straight through here, so the channel counts need no check
    // against the arrays.
    if (longest <= 0 || numSamples <= longest)
    {
        inner.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
        return;
    }

    // More channels than the device said as it started: no piece can be made without allocating,
    // and the whole block would overrun what is behind. Silence, until the device starts again.
    if (numInputs > static_cast<int>(pieceInputs.size()) ||
        numOutputs > static_cast<int>(pieceOutputs.size()))
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear(outputs[ch], numSamples);
        return;
    }

    // With longest 256, a block of 600 samples gives pieces at 0, 256 and 512 of 256, 256 and 88
    // samples.
    for (int start = 0; start < numSamples; start += longest)
    {
        const int length = std::min(longest, numSamples - start);
        // A null channel stays null in each piece; moved forward by start, it would no longer look
        // absent to inner.
        for (int ch = 0; ch < numInputs; ++ch)
            pieceInputs[static_cast<size_t>(ch)] = inputs[ch] != nullptr ? inputs[ch] + start : nullptr;
        for (int ch = 0; ch < numOutputs; ++ch)
            pieceOutputs[static_cast<size_t>(ch)] = outputs[ch] != nullptr ? outputs[ch] + start : nullptr;
        // Each piece gets the block's one context, so a time it carries does not advance from
        // piece to piece.
        inner.audioDeviceIOCallbackWithContext(pieceInputs.data(), numInputs, pieceOutputs.data(), numOutputs,
                                               length, context);
    }
}

} // namespace vesk::host
