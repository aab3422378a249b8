#pragma once

// The records of the library's two index files: one card per preset for the preset
// browser and one entry per plug-in for the plug-in browser. Plain value types; a
// default-constructed record is all empty strings, zeros, false and empty lists.

#include <string>
#include <vector>

namespace vesk::library
{

// One macro of a preset card.
struct CardMacro
{
    int paramIndex = 0; // number of the plug-in parameter the macro moves
    std::string label;  // label shown for the macro

    bool operator==(const CardMacro&) const = default;
};

// One preset card of "index/browser-index.json".
struct BrowserCard
{
    std::string presetId;
    std::string title;
    std::string subtitle; // vendor and product joined by " · "
    std::string imageRef; // library-relative path of the card image, empty when none
    std::string category;
    std::string character; // character words joined by " · "
    std::string vendor;
    std::string product;
    bool favorite = false;
    std::string kind; // "instrument" or "fx"
    std::string bank;
    std::string pack;
    std::string author;
    std::string loadMechanism; // "vesk_state": a raw plug-in state in a sidecar file
    std::string loadRef;       // where that state lies, relative to the library folder
    bool sourceDependent = false;
    std::string pluginPath;
    std::string pluginFormat;
    std::string pluginUniqueId;
    std::vector<CardMacro> macros;

    bool operator==(const BrowserCard&) const = default;
};

// One plug-in entry of "index/plugin-index.json".
struct PluginCard
{
    std::string pluginId; // slug of the vendor, "__", slug of the product
    std::string vendor;
    std::string product;
    std::string type;     // "instrument", "fx", or the registry's kind / "unknown"
    std::string imageRef; // library-relative path of the plug-in image, empty when none
    int presetCount = 0;
    std::vector<std::string> categories; // first-seen order, no repeats
    std::string source;                  // "nks", "vst3_scan" or "both"
    std::string path;
    std::string format;
    std::string uniqueId;

    bool operator==(const PluginCard&) const = default;
};

} // namespace vesk::library
