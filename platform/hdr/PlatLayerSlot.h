#pragma once
// The one place each platform layer's implementation in use is kept. A slot
// starts with its default (headless or system) implementation; tests and
// configuration install another, and installing null restores a fresh default.

#include <memory>
#include <utility>

namespace plat {

template <class Layer, class Default>
class LayerSlot {
public:
    Layer& Get() { return *m_layer; }

    // Returns the implementation that was in use.
    std::unique_ptr<Layer> Install(std::unique_ptr<Layer> layer)
    {
        if (!layer)
            layer = std::make_unique<Default>();
        std::swap(layer, m_layer);
        return layer;
    }

    static LayerSlot& Instance()
    {
        static LayerSlot slot;
        return slot;
    }

private:
    std::unique_ptr<Layer> m_layer { std::make_unique<Default>() };
};

} // namespace plat
