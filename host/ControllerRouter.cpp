#include "host/ControllerRouter.h"

#include <juce_events/juce_events.h>

namespace vesk::app
{

namespace
{

template <size_t N>
void writeOne(juce::AbstractFifo& fifo, std::array<ControllerRouter::Action, N>& slots,
              const ControllerRouter::Action& action) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return; // full: the new action is dropped
    slots[static_cast<size_t>(size1 > 0 ? start1 : start2)] = action;
    fifo.finishedWrite(1);
}

// Hands each ready action to call, one at a time; the ready count is read again after each, so
// actions that arrive meanwhile are delivered too.
template <size_t N, typename Call>
void drain(juce::AbstractFifo& fifo, const std::array<ControllerRouter::Action, N>& slots, Call&& call)
{
    while (fifo.getNumReady() > 0)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(1, start1, size1, start2, size2);
        const ControllerRouter::Action copy = slots[static_cast<size_t>(size1 > 0 ? start1 : start2)];
        call(copy);
        fifo.finishedRead(1);
    }
}

} // namespace

ControllerRouter::ControllerRouter(int index, const ControllerProfile* controllerProfile)
    : profile(controllerProfile)
    , deviceIndex(index)
{
}

ControllerRouter::~ControllerRouter() = default;

int ControllerRouter::relativeDelta(ValueEncoding encoding, int value) noexcept
{
    switch (encoding)
    {
        case ValueEncoding::TwosComplement:
            return value < 64 ? value : value - 128;
        case ValueEncoding::SignMagnitude:
            return value < 64 ? value : 64 - value;
        case ValueEncoding::Offset64:
            return value - 64;
        default:
            return 0;
    }
}

void ControllerRouter::passOn(vesk::host::BlockMidiCollector* target, const juce::MidiMessage& message)
{
    if (target != nullptr)
        target->addMessageToQueue(message);
}

void ControllerRouter::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    auto* const target = passThrough.load();
    if (profile == nullptr)
    {
        passOn(target, message);
        return;
    }

    const auto* const raw = message.getRawData();
    const int size = message.getRawDataSize();
    const int status = size > 0 ? raw[0] : 0;
    const int type = status & 0xF0;
    if (size < 3 || (type != 0xB0 && type != 0x80 && type != 0x90))
    {
        passOn(target, message);
        return;
    }

    const int isCC = type == 0xB0 ? 1 : 0;
    const int channel = (status & 0x0F) + 1;
    const int number = raw[1] & 0x7F;
    const int value = raw[2] & 0x7F;
    const bool noteOff = type == 0x80 || (type == 0x90 && value == 0);

    const auto& controls = profile->controls;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& control = controls[i];
        if (control.isCC != isCC || control.channel != channel || control.number != number)
            continue;

        if (isCC == 0 && noteOff)
            return; // a control's release neither acts nor plays
        const bool continuous = isContinuous(static_cast<ControllerActionKind>(control.kind));
        if (!continuous && control.passZero == 0 && value == 0)
            return;

        enqueue({deviceIndex, static_cast<std::int32_t>(i), control.kind, control.target, control.encoding,
                 control.param, value},
                !continuous);
        scheduleFlush();
        return;
    }

    passOn(target, message);
}

void ControllerRouter::enqueue(const Action& action, bool discrete) noexcept
{
    if (discrete)
        writeOne(discreteFifo, discreteActions, action);
    else
        writeOne(continuousFifo, continuousActions, action);
}

void ControllerRouter::scheduleFlush()
{
    if (flushScheduled.exchange(true))
        return; // a flush is pending and will see the new action

    std::weak_ptr<ControllerRouter> weak = weak_from_this();
    const bool posted = juce::MessageManager::callAsync(
        [weak]
        {
            if (auto router = weak.lock())
                router->flush();
        });
    // Without a running message loop nothing was posted: let the next action try again instead of
    // waiting forever for a flush that never comes.
    if (!posted)
        flushScheduled.store(false);
}

void ControllerRouter::flush()
{
    flushScheduled.exchange(false);

    // A copy, so that a handler that replaces the router's handler does not destroy itself mid-call.
    const auto call = handler;
    if (!call)
    {
        discreteFifo.finishedRead(discreteFifo.getNumReady());
        continuousFifo.finishedRead(continuousFifo.getNumReady());
        return;
    }

    drain(discreteFifo, discreteActions, call);
    drain(continuousFifo, continuousActions, call);
}

} // namespace vesk::app
