#pragma once

// The content store of the refresh side: reading one preset with its artwork reference, and
// saving a preset together with its control template.

#include "library/LibraryPaths.h"
#include "library/records/ControlTemplate.h"
#include "library/records/PresetRecord.h"

#include <string>

namespace vesk::library
{

// One preset record as the refresh side uses it.
struct PresetEntry
{
    Preset preset;           // the record's fields (its unknown top-level members are not kept)
    std::string templateRef; // the preset's "template_ref"
    std::string loadRef;     // the "ref" of its "load"; empty when it would lead outside the library
    std::string imageRef;    // "assets/<ref>" of the first manifest entry of its plug-in, or empty
};

// Reads presets/<presetId>.json. Throws std::runtime_error for an identifier that is not a
// plain file name (empty, ".", "..", a separator, absolute), and passes on the preset
// reader's errors ("no preset at ...", parse and type errors, a newer schema).
PresetEntry loadPresetEntry(const LibraryPaths& paths, const std::string& presetId);

// Writes the template (when given, without its extra keys) as templates/<templateId>.json,
// points the preset's template reference at it, then writes the preset as
// presets/<presetId>.json with its extra keys. Both identifiers are checked before anything is
// written; the writers' errors pass to the caller. The folders must exist.
void savePresetWithTemplate(const LibraryPaths& paths, StoredPreset preset,
                            const ControlTemplate* controlTemplate);
void savePresetWithTemplate(const LibraryPaths& paths, const Preset& preset,
                            const ControlTemplate* controlTemplate);

} // namespace vesk::library
