// Loading plug-ins and presets into the slots of the selected track: from a plug-in card, a
// preset card or a ".vst3" file. Every text of a load goes to the status line of the browser the
// load came from. Slot contents are not rack commands: a load edits the rack and the host itself
// and reports each edit to the rack dispatch.
#include "app/SlotLoading.h"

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
    {
        track.selectedSlot = {SlotKind::Voice, 0};
        track.selectedPage = 0;
        return track.selectedSlot;
    }
    if (track.selectedSlot.kind == SlotKind::Fx)
        return track.selectedSlot;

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
        hooks.choosePluginFile("Locate plugin for " + fromUtf8(card.vendor) + " " + name,
                               [self, slug, effectCard, name](const juce::File& file)
                               {
                                   if (self == nullptr || file == juce::File())
                                       return;
                                   self->pluginPaths.remember(slug, file);
                                   const auto start = self->loadStart();
                                   const auto target = self->chooseLoadTarget(effectCard);
                                   self->model.rackDispatch.edited();
                                   if (self->loadPluginInto(start.track, target, file))
                                       self->hooks.loaded();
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

    const auto start = loadStart();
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
    hooks.choosePluginFile("Load a VST3 into the selected slot (VOICE or FX)",
                           [self](const juce::File& file)
                           {
                               if (self == nullptr || file == juce::File())
                                   return;
                               auto& rack = self->model.set.rack;
                               const int track = rack.selectedTrack;
                               self->loadPluginInto(track, rack.track(track).selectedSlot, file);
                           });
}

bool SlotLoading::writeLoadedPlugin(int track, SlotRef target, const juce::File& file)
{
    auto& rackTrack = model.set.rack.track(track);
    if (target.kind == SlotKind::Fx &&
        (target.fxIndex < 0 || target.fxIndex >= static_cast<int>(rackTrack.fx.size())))
    {
        // No slot in the rack to show it: loading would leave an instance nobody hears or sees.
        return false;
    }
    // The open editor may show the instance about to be replaced.
    hooks.closeEditor();
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    if (!model.host.loadPlugin(track, target, file.getFullPathName(), name, descriptors))
        return false;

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
        rackTrack.selectedSlot = {SlotKind::Voice, 0};
        rackTrack.selectedPage = 0;
    }
    else
    {
        rackTrack.fx[static_cast<std::size_t>(target.fxIndex)] = std::move(slot);
    }
    return true;
}

bool SlotLoading::loadPluginInto(int track, SlotRef target, const juce::File& file)
{
    if (!writeLoadedPlugin(track, target, file))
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
    if (!writeLoadedPlugin(track, target, pluginFile))
    {
        hooks.presetStatus("Load failed: " + pluginFile.getFileName());
        return false;
    }
    const auto failure = applyPresetState(card, sidecar, track, target);
    if (failure.isNotEmpty())
    {
        // The new plug-in is in the slot all the same; the graph follows it so the rack plays
        // what it shows.
        model.rackDispatch.chainEdited();
        hooks.presetStatus(failure);
        return false;
    }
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

    if (auto* slot = model.set.rack.track(track).slot(target))
    {
        slot->presetName = card.title;
        for (const auto& [id, value] : model.host.loadedParameterValues(track, target))
            slot->parameters[id] = value;
    }
    model.host.setMacros(track, target, card.macros);
    model.rackDispatch.chainEdited();
    return {};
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

SlotLoading::LoadStart SlotLoading::loadStart() const
{
    const auto& rack = model.set.rack;
    const auto& track = rack.track(rack.selectedTrack);
    return {rack.selectedTrack, track.fx.size(), track.selectedSlot, track.selectedPage};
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
    const auto start = loadStart();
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
        hooks.choosePluginFile("Locate plugin for " + fromUtf8(card.vendor) + " " + product,
                               [self, card, sidecar, start, target, slug](const juce::File& file)
                               {
                                   if (self == nullptr)
                                       return;
                                   if (file == juce::File())
                                   {
                                       self->dropUnusedEffect(start, target);
                                       self->hooks.presetStatus("Load cancelled.");
                                       return;
                                   }
                                   self->pluginPaths.remember(slug, file);
                                   if (self->loadPresetInto(card, sidecar, start.track, target, file))
                                       self->hooks.loaded();
                                   else
                                       self->dropUnusedEffect(start, target);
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
