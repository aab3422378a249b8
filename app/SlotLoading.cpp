// Loading plug-ins and presets into the slots of the selected track: from a plug-in card, a
// preset card or a ".vst3" file. Every text of a load goes to the status line of the browser the
// load came from. Slot contents are not rack commands: a load edits the rack and the host itself
// and reports each edit to the rack dispatch.
#include "app/SlotLoading.h"

#include "app/FileChoices.h"
#include "host/Vst3State.h"
#include "library/PluginId.h"
#include "ui/Utf8.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace
{

using harvo::rack::ui::fromUtf8;
using vesk::core::SlotKind;
using vesk::core::SlotRef;

constexpr SlotRef voiceSlot{SlotKind::Voice, 0};

// A file a card names, when the name is an absolute path to something (a file, or a bundle
// folder) that exists. Index text is never trusted to be a path at all.
std::optional<juce::File> existingCardFile(const std::string& path)
{
    const auto text = fromUtf8(path);
    if (text.isEmpty() || !juce::File::isAbsolutePath(text))
        return std::nullopt;
    const juce::File file(text);
    if (!file.exists())
        return std::nullopt;
    return file;
}

// Whether the sidecar is a regular file inside the library folder once every link is followed:
// only such a file may reach a plug-in as its state.
bool isSidecarInLibrary(const juce::File& sidecar, const juce::File& libraryRoot)
{
    namespace fs = std::filesystem;
    if (libraryRoot == juce::File())
        return false;
    std::error_code error;
    const auto file = fs::canonical(sidecar.getFullPathName().toStdString(), error);
    if (error || !fs::is_regular_file(file, error) || error)
        return false;
    const auto root = fs::canonical(libraryRoot.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto [rootEnd, fileRest] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    return rootEnd == root.end() && fileRest != file.end();
}

// One plug-in file under any spelling of its path: a relative part, a link, a trailing
// separator. Reloading the plug-in in the slot only because its path reads differently would
// cut the sound, send a panic and close its editor for nothing.
bool samePluginFile(const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    const auto canonicalOf = [](const juce::File& file)
    {
        const fs::path path(file.getFullPathName().toStdString());
        std::error_code error;
        auto canonical = fs::weakly_canonical(path, error);
        return error ? path.lexically_normal() : canonical;
    };
    return canonicalOf(a) == canonicalOf(b);
}

} // namespace

SlotLoading::SlotLoading(AppModel& appModel, PluginPathStore& paths) : model(appModel), pluginPaths(paths) {}

SlotRef SlotLoading::chooseLoadTarget(bool toEffect)
{
    auto& track = model.set.rack.track(model.set.rack.selectedTrack);
    if (!toEffect)
        return selectVoice(track);
    if (track.selectedSlot.kind == SlotKind::Fx)
        return track.selectedSlot;
    return appendEffect(track);
}

SlotRef SlotLoading::selectVoice(vesk::core::Track& track)
{
    track.selectedSlot = {SlotKind::Voice, 0};
    track.selectedPage = 0;
    return track.selectedSlot;
}

SlotRef SlotLoading::appendEffect(vesk::core::Track& track)
{
    vesk::core::Slot slot;
    slot.kind = SlotKind::Fx;
    slot.name = "FX";
    slot.targetType = vesk::core::TargetType::VstFx;
    slot.inputChannelBase = -1;
    track.fx.push_back(std::move(slot));
    track.selectedSlot = {SlotKind::Fx, static_cast<std::int32_t>(track.fx.size()) - 1};
    track.selectedPage = 0;
    return track.selectedSlot;
}

juce::String SlotLoading::slotDisplayName(SlotRef slot)
{
    if (slot.kind == SlotKind::Voice)
        return "Voice";
    return "FX " + juce::String(slot.fxIndex + 1);
}

void SlotLoading::doLoadPluginCard(const vesk::library::PluginCard& card, const juce::ModifierKeys& modifiers)
{
    const auto name = fromUtf8(card.product);
    const auto slug = vesk::library::makePluginId(card.vendor, card.product);
    const bool effectCard = card.type == "fx";
    juce::WeakReference<SlotLoading> self(this);

    if (modifiers.isAltDown())
    {
        // Aimed at the selected track: an instrument replaces its voice, an effect its selected
        // effect, or with the voice selected goes after the chain.
        const int trackIndex = model.set.rack.selectedTrack;
        const auto selection = model.set.rack.track(trackIndex).selectedSlot;
        const bool appends = effectCard && selection.kind != SlotKind::Fx;
        const auto aim = aimAt(trackIndex, effectCard ? selection : voiceSlot);
        hooks.choosePluginFile(
            "Locate plugin for " + fromUtf8(card.vendor) + " " + name,
            [self, slug, effectCard, appends, aim, name](const juce::File& file)
            {
                if (self == nullptr || file == juce::File())
                    return;
                if (const auto text = notAPluginText(file); text.isNotEmpty())
                {
                    self->hooks.pluginStatus(text);
                    return;
                }
                const auto where = appends ? (self->sameSet(aim) ? std::optional(aim.slot) : std::nullopt)
                                           : self->whereNow(aim);
                if (!where)
                {
                    self->reportMissed(aim, self->hooks.pluginStatus);
                    return;
                }
                const auto start = self->loadStart(aim.track);
                auto& track = self->model.set.rack.track(aim.track);
                const auto target = appends ? appendEffect(track) : effectCard ? *where : selectVoice(track);
                self->model.rackDispatch.edited();
                if (self->loadPluginInto(aim.track, target, file))
                {
                    // Remembered once it loaded: a choice that is no plug-in would fail every
                    // later tap of the card.
                    self->pluginPaths.remember(slug, file);
                    self->hooks.loaded();
                }
                else
                {
                    self->dropUnusedEffect(start, target);
                    self->hooks.pluginStatus("Couldn't load " + name + ".");
                }
            });
        return;
    }

    auto file = existingCardFile(card.path);
    if (!file)
        file = pluginPaths.find(slug);
    if (!file)
    {
        hooks.pluginStatus(
            name +
            juce::String(juce::CharPointer_UTF8(
                " isn't available yet. Refresh Library, or hold \xe2\x8c\xa5 while tapping to locate it.")));
        return;
    }

    const auto start = loadStart(model.set.rack.selectedTrack);
    const auto target = chooseLoadTarget(effectCard);
    model.rackDispatch.edited();
    hooks.pluginStatus("Loading " + name + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")));
    // Creating the plug-in blocks; posting it lets the status and the new slot show first. The
    // weak reference drops the load when this object has gone in between.
    juce::MessageManager::callAsync(
        [self, start, target, pluginFile = *file, name]
        {
            if (self == nullptr)
                return;
            if (self->loadPluginInto(start.track, target, pluginFile))
                self->hooks.loaded();
            else
            {
                self->dropUnusedEffect(start, target);
                self->hooks.pluginStatus("Couldn't load " + name + ".");
            }
        });
}

void SlotLoading::doLoadPluginFile()
{
    juce::WeakReference<SlotLoading> self(this);
    const int trackIndex = model.set.rack.selectedTrack;
    const auto aim = aimAt(trackIndex, model.set.rack.track(trackIndex).selectedSlot);
    hooks.choosePluginFile("Load a VST3 into the selected slot (VOICE or FX)",
                           [self, aim](const juce::File& file)
                           {
                               if (self == nullptr || file == juce::File())
                                   return;
                               if (const auto text = notAPluginText(file); text.isNotEmpty())
                               {
                                   self->hooks.pluginStatus(text);
                                   return;
                               }
                               if (const auto where = self->whereNow(aim))
                                   self->loadPluginInto(aim.track, *where, file);
                               else
                                   self->reportMissed(aim, self->hooks.pluginStatus);
                           });
}

SlotLoading::Put SlotLoading::putPlugin(int track, SlotRef target, const juce::File& file,
                                        const juce::MemoryBlock* state)
{
    auto& rackTrack = model.set.rack.track(track);
    if (target.kind == SlotKind::Fx &&
        (target.fxIndex < 0 || target.fxIndex >= static_cast<int>(rackTrack.fx.size())))
    {
        // No slot in the rack to show it: loading would leave an instance nobody hears or sees.
        return Put::noPlugin;
    }
    auto prepared = model.host.preparePlugin(file.getFullPathName());
    if (!prepared)
        return Put::noPlugin;
    // Nothing plays the new instance yet: a state it refuses costs nothing but the instance.
    if (state != nullptr && !JucePluginHost::applyState(*prepared->record.instance, *state))
        return Put::noState;
    // The preset's whole state stands for the slot's sound until the next save writes one.
    if (state != nullptr && !vesk::host::lacksProcessorPart(*state))
        prepared->record.lastState = *state;

    // The open editor may show the instance about to be replaced.
    hooks.closeEditor();
    const auto descriptors = prepared->record.descriptors;
    const auto name = prepared->name;
    // A slot whose plug-in this machine could not load names the only copy of its sound.
    if (const auto* held = rackTrack.slot(target))
        model.host.displaceUnloaded(track, target, *held);
    model.host.install(track, target, std::move(*prepared));
    // Values captured from the plug-in that was there would move the new one's parameters.
    model.controller.morph.forgetSlot(track, target);

    const auto* previous = rackTrack.slot(target);
    vesk::core::Slot slot = previous != nullptr ? *previous : vesk::core::Slot{};
    const bool voice = target.kind == SlotKind::Voice;
    slot.kind = voice ? SlotKind::Voice : SlotKind::Fx;
    slot.name = name;
    slot.presetName.clear();
    slot.targetType = voice ? vesk::core::TargetType::VstInstrument : vesk::core::TargetType::VstFx;
    slot.identityFormat = "vst3";
    slot.identityPath = file.getFullPathName().toStdString();
    slot.parameters.clear();
    for (const auto& descriptor : descriptors)
        slot.parameters[descriptor.id] = descriptor.defaultValue;

    if (voice)
    {
        rackTrack.voice = std::move(slot);
        selectVoice(rackTrack);
    }
    else
    {
        rackTrack.fx[static_cast<std::size_t>(target.fxIndex)] = std::move(slot);
    }
    return Put::loaded;
}

bool SlotLoading::loadPluginInto(int track, SlotRef target, const juce::File& file)
{
    if (putPlugin(track, target, file, nullptr) != Put::loaded)
    {
        juce::Logger::writeToLog("Vesk Rack: VST3 load failed for " + file.getFullPathName());
        return false;
    }
    model.engine.rebuildGraph(model.host, model.set.rack);
    model.engine.panic();
    model.rackDispatch.edited();
    return true;
}

bool SlotLoading::loadPresetInto(const vesk::library::BrowserCard& card, const juce::File& sidecar, int track,
                                 SlotRef target, const juce::File& pluginFile)
{
    // Checked again here: the files may have changed while a locate chooser was open.
    if (const auto problem = presetStateProblem(card, sidecar); problem.isNotEmpty())
    {
        hooks.presetStatus(problem);
        return false;
    }
    juce::MemoryBlock state;
    if (!sidecar.loadFileAsData(state))
    {
        hooks.presetStatus("Apply failed.");
        return false;
    }
    switch (putPlugin(track, target, pluginFile, &state))
    {
        case Put::noPlugin:
            hooks.presetStatus("Load failed: " + pluginFile.getFileName());
            return false;
        case Put::noState:
            hooks.presetStatus("Apply failed.");
            return false;
        case Put::loaded:
            break;
    }
    notePreset(card, track, target);
    hooks.presetStatus("Loaded " + fromUtf8(card.product) +
                       juce::String(juce::CharPointer_UTF8(" \xe2\x86\x92 ")) + fromUtf8(card.title) +
                       presetMismatchText(card, track, target));
    return true;
}

juce::String SlotLoading::applyPresetState(const vesk::library::BrowserCard& card, const juce::File& sidecar,
                                           int track, SlotRef target)
{
    if (const auto problem = presetStateProblem(card, sidecar); problem.isNotEmpty())
        return problem;
    if (!model.host.loadState(track, target, sidecar))
        return "Apply failed.";
    notePreset(card, track, target);
    return {};
}

void SlotLoading::notePreset(const vesk::library::BrowserCard& card, int track, SlotRef target)
{
    if (auto* slot = model.set.rack.track(track).slot(target))
    {
        slot->presetName = card.title;
        for (const auto& [id, value] : model.host.loadedParameterValues(track, target))
            slot->parameters[id] = value;
    }
    model.host.setMacros(track, target, card.macros);
    model.rackDispatch.chainEdited();
}

juce::String SlotLoading::presetStateProblem(const vesk::library::BrowserCard& card,
                                             const juce::File& sidecar) const
{
    if (card.loadMechanism != "vesk_state" || card.loadRef.empty())
        return "Unsupported preset state.";
    if (!isSidecarInLibrary(sidecar, hooks.libraryRoot()))
        return "Missing sidecar.";
    return {};
}

SlotLoading::LoadStart SlotLoading::loadStart(int trackIndex) const
{
    const auto& track = model.set.rack.track(trackIndex);
    return {trackIndex, track.fx.size(), track.selectedSlot, track.selectedPage};
}

SlotLoading::Aim SlotLoading::aimAt(int trackIndex, SlotRef slot) const
{
    Aim aim;
    aim.set = model.setGeneration;
    aim.track = trackIndex;
    aim.slot = slot;
    const auto plugin = model.host.instance(trackIndex, slot);
    aim.plugin = plugin;
    aim.heldPlugin = plugin != nullptr;
    if (const auto* held = model.set.rack.track(trackIndex).slot(slot); held != nullptr && !aim.heldPlugin)
        aim.content = *held;
    return aim;
}

std::optional<SlotRef> SlotLoading::whereNow(const Aim& aim) const
{
    if (!sameSet(aim))
        return std::nullopt;
    const auto& track = model.set.rack.track(aim.track);
    if (aim.heldPlugin)
    {
        // Its plug-in is still alive only while something holds it; the host holding it in a
        // slot of the same kind is where the slot is now.
        const auto plugin = aim.plugin.lock();
        if (plugin == nullptr)
            return std::nullopt;
        if (aim.slot.kind == SlotKind::Voice)
            return track.voice && model.host.instance(aim.track, voiceSlot) == plugin
                       ? std::optional(voiceSlot)
                       : std::nullopt;
        for (std::size_t i = 0; i < track.fx.size(); ++i)
            if (const SlotRef ref{SlotKind::Fx, static_cast<std::int32_t>(i)};
                model.host.instance(aim.track, ref) == plugin)
                return ref;
        return std::nullopt;
    }
    if (model.host.hasPlugin(aim.track, aim.slot))
        return std::nullopt;
    const auto* held = track.slot(aim.slot);
    if (held == nullptr || !aim.content)
        return held == nullptr && !aim.content ? std::optional(aim.slot) : std::nullopt;
    const auto& was = *aim.content;
    const bool same = held->kind == was.kind && held->name == was.name &&
                      held->targetType == was.targetType && held->identityPath == was.identityPath &&
                      held->inputDevice == was.inputDevice && held->inputChannelBase == was.inputChannelBase;
    return same ? std::optional(aim.slot) : std::nullopt;
}

void SlotLoading::reportMissed(const Aim& aim, const std::function<void(const juce::String&)>& status) const
{
    const auto text = sameSet(aim)
                          ? "Not loaded: " + slotDisplayName(aim.slot) + " of track " +
                                juce::String(aim.track + 1) + " changed while the file was being chosen."
                          : juce::String("Not loaded: the set changed while the file was being chosen.");
    juce::Logger::writeToLog("Vesk Rack: " + text);
    status(text);
}

juce::String SlotLoading::notAPluginText(const juce::File& chosen)
{
    if (mayBePlugin(chosen))
        return {};
    return "Not loaded: " + chosen.getFileName().quoted() + " is a folder, not a plug-in.";
}

void SlotLoading::dropUnusedEffect(const LoadStart& start, SlotRef target)
{
    // Only the slot this load appended, still last, still without a plug-in: anything the user
    // did to the chain in between stays.
    auto& track = model.set.rack.track(start.track);
    if (target.kind != SlotKind::Fx || target.fxIndex != static_cast<int>(start.effects) ||
        track.fx.size() != start.effects + 1 || model.host.hasPlugin(start.track, target))
        return;
    const auto& appended = track.fx.back();
    if (!appended.identityPath.empty() || appended.targetType != vesk::core::TargetType::VstFx)
        return;
    track.fx.pop_back();
    if (track.selectedSlot == target)
    {
        track.selectedSlot = start.selection;
        track.selectedPage = start.page;
    }
    model.rackDispatch.edited();
}

juce::String SlotLoading::presetMismatchText(const vesk::library::BrowserCard& card, int track,
                                             SlotRef target) const
{
    const auto* slot = model.set.rack.track(track).slot(target);
    const auto loaded = slot != nullptr ? fromUtf8(slot->name) : juce::String();
    const auto want = fromUtf8(card.product);
    if (loaded.isEmpty() || want.isEmpty() || loaded.containsIgnoreCase(want) ||
        want.containsIgnoreCase(loaded))
        return {};
    return juce::String(juce::CharPointer_UTF8("  \xe2\x80\x94 (preset is for ")) + want + ", plugin is " +
           loaded + ")";
}

bool SlotLoading::presetPluginIsLoaded(const vesk::library::BrowserCard& card, int track,
                                       SlotRef target) const
{
    if (card.product.empty() || !model.host.hasPlugin(track, target))
        return false;
    const auto* slot = model.set.rack.track(track).slot(target);
    if (slot == nullptr || slot->identityPath.empty() ||
        !juce::File::isAbsolutePath(fromUtf8(slot->identityPath)))
        return false;
    // The same plug-in is the same file: the card's own, or the one remembered for its identifier.
    const juce::File loaded(fromUtf8(slot->identityPath));
    if (const auto own = existingCardFile(card.pluginPath))
        return samePluginFile(*own, loaded);
    const auto slug = vesk::library::makePluginId(card.vendor, card.product);
    if (const auto remembered = pluginPaths.find(slug); remembered && samePluginFile(*remembered, loaded))
        return true;
    // A card that names no file stands for its vendor's product: the slot's plug-in is that one
    // when it says so itself.
    if (!card.pluginPath.empty() || card.vendor.empty())
        return false;
    const auto instance = model.host.instance(track, target);
    if (instance == nullptr)
        return false;
    const auto description = instance->getPluginDescription();
    return vesk::library::makePluginId(description.manufacturerName.toStdString(),
                                       description.name.toStdString()) == slug;
}

bool SlotLoading::doLoadPreset(const vesk::library::BrowserCard& card, const juce::File& sidecar,
                               const juce::ModifierKeys& modifiers)
{
    // A preset whose state cannot be applied changes nothing: the sound in use stays.
    if (const auto problem = presetStateProblem(card, sidecar); problem.isNotEmpty())
    {
        hooks.presetStatus(problem);
        return false;
    }
    const auto start = loadStart(model.set.rack.selectedTrack);
    const int track = start.track;
    const auto target = chooseLoadTarget(card.kind == "fx");
    model.rackDispatch.edited();
    const bool alt = modifiers.isAltDown();
    const auto product = fromUtf8(card.product);

    if (!alt && presetPluginIsLoaded(card, track, target))
    {
        const auto failure = applyPresetState(card, sidecar, track, target);
        hooks.presetStatus(failure.isNotEmpty()
                               ? failure
                               : "Loaded " + fromUtf8(card.title) + " into " + slotDisplayName(target));
        return failure.isEmpty();
    }

    // Every way below ends with the card's plug-in in the target, or without the effect slot
    // that the target rule appended for it.
    const auto loadFrom = [this, &card, &sidecar, start, target](const juce::File& pluginFile)
    {
        const bool loaded = loadPresetInto(card, sidecar, start.track, target, pluginFile);
        if (!loaded)
            dropUnusedEffect(start, target);
        return loaded;
    };

    if (!alt)
        if (const auto own = existingCardFile(card.pluginPath))
            return loadFrom(*own);

    const auto slug = vesk::library::makePluginId(card.vendor, card.product);
    if (alt)
    {
        hooks.presetStatus("Locating " + product + juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")));
        juce::WeakReference<SlotLoading> self(this);
        hooks.choosePluginFile(
            "Locate plugin for " + fromUtf8(card.vendor) + " " + product,
            [self, card, sidecar, start, aim = aimAt(track, target), slug](const juce::File& file)
            {
                if (self == nullptr)
                    return;
                // An answer for a set that is gone touches nothing of the set shown now.
                const auto dropAppended = [&]
                {
                    if (self->sameSet(aim))
                        self->dropUnusedEffect(start, aim.slot);
                };
                if (file == juce::File())
                {
                    dropAppended();
                    self->hooks.presetStatus("Load cancelled.");
                    return;
                }
                if (const auto text = notAPluginText(file); text.isNotEmpty())
                {
                    dropAppended();
                    self->hooks.presetStatus(text);
                    return;
                }
                const auto where = self->whereNow(aim);
                if (!where)
                {
                    dropAppended();
                    self->reportMissed(aim, self->hooks.presetStatus);
                    return;
                }
                if (self->loadPresetInto(card, sidecar, aim.track, *where, file))
                {
                    self->pluginPaths.remember(slug, file);
                    self->hooks.loaded();
                }
                else
                {
                    self->dropUnusedEffect(start, *where);
                }
            });
        return false;
    }

    if (const auto remembered = pluginPaths.find(slug))
        return loadFrom(*remembered);
    dropUnusedEffect(start, target);
    hooks.presetStatus("Couldn't resolve " + product +
                       juce::String(juce::CharPointer_UTF8(
                           " \xe2\x80\x94 Refresh Library  (\xe2\x8c\xa5-click LOAD to locate it)")));
    return false;
}
