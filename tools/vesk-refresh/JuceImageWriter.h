#pragma once

#include "library/ArtworkImport.h"

namespace vesk::refresh
{

// Decodes a PNG or JPEG image, scales it down to fit maxSize × maxSize (keeping its shape;
// smaller images stay as they are) and stores it as PNG, replacing the target whole.
class JuceImageWriter final : public library::ArtworkImageWriter
{
public:
    bool write(const std::filesystem::path& source, const std::filesystem::path& target,
               int maxSize) override;
};

} // namespace vesk::refresh
