#pragma once

// The library's two index files, "index/browser-index.json" and "index/plugin-index.json":
// the only library files the running program reads.

#include "library/IndexRecords.h"
#include "library/LibraryPaths.h"

#include <vector>

namespace vesk::library
{

// The cards of the browser index, in file order. A file that cannot be opened gives no
// cards. Damaged text throws the JSON library's parse error; a member of the wrong type throws
// its type error naming the card and key. A load or image reference that leads outside the
// library folder is read as empty (missing).
std::vector<BrowserCard> readBrowserIndex(const LibraryPaths& paths);

// The entries of the plug-in index, in file order; failures as for readBrowserIndex. A
// missing "type" reads as "instrument", a missing "source" as "nks".
std::vector<PluginCard> readPluginIndex(const LibraryPaths& paths);

// Replace the index file with the given list, in list order, byte-exact: keys in ascending
// byte order, two-space indentation, CR LF line ends. The index folder must exist. The text is
// made in full before the file is touched and then swapped in whole; any failure (a string
// that is not UTF-8, a folder that cannot be written) throws and leaves the previous file.
void writeBrowserIndex(const std::vector<BrowserCard>& cards, const LibraryPaths& paths);
void writePluginIndex(const std::vector<PluginCard>& plugins, const LibraryPaths& paths);

} // namespace vesk::library
