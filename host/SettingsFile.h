#pragma once

// What the two hand-written settings files share: their string escaping and their writing.

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace vesk::host::settings
{

// Appends text as a JSON string: in double quotes, with a quote and a backslash escaped by a
// backslash, backspace, tab, line feed, form feed and carriage return as \b \t \n \f \r, every other
// byte below 32 as \u00xx (lower-case hex), and everything else, non-ASCII UTF-8 included, as it is.
void appendJsonString(std::string& out, std::string_view text);

// Writes text (lines ended by line feeds) to file with every line feed turned into CR LF, creating
// the parent folder when it is missing. The old file stays whole when the write fails.
bool writeWithCrLf(const juce::File& file, std::string_view text);

// The file's whole text parsed with the framework's JSON reader; a void value when the file is not
// a readable file or its text is not JSON.
juce::var readJson(const juce::File& file);

// A property of a JSON object as UTF-8 text: empty when missing, else the value's text form.
std::string textProperty(const juce::var& object, const char* name);

} // namespace vesk::host::settings
