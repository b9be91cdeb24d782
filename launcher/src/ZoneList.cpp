/*
 * Downloads the zone list and reads it into the launcher context: build and version, update
 * address, and the servers of two zones. LoadZoneList clears the recommended servers, fetches the
 * file and passes it to ReadZoneList, which appends to them. Zone and server names are converted
 * from UTF-8 to GBK on the way in.
 */
#include "ZoneList.h"

#include "LauncherLog.h"
#include "LauncherUpdate.h"
#include "PlatCodePage.h"
#include "PlatFiles.h"
#include "PlatXmlText.h"

#include <cstdlib>
#include <tinyxml.h>

namespace {

std::string Attribute(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? value : "";
}

// A missing attribute and one that is no number both give 0, so a caller that must tell absence
// apart asks for the attribute first, as ReadZoneList does for build_code.
int32_t NumberAttribute(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? int32_t(std::atoi(value)) : 0;
}

std::string FromUtf8(const std::string& text)
{
    return plat::ConvertText(text, plat::CodePage::Utf8, plat::CodePage::Gbk);
}

ServerEntry ReadServer(const TiXmlElement& element, const std::string& zoneName)
{
    ServerEntry server;
    server.name = FromUtf8(Attribute(element, "name"));
    server.id = NumberAttribute(element, "id");
    server.state = NumberAttribute(element, "state");
    server.serverTag = NumberAttribute(element, "server_tag");
    // A server in state 3 keeps an empty fetchURL, even if the element has one.
    if (server.state != 3)
        server.fetchURL = Attribute(element, "fetch_url");
    server.zoneName = zoneName;
    return server;
}

// The file's bytes, parsed only when they nest no deeper than a zone list
// can: the reader recurses per level, and the file comes from a server.
bool ParseZoneList(const char* fileName, TiXmlDocument& document)
{
    std::string bytes;
    return plat::ReadFileBytes(fileName, bytes) && plat::ParseOutsideXml(document, bytes, kZoneListEncoding);
}

} // namespace

bool ReadZoneList(LauncherContext& context, const char* fileName)
{
    TiXmlDocument document;
    if (!ParseZoneList(fileName, document) || !document.RootElement()) {
        WriteLog("load zonelist.xml file faild !\n");
        return false;
    }
    const TiXmlElement& root = *document.RootElement();
    // Build and version keep their earlier values when the file lacks them, while updateURL below
    // is reset to empty.
    if (const TiXmlElement* info = root.FirstChildElement("gameVerInfo")) {
        if (info->Attribute("build_code"))
            context.serverBuild = NumberAttribute(*info, "build_code");
        if (info->Attribute("version"))
            context.serverVersion = Attribute(*info, "version");
    }
    const TiXmlElement* update = root.FirstChildElement("update_url");
    context.updateURL = update && update->GetText() ? update->GetText() : "";

    const TiXmlElement* zone = root.FirstChildElement("bigzone");
    for (int32_t round = 0; round < 2 && zone; ++round, zone = zone->NextSiblingElement()) {
        std::string zoneName = FromUtf8(Attribute(*zone, "name"));
        std::vector<ServerEntry> servers;
        for (const TiXmlElement* element = zone->FirstChildElement("server"); element;
             element = element->NextSiblingElement()) {
            servers.push_back(ReadServer(*element, zoneName));
            // The limit of two spans both zones, in file order. The copy is taken here because the
            // list is moved away below.
            if (servers.back().serverTag == 2 && context.recommendedServers.size() < 2)
                context.recommendedServers.push_back(servers.back());
        }
        // The name is already GBK here, so the constants must hold the same bytes.
        if (zoneName == kTelecomZone)
            context.telecomServers = std::move(servers);
        else if (zoneName == kNetcomZone)
            context.netcomServers = std::move(servers);
    }
    return true;
}

bool LoadZoneList()
{
    LauncherContext& context = *GetLauncherContext();
    // Without this, a second load would find the two places taken and keep the old servers.
    context.recommendedServers.clear();
    if (!DownloadToFile(context.launchURL, kZoneListFile, false))
        return false;
    return ReadZoneList(context, kZoneListFile);
}
