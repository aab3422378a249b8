#pragma once

#include <filesystem>
#include <string_view>

namespace vesk::core
{

// Replaces the file at target with bytes so that a failure never destroys what was there:
// the bytes go to a temporary file in the same folder, are flushed and checked, and only then
// renamed over the target. Returns false (and leaves the target untouched, with no temporary
// file behind) when any step fails. The bytes are written as they are: no line-end translation.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) noexcept;

} // namespace vesk::core
