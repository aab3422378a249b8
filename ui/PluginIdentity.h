// Which plug-in instance a view showed in a slot. A slot's place says too little: with two
// instances of one plug-in on a track and the first removed (from a controller), the second moves
// into its place with the same name and the same knobs ("p0", "p1", ... match on any plug-in), and
// a knob tied to the place alone would turn the other effect. A control tied to the instance it
// showed acts only while that very instance is still shown.
//
// The instance is held weakly: the identity keeps no plug-in alive, and since it keeps the
// instance's shared bookkeeping, no later instance can ever compare equal to it, even one made at
// the same address. An empty identity stands for a slot without a plug-in instance.
#pragma once

#include <memory>

namespace harvo::rack::ui
{

class PluginIdentity
{
public:
    PluginIdentity() = default;
    template <typename Instance>
    explicit PluginIdentity(const std::shared_ptr<Instance>& instance) : held(instance)
    {
    }

    // The same instance (or both none), whether or not it still exists.
    bool operator==(const PluginIdentity& other) const
    {
        return !held.owner_before(other.held) && !other.held.owner_before(held);
    }

private:
    std::weak_ptr<const void> held;
};

} // namespace harvo::rack::ui
