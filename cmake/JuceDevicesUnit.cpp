// The framework's audio-devices module, compiled as one unit with a call of ours that needs its
// JACK device class. That device reads which of its ports have a connection only when the server
// tells it of a change of connections, and the server tells its clients before it has applied the
// change (it does so at its next cycle). A read made in between keeps the connections as they
// were, until the next change anywhere on the server: a re-patch can leave the device with no
// output seen, and then it runs no audio callback at all. The read is the device's own private
// step, reachable only from inside this unit.
#include <juce_audio_devices/juce_audio_devices.cpp>

namespace
{

#if JUCE_JACK
// A pointer to the device's private read of its ports. The language checks no access in an
// explicit instantiation's arguments; the friend defined there hands the pointer out.
using PortsRead = void (juce::JackAudioIODevice::*)();

struct PortsReadKey
{
};

template <PortsRead read>
struct PortsReadGrant
{
    friend PortsRead portsRead(PortsReadKey) { return read; }
};

PortsRead portsRead(PortsReadKey);

template struct PortsReadGrant<&juce::JackAudioIODevice::updateActivePorts>;
#endif

} // namespace

namespace vesk::host
{

bool readJackPortsAgain(juce::AudioIODevice& device)
{
#if JUCE_JACK
    auto* jack = dynamic_cast<juce::JackAudioIODevice*>(&device);
    if (jack == nullptr)
        return false;
    (jack->*portsRead(PortsReadKey{}))();
    return true;
#else
    juce::ignoreUnused(device);
    return false;
#endif
}

} // namespace vesk::host
