#pragma once
// The lists the path finder's best-first searches keep: counts by point, and
// open lists that give the cheapest record first and records of equal cost
// in the order they came, as a list sorted stably after every step gives
// them. Their memory is kept from search to search.

#include "PathGeometry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

inline uint64_t PointKey(PathPoint p) { return uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y); }

// Counts by point, cleared in constant time.
class PointCounts {
public:
    void Clear()
    {
        if (++m_generation == 0) {
            std::fill(m_slots.begin(), m_slots.end(), Slot {});
            m_generation = 1;
        }
        m_used = 0;
    }
    int32_t Count(PathPoint p) const
    {
        if (m_slots.empty())
            return 0;
        const Slot& slot = m_slots[Find(PointKey(p))];
        return slot.generation == m_generation ? slot.count : 0;
    }
    void Add(PathPoint p, int32_t change)
    {
        if (2 * (m_used + 1) > m_slots.size())
            Grow();
        uint64_t key = PointKey(p);
        Slot& slot = m_slots[Find(key)];
        if (slot.generation != m_generation) {
            slot = { key, 0, m_generation };
            ++m_used;
        }
        slot.count += change;
    }

private:
    struct Slot {
        uint64_t key { 0 };
        int32_t count { 0 };
        uint32_t generation { 0 };
    };

    size_t Find(uint64_t key) const
    {
        size_t mask = m_slots.size() - 1;
        size_t at = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (m_slots[at].generation == m_generation && m_slots[at].key != key)
            at = (at + 1) & mask;
        return at;
    }
    void Grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot {});
        for (const Slot& slot : old) {
            if (slot.generation == m_generation)
                m_slots[Find(slot.key)] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used { 0 };
    uint32_t m_generation { 1 };
};

// A heap of records by their Cost member, ties in the order they came.
template <typename Record, float Record::*Cost>
class StableOpenList {
public:
    void Clear()
    {
        m_heap.clear();
        m_pushed = 0;
    }
    bool IsEmpty() const { return m_heap.empty(); }
    void Push(const Record& record)
    {
        m_heap.push_back({ record, m_pushed++ });
        std::push_heap(m_heap.begin(), m_heap.end(), Later);
    }
    Record TakeFirst()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), Later);
        Record first = m_heap.back().record;
        m_heap.pop_back();
        return first;
    }

private:
    struct Entry {
        Record record;
        uint32_t order;
    };
    static bool Later(const Entry& a, const Entry& b)
    {
        return a.record.*Cost > b.record.*Cost || (a.record.*Cost == b.record.*Cost && a.order > b.order);
    }

    std::vector<Entry> m_heap;
    uint32_t m_pushed { 0 };
};
