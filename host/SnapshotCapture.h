// The live snapshot capture that the rack controller calls for CaptureSnapshot: the
// current values of every loaded plug-in's listed parameters.
#pragma once

#include "core/SetModel.h"

#include <vector>

class JucePluginHost;

// For each track 0..15, the voice and then every effect in chain order: each slot in
// which the host has a plug-in loaded contributes the parameters the host lists for it
// (at most eight, in list order), each stored into the slot's parameter values and
// added as an entry with its stepped flag. Slots without a loaded plug-in add nothing.
std::vector<vesk::core::SnapshotEntry> captureRackSnapshot(JucePluginHost& host, vesk::core::Rack& rack);
