// The framework's audio-devices module, compiled as one unit with the calls of ours that need its
// JACK device class. That device reads which of its ports have a connection only when the server
// tells it of a change of connections, and the server tells its clients before it has applied the
// change (it does so at its next cycle). A read made in between keeps the connections as they
// were, until the next change anywhere on the server: a re-patch can leave the device with no
// output seen, and then it runs no audio callback at all. The read is the device's own private
// step, reachable only from inside this unit.
//
// And a JACK device whose server told it to shut down lets go of its client without closing it,
// which the library frees itself at the next client opened in the program. The device manager
// would close it at its next close, calling the library with nothing of it left to call; it is
// taken out of the manager here, where the manager's pointer can be reached.
//
// A JACK device opens on a thread of its own, as its server may answer many seconds late: it is
// made and opened there, and handed to the manager here afterwards, as the manager's own opening
// would have left it.
#include <juce_audio_devices/juce_audio_devices.cpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A private member of the framework's, reached through an explicit instantiation: the language
// checks no access in its arguments, and the friend defined there hands the member pointer out.
template <typename Key, typename Key::type pointer>
struct MemberGrant
{
    friend typename Key::type member(Key) { return pointer; }
};

struct ManagerDevice
{
    using type = std::unique_ptr<juce::AudioIODevice> juce::AudioDeviceManager::*;
    friend type member(ManagerDevice);
};
template struct MemberGrant<ManagerDevice, &juce::AudioDeviceManager::currentAudioDevice>;

struct ManagerSetup
{
    using type = juce::AudioDeviceManager::AudioDeviceSetup juce::AudioDeviceManager::*;
    friend type member(ManagerSetup);
};
template struct MemberGrant<ManagerSetup, &juce::AudioDeviceManager::currentSetup>;

struct InputsNeeded
{
    using type = int juce::AudioDeviceManager::*;
    friend type member(InputsNeeded);
};
template struct MemberGrant<InputsNeeded, &juce::AudioDeviceManager::numInputChansNeeded>;

struct OutputsNeeded
{
    using type = int juce::AudioDeviceManager::*;
    friend type member(OutputsNeeded);
};
template struct MemberGrant<OutputsNeeded, &juce::AudioDeviceManager::numOutputChansNeeded>;

struct ManagerType
{
    using type = juce::String juce::AudioDeviceManager::*;
    friend type member(ManagerType);
};
template struct MemberGrant<ManagerType, &juce::AudioDeviceManager::currentDeviceType>;

struct TypeSetups
{
    using type = juce::OwnedArray<juce::AudioDeviceManager::AudioDeviceSetup> juce::AudioDeviceManager::*;
    friend type member(TypeSetups);
};
template struct MemberGrant<TypeSetups, &juce::AudioDeviceManager::lastDeviceTypeConfigs>;

struct BestRate
{
    using type = double (juce::AudioDeviceManager::*)(double) const;
    friend type member(BestRate);
};
template struct MemberGrant<BestRate, &juce::AudioDeviceManager::chooseBestSampleRate>;

struct BestBlock
{
    using type = int (juce::AudioDeviceManager::*)(int) const;
    friend type member(BestBlock);
};
template struct MemberGrant<BestBlock, &juce::AudioDeviceManager::chooseBestBufferSize>;

struct SetupRead
{
    using type = void (juce::AudioDeviceManager::*)();
    friend type member(SetupRead);
};
template struct MemberGrant<SetupRead, &juce::AudioDeviceManager::updateCurrentSetup>;

struct SetupKept
{
    using type = void (juce::AudioDeviceManager::*)();
    friend type member(SetupKept);
};
template struct MemberGrant<SetupKept, &juce::AudioDeviceManager::updateXml>;

struct TypeListeners
{
    using type = void (juce::AudioIODeviceType::*)();
    friend type member(TypeListeners);
};
template struct MemberGrant<TypeListeners, &juce::AudioIODeviceType::callDeviceChangeListeners>;

// The same for a member whose type is private as well (the device's queue of looks at its ports,
// the manager's callback): the type is taken from the member itself.
template <typename Key, auto pointer>
struct DeducedGrant
{
    friend auto member(Key) { return pointer; }
};

struct ManagerCallback
{
    friend auto member(ManagerCallback);
};
template struct DeducedGrant<ManagerCallback, &juce::AudioDeviceManager::callbackHandler>;

#if JUCE_JACK
struct PortsRead
{
    using type = void (juce::JackAudioIODevice::*)();
    friend type member(PortsRead);
};
template struct MemberGrant<PortsRead, &juce::JackAudioIODevice::updateActivePorts>;

struct InputPorts
{
    using type = juce::Array<jack_port_t*> juce::JackAudioIODevice::*;
    friend type member(InputPorts);
};
template struct MemberGrant<InputPorts, &juce::JackAudioIODevice::inputPorts>;

