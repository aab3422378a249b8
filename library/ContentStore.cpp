/*
 * Loads one preset together with its load and image references, and saves a preset along with its
 * control template. Identifiers become file names, so they are checked before a path is built from
 * them.
 */
#include "library/ContentStore.h"

#include "library/PluginId.h"
#include "library/records/AssetManifest.h"

namespace vesk::library
{

PresetEntry loadPresetEntry(const LibraryPaths& paths, const std::string& presetId)
{
    requireSafeIdentifier(presetId, "preset");
    PresetEntry entry;
    entry.preset = readPreset(paths.presets / (presetId + ".json")).preset;
    entry.templateRef = entry.preset.templateRef;
    if (isLibraryRef(entry.preset.load.ref))
        entry.loadRef = entry.preset.load.ref;

    const auto& identity = entry.preset.pluginIdentity;
    // With neither vendor nor product there is nothing to match, so the manifest is not read.
    if (identity.vendor.empty() && identity.product.empty())
        return entry;
    const std::string pluginId = makePluginId(identity.vendor, identity.product);
    for (const auto& asset : readAssetManifest(paths.assets / "manifest.json").assets)
    {
        if (makePluginId(asset.vendor, asset.product) != pluginId)
            continue;
        const std::string imageRef = "assets/" + asset.ref;
        // An entry leading outside the library is passed over, and the search goes on to the
        // plug-in's next one.
        if (isLibraryRef(imageRef))
        {
            entry.imageRef = imageRef;
            break;
        }
    }
    return entry;
}

void savePresetWithTemplate(const LibraryPaths& paths, StoredPreset preset,
                            const ControlTemplate* controlTemplate)
{
    requireSafeIdentifier(preset.preset.presetId, "preset");
    if (controlTemplate != nullptr)
    {
        requireSafeIdentifier(controlTemplate->templateId, "template");
        StoredTemplate stored;
        stored.tmpl = *controlTemplate;
        // The template goes first: if this throws, no preset is written that points at a missing
        // template. If the preset's write fails instead, the new template file stays behind.
        writeTemplate(stored, paths.templates / (controlTemplate->templateId + ".json"));
        preset.preset.templateRef = controlTemplate->templateId;
    }
    writePreset(preset, paths.presets / (preset.preset.presetId + ".json"));
}

void savePresetWithTemplate(const LibraryPaths& paths, const Preset& preset,
                            const ControlTemplate* controlTemplate)
{
    // Only the preset member is filled, so this overload has no extra keys to pass on.
    StoredPreset stored;
    stored.preset = preset;
    savePresetWithTemplate(paths, std::move(stored), controlTemplate);
}

} // namespace vesk::library
