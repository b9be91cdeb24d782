/*
 * Records images, text, fills and frames as items in call order instead of painting them; an
 * unusable image adds no item.
 */
#include "PlatCanvas.h"

namespace plat {

bool Canvas::DrawImage(const Image& image, Rect target, Rect source)
{
    if (!image.Usable())
        return false;
    DrawItem item;
    item.kind = DrawItem::Kind::Image;
    item.target = target;
    item.source = source;
    item.image = image.source;
    m_items.push_back(std::move(item));
    return true;
}

void Canvas::DrawText(const std::u16string& text, Point origin, const Font& font, uint32_t color)
{
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    // Text has no measured size here, so the target is an empty rectangle: origin (10, 20) gives
    // 10, 20, 10, 20.
    item.target = { origin.x, origin.y, origin.x, origin.y };
    item.text = text;
    item.font = font;
    item.color = color;
    m_items.push_back(std::move(item));
}

void Canvas::FillRect(Rect rect, uint32_t color)
{
    // The values are positional and must follow the field order of DrawItem.
    m_items.push_back({ DrawItem::Kind::Fill, rect, {}, {}, {}, {}, color });
}

void Canvas::FrameRect(Rect rect, uint32_t color)
{
    m_items.push_back({ DrawItem::Kind::Frame, rect, {}, {}, {}, {}, color });
}

} // namespace plat