struct OutputPorts
{
    using type = juce::Array<jack_port_t*> juce::JackAudioIODevice::*;
    friend type member(OutputPorts);
};
template struct MemberGrant<OutputPorts, &juce::JackAudioIODevice::outputPorts>;

struct ActiveInputs
{
    using type = juce::BigInteger juce::JackAudioIODevice::*;
    friend type member(ActiveInputs);
};
template struct MemberGrant<ActiveInputs, &juce::JackAudioIODevice::activeInputChannels>;

struct ActiveOutputs
{
    using type = juce::BigInteger juce::JackAudioIODevice::*;
    friend type member(ActiveOutputs);
};
template struct MemberGrant<ActiveOutputs, &juce::JackAudioIODevice::activeOutputChannels>;

struct Client
{
    using type = jack_client_t* juce::JackAudioIODevice::*;
    friend type member(Client);
};
template struct MemberGrant<Client, &juce::JackAudioIODevice::client>;

struct TypeInputs
{
    using type = juce::StringArray juce::JackAudioIODeviceType::*;
    friend type member(TypeInputs);
};
template struct MemberGrant<TypeInputs, &juce::JackAudioIODeviceType::inputNames>;

struct TypeOutputs
{
    using type = juce::StringArray juce::JackAudioIODeviceType::*;
    friend type member(TypeOutputs);
};
template struct MemberGrant<TypeOutputs, &juce::JackAudioIODeviceType::outputNames>;

struct TypeScanned
{
    using type = bool juce::JackAudioIODeviceType::*;
    friend type member(TypeScanned);
};
template struct MemberGrant<TypeScanned, &juce::JackAudioIODeviceType::hasScanned>;

struct PortsLookQueue
{
    friend auto member(PortsLookQueue);
};
template struct DeducedGrant<PortsLookQueue, &juce::JackAudioIODevice::mainThreadDispatcher>;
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
    (jack->*member(PortsRead{}))();
    return true;
#else
    juce::ignoreUnused(device);
    return false;
#endif
}

const void* jackClientOf(juce::AudioIODevice& device)
{
#if JUCE_JACK
    auto* jack = dynamic_cast<juce::JackAudioIODevice*>(&device);
    return jack != nullptr ? jack->*member(Client{}) : nullptr;
#else
    juce::ignoreUnused(device);
    return nullptr;
#endif
}

bool jackDeviceLetGoOfItsClient(juce::AudioIODevice& device)
{
    return device.getTypeName() == "JACK" && jackClientOf(device) == nullptr;
}

void letJackDeviceGoOfItsClient(juce::AudioIODevice& device)
{
#if JUCE_JACK
    auto* jack = dynamic_cast<juce::JackAudioIODevice*>(&device);
    if (jack == nullptr)
        return;
    // As the device's own shutdown callback does: with no client its close calls nothing of the
    // library, and only stops its callbacks.
    jack->*member(Client{}) = nullptr;
    jack->close();
#else
    juce::ignoreUnused(device);
#endif
}

std::unique_ptr<juce::AudioIODevice> takeCurrentDevice(juce::AudioDeviceManager& manager)
{
    auto taken = std::move(manager.*member(ManagerDevice{}));
    // What a close does besides deleting the device (the load measurer starts afresh).
    manager.closeAudioDevice();
    return taken;
}

std::unique_ptr<juce::AudioIODevice> takeJackDeviceToClose(juce::AudioDeviceManager& manager)
{
#if JUCE_JACK
    auto& owned = manager.*member(ManagerDevice{});
    auto* jack = dynamic_cast<juce::JackAudioIODevice*>(owned.get());
    if (jack == nullptr || jack->*member(Client{}) == nullptr)
        return {};
    // Its callback is the manager's, stopped here where the manager is used; the device's blocks
    // are silent from now on.
    jack->stop();
    // A look at its ports queued on the message thread would run there while the device closes
    // elsewhere, or after it is deleted. The news that queues one no longer reaches the device
    // (endJackPortNewsInto), so the one queued is the last.
    auto& looks = jack->*member(PortsLookQueue{});
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
    // The queue's base class is private: only this cast reaches it.
    ((juce::AsyncUpdater&)looks).cancelPendingUpdate();
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return takeCurrentDevice(manager);
#else
    juce::ignoreUnused(manager);
    return {};
#endif
}

