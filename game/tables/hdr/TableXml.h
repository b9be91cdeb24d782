#pragma once
// The XML tables' one walk over TinyXML. A loader opens the file under the
// configured name exactly (no extension added), takes the first child of a
// given name and then its following siblings, of the same name or of any
// name, and hands each element to a function that makes one record. A
// function that refuses an element (returns false) stops the walk; the
// records made before it stay.
//
//     LoadXml(path, "Root", "Item", XmlSiblings::SameName, [](const TiXmlElement& e) {
//         std::optional<int32_t> id = AttrInt(e, "id");
//         if (!id) return false;
//         ...
//         return true;
//     });
//
// Attributes come back as std::optional, so an absent attribute differs
// from an empty one. Numbers read as atoi does.
//
// Main thread only.

#include "KString.h"

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <optional>

// Which siblings follow the first named child.
enum class XmlSiblings : uint8_t { SameName, AnyName };

// The walk: root element named rootName (null: whatever the root is), then
// its children as above. Returns the number of elements accepted; 0 when the
// file cannot be read or parsed.
int32_t LoadXml(const char* path, const char* rootName, const char* childName, XmlSiblings siblings,
                const std::function<bool(const TiXmlElement&)>& take);

// The child elements of an element or of a whole document, walked the same
// way; a null childName starts at the first child element of any name.
int32_t ForEachChild(const TiXmlNode& parent, const char* childName, XmlSiblings siblings,
                     const std::function<bool(const TiXmlElement&)>& take);

// Reads and parses the file into document; false when it cannot be read or
// parsed. For files whose records stand at the top level, without a root.
bool OpenXml(const char* path, TiXmlDocument& document);

// atoi of the attribute's text; nullopt when it is absent.
std::optional<int32_t> AttrInt(const TiXmlElement& element, const char* name);
// The attribute's raw bytes; nullopt when it is absent.
std::optional<KString> AttrText(const TiXmlElement& element, const char* name);
// The element's own text; the empty text when it has none.
KString ElementText(const TiXmlElement& element);
