#pragma once
// The zone list: the newest build, the folder of the update packages and
// the game servers, downloaded at every start from launchURL into
// "zonelist.xml" and read into the context.

#include "LauncherContext.h"
#include "PlatXmlDepth.h"

inline constexpr const char* kZoneListFile = "zonelist.xml";
// The two zone names, in GBK.
inline constexpr const char* kTelecomZone = "\xB5\xE7\xD0\xC5\xC7\xF8";
inline constexpr const char* kNetcomZone = "\xCD\xF8\xCD\xA8\xC7\xF8";

// The list's names are UTF-8 when its declaration says so, as the reader
// detects it.
inline constexpr plat::XmlEncoding kZoneListEncoding = plat::XmlEncoding::Detect;

// True when the list was downloaded and parsed into the context.
[[nodiscard]] bool LoadZoneList();
// Reads an already downloaded zone list file into the context.
[[nodiscard]] bool ReadZoneList(LauncherContext& context, const char* fileName);