std::unique_ptr<juce::AudioIODevice> takeDeviceThatLostItsServer(juce::AudioDeviceManager& manager)
{
#if JUCE_JACK
    auto& owned = manager.*member(ManagerDevice{});
    auto* jack = dynamic_cast<juce::JackAudioIODevice*>(owned.get());
    // A device that keeps its client closes it when deleted, which ends the library's calls.
    if (jack == nullptr || jack->*member(Client{}) != nullptr)
        return {};
    // Told of the end while it opened, it may still say it is open, and play: stopped now, so that
    // nothing of the manager's is called from it later. With no client its close only stops it.
    if (jack->isOpen() || jack->isPlaying())
        jack->close();
    // The library may still queue the device's own look at its ports on the message thread, and
    // lets go of the client's ports at the next client opened in the program: a look after that
    // reaches state the library has freed. With no port and no channel left, a look finds nothing
    // changed and touches neither the library nor the device type.
    (jack->*member(ActiveInputs{})).clear();
    (jack->*member(ActiveOutputs{})).clear();
    (jack->*member(InputPorts{})).clear();
    (jack->*member(OutputPorts{})).clear();
    return takeCurrentDevice(manager);
#else
    juce::ignoreUnused(manager);
    return {};
#endif
}

bool learnJackDevices(juce::AudioDeviceManager& manager, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs)
{
#if JUCE_JACK
    for (auto* type : manager.getAvailableDeviceTypes())
        if (auto* jack = dynamic_cast<juce::JackAudioIODeviceType*>(type))
        {
            for (auto [names, found] : {std::pair{&(jack->*member(TypeInputs{})), &inputs},
                                        std::pair{&(jack->*member(TypeOutputs{})), &outputs}})
            {
                names->clear();
                for (const auto& name : *found)
                    names->addIfNotAlreadyThere(juce::String(name));
            }
            jack->*member(TypeScanned{}) = true;
            return true;
        }
#else
    juce::ignoreUnused(manager, inputs, outputs);
#endif
    return false;
}

std::function<std::unique_ptr<juce::AudioIODevice>()>
jackDeviceMaker(juce::AudioDeviceManager& manager, const juce::String& output, const juce::String& input)
{
#if JUCE_JACK
    juce::AudioIODeviceType* jack = nullptr;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (dynamic_cast<juce::JackAudioIODeviceType*>(type) != nullptr)
            jack = type;
    if (jack == nullptr || (output.isEmpty() && input.isEmpty()))
        return {};
    return [jack, output, input]() -> std::unique_ptr<juce::AudioIODevice>
    {
        // The device tells its type's listeners (the manager) of a change of its channels, as it
        // reads its ports. The read at its opening runs on the thread that opens it, before the
        // manager holds it, and the manager reads the channels itself as it takes it; the later
        // ones run on the message thread, where the manager hears of them as from the framework's
        // own device.
        return std::make_unique<juce::JackAudioIODevice>(
            input, output,
            [jack]
            {
                if (juce::MessageManager::existsAndIsCurrentThread())
                    (jack->*member(TypeListeners{}))();
            });
    };
#else
    juce::ignoreUnused(manager, output, input);
    return {};
#endif
}

juce::AudioDeviceManager::AudioDeviceSetup settledSetup(juce::AudioDeviceManager& manager,
                                                        juce::AudioDeviceManager::AudioDeviceSetup setup)
{
    // As the manager settles a setup it is given before it opens the device.
    auto& inputs = manager.*member(InputsNeeded{});
    auto& outputs = manager.*member(OutputsNeeded{});
    if (!setup.useDefaultInputChannels)
        inputs = setup.inputChannels.countNumberOfSetBits();
    if (!setup.useDefaultOutputChannels)
        outputs = setup.outputChannels.countNumberOfSetBits();
    juce::updateSetupChannels(setup, inputs, outputs);
    return setup;
}

std::unique_ptr<juce::AudioIODevice>
installOpenedDevice(juce::AudioDeviceManager& manager, std::unique_ptr<juce::AudioIODevice> device,
                    const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    auto& current = manager.*member(ManagerDevice{});
    auto& now = manager.*member(ManagerSetup{});
    if (setup != now)
        manager.sendChangeMessage();
    manager.closeAudioDevice();
    if (device == nullptr)
    {
        // As the manager is left by a device that did not open.
        now.inputDeviceName.clear();
        now.outputDeviceName.clear();
        return {};
    }
    // What the manager's own opening does once the device has opened.
    current = std::move(device);
    now = setup;
    now.sampleRate = (manager.*member(BestRate{}))(now.sampleRate);
    now.bufferSize = (manager.*member(BestBlock{}))(now.bufferSize);
    auto& typeName = manager.*member(ManagerType{});
    typeName = current->getTypeName();
    current->start((manager.*member(ManagerCallback{})).get());
    if (current->getLastError().isNotEmpty())
    {
        now.inputDeviceName.clear();
        now.outputDeviceName.clear();
        auto failed = std::move(current);
        manager.closeAudioDevice();
        return failed;
    }
    (manager.*member(SetupRead{}))();
    auto& setups = manager.*member(TypeSetups{});
    const auto& types = manager.getAvailableDeviceTypes();
    for (int i = 0; i < types.size() && i < setups.size(); ++i)
        if (types[i]->getTypeName() == typeName)
            *setups[i] = now;
    (manager.*member(SetupKept{}))();
    return {};
}

} // namespace vesk::host
