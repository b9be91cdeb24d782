#pragma once
// Rich-text tests: the frame fixture with a font of fixed advances (6 pixels
// a byte, 12 a cached double-byte character, height 12), an emote record,
// an item with its icon, and a player name for "%u".

#include "ChatEmoteTable.h"
#include "FrameClasses.h"
#include "ItemTable.h"
#include "KFont.h"
#include "KPlatform.h"
#include "KTexture.h"
#include "ScriptCall.h"
#include "UiTestFixture.h"

#include <tinyxml.h>

// The double-byte character "ni" in GBK, and one the font has not cached.
inline constexpr const char* kCachedWide = "\xC4\xE3";
inline constexpr const char* kUncachedWide = "\xBA\xC3";

class RichTextTest : public UiTest, public ScriptServices {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        InstallScriptServices(this);
        KFTFont* font = client.ftFonts.InsertOne(0);
        font->height = 12;
        glyphs.name = "glyphs";
        font->texture = &glyphs;
        for (int32_t c = 0x20; c < 0x7F; ++c) {
            KChar_Image glyph {};
            glyph.advance = glyph.width = 6;
            glyph.height = 12;
            glyph.uRight = glyph.vBottom = 1;
            font->byteMap.Set(uint8_t(c), glyph);
        }
        KChar_Image wide {};
        wide.advance = 12;
        font->wideMap.Set(uint16_t(AnsiToUtf16Char(kCachedWide)), 0);
        font->indexMap.Set(0, wide);

        emote.id = 5;
        emote.shortcut = "/smile";
        // Records are made and freed the tables' way.
        ChatEmoteInfo* listed = NewRecord<ChatEmoteInfo>();
        *listed = emote;
        ChatEmoteList.append(listed);
        ItemInfoSlots.prepare();
        ItemInfo* item = NewRecord<ItemInfo>();
        item->guid = 123;
        item->name = "Sword";
        item->color = 2;
        item->cl_icon = &icon;
        ItemInfoSlots.put(123, item);
    }

    void TearDown() override
    {
        ChatEmoteList.clearAndFree();
        ItemInfoSlots.clearAndFree();
        client.ftFonts.Destroy();
        InstallScriptServices(nullptr);
        UiTest::TearDown();
    }

    const KString& MyUnitName() const override { return myName; }

    // The elements of the markup, each read with the given colours.
    std::vector<std::unique_ptr<TTextElement>> Read(const std::string& markup, const KColor& primary = kGrey,
                                                    const KColor& secondary = kGrey)
    {
        std::vector<std::unique_ptr<TTextElement>> elements;
        TiXmlDocument document;
        document.Parse(("<ttext>" + markup + "</ttext>").c_str());
        EXPECT_FALSE(document.Error()) << markup;
        if (!document.RootElement())
            return elements;
        for (const TiXmlNode* child = document.RootElement()->FirstChild(); child; child = child->NextSibling()) {
            if (TTextElement* element = factory.Create(MarkupTag(child))) {
                element->Parse(child, primary, secondary);
                elements.emplace_back(element);
            }
        }
        return elements;
    }

    static std::string Markup(const TTextElement& element, bool editable = false)
    {
        KString out;
        element.Serialize(out, editable, 0, 0, true);
        return out.Text();
    }

    static constexpr KColor kGrey { 0.5f, 0.5f, 0.5f, 0.25f };

    TTextElementFactory factory;
    KTexture glyphs;
    KTexture icon;
    ChatEmoteInfo emote;
    KString myName { "Amy" };
};
