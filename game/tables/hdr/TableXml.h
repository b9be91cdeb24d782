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
// Files whose top level holds several elements use the top-level walk, and
// a loader that must tell an unreadable file from an empty one reads the
// XmlWalk it returns.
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

// The children of one element, walked the same way.
int32_t ForEachChild(const TiXmlElement& parent, const char* childName, XmlSiblings siblings,
                     const std::function<bool(const TiXmlElement&)>& take);

// How a walk ended. Default: nothing read.
struct XmlWalk {
    bool read { false };        // the document was loaded and parsed
    bool refused { false };     // an element was refused; the walk stopped there
    int32_t accepted { 0 };

    // Read, and no element refused.
    bool Complete() const { return read && !refused; }
};

using XmlTake = std::function<bool(const TiXmlElement&)>;

// The walk over the document's top level: its first element named firstName,
// then the following siblings as above.
XmlWalk LoadXmlTopLevel(const char* path, const char* firstName, XmlSiblings siblings, const XmlTake& take);
// The children of one element or of a document, walked the same way; `read`
// is always true. A null childName starts at the first child element.
XmlWalk WalkChildren(const TiXmlNode& parent, const char* childName, XmlSiblings siblings, const XmlTake& take);

// atoi of the attribute's text; nullopt when it is absent.
std::optional<int32_t> AttrInt(const TiXmlElement& element, const char* name);
// The attribute's raw bytes; nullopt when it is absent.
std::optional<KString> AttrText(const TiXmlElement& element, const char* name);
// The element's own text; the empty text when it has none.
KString ElementText(const TiXmlElement& element);
