// VST3 plug-ins that describe their classes in UTF-16 only, made usable by the framework's
// VST3 hosting.
//
// A VST3 factory tells its classes' names outside ASCII in UTF-16, through IPluginFactory3.
// The VST3 SDK's own factory goes further for a class registered with a UTF-16 name: it
// refuses that class's 8-bit descriptions (getClassInfo and getClassInfo2 answer
// kResultFalse and an empty description). The framework's VST3 hosting finds, matches and
// creates plug-in classes by their 8-bit descriptions alone, so such a bundle lists no
// plug-in type and cannot be loaded: plug-ins named in accented Latin, Japanese or Arabic
// go missing although they work.
//
// Every program that links this layer has the framework's symbol lookups (dlsym) pass
// through Vst3Utf16Classes.cpp (the linker is told so in host/CMakeLists.txt). A module's
// "GetPluginFactory" is handed out as an entry of ours that calls the module's own and,
// when some class of the factory has a UTF-16 description but no 8-bit one, returns the
// factory seen through an adapter: it answers every call as the factory does, except that
// an 8-bit description the factory refuses is made from its UTF-16 one, texts in UTF-8,
// which the framework reads as UTF-8. Any other factory is handed out untouched. Scanning
// and loading therefore find such plug-ins by their real names, in the program and in the
// refresh tool alike, and nothing about other plug-ins changes.
#pragma once

#include <cstddef>
#include <string>

namespace vesk::host
{

// UTF-16 `text` (up to its first zero, at most `length` units) as UTF-8 that fits an 8-bit
// text field of `capacity` bytes with its terminating zero: cut after the last whole
// character that fits, never inside one. An unpaired surrogate becomes U+FFFD.
std::string utf8InField(const char16_t* text, std::size_t length, std::size_t capacity);

} // namespace vesk::host
