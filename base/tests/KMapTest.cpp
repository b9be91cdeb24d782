#include "KMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace {

template <typename K, typename V>
std::vector<K> KeysInOrder(KMap<K, V>& map)
{
    std::vector<K> keys;
    for (typename KMap<K, V>::Iterator it(map); it.IsValid(); it.Next())
        keys.push_back(it.Key());
    // The range form walks the same order.
    std::vector<K> ranged;
    for (const auto& node : map)
        ranged.push_back(node.key);
    EXPECT_EQ(keys, ranged);
    return keys;
}

// A map of 16 buckets holding keys 0 .. count-1.
void FillTo(KMap<int32_t, int32_t>& map, int32_t count)
{
    for (int32_t key = 0; key < count; ++key)
        map.FindOrAdd(key) = key * 10;
}

} // namespace

TEST(HashString, MatchesKnownValues)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        { "", 0 },
        { "abc", 0x6783 },
        { "\xC4\xE3", 0x0FFFF3D3 }, // GBK: bytes above 0x7F count as negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashString(c.text), c.hash) << c.text;
}

TEST(HashString, KeepsTheTopNibbleClear)
{
    std::string high(64, '\xFF');
    for (const char* text : { "abcdefghijklmnopqrstuvwxyz", high.c_str(), "Engine.KGameEngine" })
        EXPECT_LT(HashString(text), 0x10000000u) << text;
}

TEST(HashString, TakenOnFromAPrefixGivesTheWholeTextsHash)
{
    std::string high(30, '\xC4');
    const std::string texts[] = { "pkg.Item_1234", "items1000000.Item_999999", "a.", "." + high, high + ".x" };
    for (const std::string& text : texts) {
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            size_t length = text.size() - cut;
            uint32_t prefix = HashString(text.substr(0, cut).c_str());
            EXPECT_EQ(HashStringFrom(prefix, text.c_str() + cut, length), HashString(text.c_str())) << text << cut;
            EXPECT_EQ(length, text.size() - cut);
        }
    }
    // At most the length given, and up to a zero.
    size_t length = 2;
    EXPECT_EQ(HashStringFrom(0, "abc", length), HashString("ab"));
    EXPECT_EQ(length, 2u);
    length = 9;
    EXPECT_EQ(HashStringFrom(HashString("x"), "ab\0cd", length), HashString("xab"));
    EXPECT_EQ(length, 2u);
}

// The hash as its definition reads, a byte at a time, from any value.
uint32_t HashByTheDefinition(uint32_t hash, const std::string& bytes)
{
    for (char c : bytes) {
        if (!c)
            break;
        hash = (hash << 4) + uint32_t(int32_t(int8_t(c)));
        uint32_t top = hash & 0xF0000000u;
        if (top)
            hash ^= top ^ (top >> 24);
    }
    return hash;
}

TEST(HashString, GivesTheDefinitionsValueForEveryText)
{
    std::mt19937 random(215);
    std::vector<std::string> texts = { "", "a", "\x80", "\xFF", "\xC4\xE3\xBA\xC3", "items1000.Item_999" };
    for (int byte = 1; byte < 256; ++byte) {
        texts.push_back(std::string(1, char(byte)));
        texts.push_back(std::string(2, char(byte)) + "x" + std::string(1, char(255 - byte + 1)));
    }
    for (size_t length : { 7u, 8u, 9u, 31u, 64u, 1000u }) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text.push_back(char(1 + random() % 255));
        texts.push_back(text);
    }
    // Prefix hashes past the top nibble too: HashStringFrom takes any value.
    const uint32_t prefixes[] = { 0, 1, 0x0FFFFFFF, 0x10000000, 0xF0000000, 0xFFFFFFFF, 0x12345678 };
    for (const std::string& text : texts) {
        EXPECT_EQ(HashString(text.c_str()), HashByTheDefinition(0, text)) << text;
        // Bounded by the length alone, at the very end of its own block, so
        // that a read past it shows under the address checker.
        std::unique_ptr<char[]> block(new char[text.size() + 1]);
        char* end = block.get() + text.size() + 1;
        for (uint32_t prefix : prefixes) {
            for (size_t cut : { size_t(0), text.size() / 2, text.size() }) {
                std::string rest = text.substr(cut);
                char* at = end - rest.size();
                std::memcpy(at, rest.data(), rest.size());
                size_t length = rest.size();
                EXPECT_EQ(HashStringFrom(prefix, at, length), HashByTheDefinition(prefix, rest)) << text << cut;
                EXPECT_EQ(length, rest.size());
            }
        }
    }
}

TEST(KMap, IntegerKeysHashToTheirBitsWithoutSign)
{
    EXPECT_EQ(KMapHash(int32_t(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(KMapHash(int16_t(-1)), 0xFFFFu);
    EXPECT_EQ(KMapHash(uint16_t(0x8001)), 0x8001u);
    EXPECT_EQ(KMapHash(int8_t(-1)), 0xFFu);
    EXPECT_EQ(KMapHash(KString()), 0u);
}

TEST(KMap, GrowsWhenCountPassesTwiceTheBucketsPlusEight)
{
    struct Step {
        int32_t count;
        int32_t buckets;
    };
    const Step steps[] = { { 1, 8 }, { 24, 8 }, { 25, 16 }, { 40, 16 }, { 41, 32 }, { 72, 32 }, { 73, 64 } };
    KMap<int32_t, int32_t> map;
    EXPECT_EQ(map.BucketCount(), 8);
    int32_t inserted = 0;
    for (const Step& step : steps) {
        while (inserted < step.count) {
            map.Set(inserted, inserted);
            ++inserted;
        }
        EXPECT_EQ(map.Count(), step.count);
        EXPECT_EQ(map.BucketCount(), step.buckets) << step.count;
    }
    for (int32_t key = 0; key < inserted; ++key)
        EXPECT_EQ(map.FindValue(key), key);

    // Finding a present key changes nothing.
    map.FindOrAdd(5) = 55;
    EXPECT_EQ(map.Count(), 73);
    EXPECT_EQ(map.FindValue(5), 55);
}

TEST(KMap, ShrinksAfterARemovalBelowHalf)
{
    KMap<int32_t, int32_t> map;
    FillTo(map, 25);
    ASSERT_EQ(map.BucketCount(), 16);
    for (int32_t key = 24; key >= 4; --key)
        map.Remove(key);
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.BucketCount(), 16); // 16 > 2*4 + 8 is false

    std::vector<int32_t> before = KeysInOrder(map);
    map.Remove(99); // absent: nothing at all changes
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.BucketCount(), 16);
    EXPECT_EQ(KeysInOrder(map), before);

    map.Remove(3);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.BucketCount(), 8);
    EXPECT_EQ(map.FindValue(2), 20);
}

TEST(KMap, ShrinksByMoreThanOneHalvingAtOnce)
{
    KMap<int32_t, int32_t> map;
    FillTo(map, 73);
    ASSERT_EQ(map.BucketCount(), 64);
    for (int32_t key = 72; key >= 1; --key)
        map.RemoveAll(key); // RemoveAll never resizes
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.BucketCount(), 64);
    map.Remove(0);
    EXPECT_EQ(map.BucketCount(), 8);
}

TEST(KMap, RemoveAllShrinkHalvesEvenForAnAbsentKey)
{
    KMap<int32_t, int32_t> map;
    for (int32_t key = 0; key < 25; ++key)
        map.AddGrow(key) = key;
    ASSERT_EQ(map.BucketCount(), 16);
    for (int32_t key = 3; key < 25; ++key)
        map.RemoveAll(key);
    EXPECT_EQ(map.BucketCount(), 16);
    map.RemoveAllShrink(1000);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.BucketCount(), 8);
    EXPECT_EQ(map.FindValue(2), 2);
}

TEST(KMap, ClearReturnsToEightBucketsOnlyWhenItHadNodes)
{
    KMap<int32_t, int32_t> emptied;
    FillTo(emptied, 25);
    for (int32_t key = 0; key < 25; ++key)
        emptied.RemoveAll(key);
    ASSERT_EQ(emptied.BucketCount(), 16);
    emptied.Clear();
    EXPECT_EQ(emptied.BucketCount(), 16);

    KMap<int32_t, int32_t> full;
    FillTo(full, 73);
    ASSERT_EQ(full.BucketCount(), 64);
    full.Clear();
    EXPECT_EQ(full.BucketCount(), 8);
    EXPECT_EQ(full.Count(), 0);
    EXPECT_EQ(full.Find(1), nullptr);
    EXPECT_EQ(full.NextUsedBucket(0), -1);
    full.FindOrAdd(1) = 7; // still usable
    EXPECT_EQ(full.FindValue(1), 7);
}

TEST(KMap, AddKeepsEqualKeysNewestFirst)
{
    KMap<KString, int32_t> map;
    map.Add("key") = 1;
    map.Add("key") = 2;
    map.Add("other") = 3;
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.FindValue("key"), 2);

    map.Remove("key");
    EXPECT_EQ(map.FindValue("key"), 1);
    map.Add("key") = 4;
    map.RemoveAll("key");
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Find("key"), nullptr);
    EXPECT_EQ(map.FindValue("other"), 3);

    // The searched key may be a node's own key.
    for (int32_t value : { 5, 6, 7 })
        map.Add("again") = value;
    KMap<KString, int32_t>::Iterator it(map);
    while (!(it.Key() == "again"))
        it.Next();
    map.RemoveAll(it.Key());
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Find("again"), nullptr);
}

TEST(KMap, IteratesBucketsInOrderAndChainsNewestFirst)
{
    KMap<int32_t, int32_t> map; // integer keys hash to themselves
    for (int32_t key : { 1, 9, 17, 2 })
        map.Set(key, key);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int32_t> { 17, 9, 1, 2 }));

    // A rebuild meets bucket 1's chain head first, so reverses it.
    map.Rehash(16);
    EXPECT_EQ(map.BucketCount(), 16);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int32_t> { 1, 17, 2, 9 }));
    EXPECT_EQ(map.NextUsedBucket(3), 9);
    EXPECT_EQ(map.NextUsedBucket(10), -1);
    EXPECT_EQ(map.NextUsedBucket(16), -1);

    map.Remove(17); // count 3: back to 8 buckets
    EXPECT_EQ(map.BucketCount(), 8);
    EXPECT_EQ(KeysInOrder(map), (std::vector<int32_t> { 9, 1, 2 }));
}

TEST(KMap, IteratorOverAnEmptyMapIsAtTheEnd)
{
    KMap<KString, KString> map;
    KMap<KString, KString>::Iterator it(map);
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.Value(), nullptr);
    EXPECT_EQ(map.begin(), map.end());

    map.Set("a", "b");
    it.Begin(map);
    ASSERT_TRUE(it.IsValid());
    EXPECT_STREQ(it.Key().Text(), "a");
    EXPECT_STREQ(it.Value()->Text(), "b");
    it.Next();
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.Value(), nullptr);
}

TEST(KMap, StringKeysCompareBytewise)
{
    KMap<KString, int32_t> map;
    map.Set(KString(), 1); // no buffer: the empty text
    EXPECT_EQ(map.FindValue(""), 1);
    EXPECT_EQ(map.FindValue(KString("")), 1);
    map.Set("Key", 2);
    map.Set("key", 3);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.FindValue("Key"), 2);
    EXPECT_EQ(map.FindValue("key"), 3);
    EXPECT_EQ(map.FindValue("KEY"), 0);
    map.Set("\xC4\xE3", 4);
    EXPECT_EQ(map.FindValue(KString("\xC4\xE3")), 4);
}

TEST(KMap, AbsentKeysGiveNullZeroOrEmpty)
{
    KMap<int32_t, KString*> pointers;
    EXPECT_EQ(pointers.FindValue(3), nullptr);
    EXPECT_EQ(pointers.Find(3), nullptr);
    KMap<uint8_t, int32_t> bytes;
    EXPECT_EQ(bytes.FindValue(200), 0);
    bytes.FindOrAdd(200) += 5;
    EXPECT_EQ(bytes.FindValue(200), 5);
    KMap<int16_t, KString> texts;
    EXPECT_FALSE(texts.FindCopy(-7).IsAllocated());
    texts.Set(-7, "minus seven");
    EXPECT_STREQ(texts.FindCopy(-7).Text(), "minus seven");
    const KMap<int16_t, KString>& constant = texts;
    EXPECT_STREQ(constant.Find(-7)->Text(), "minus seven");
}

TEST(KMap, OwnsItsKeysAndValues)
{
    KMap<KString, KArray<KString>> lists;
    for (int32_t i = 0; i < 40; ++i) {
        KString key, item;
        KString::Format(key, "list%d", i % 30);
        lists.FindOrAdd(key).Push(KString::Format(item, "item%d", i));
    }
    EXPECT_EQ(lists.Count(), 30);
    KArray<KString> copy = lists.FindCopy("list3");
    lists.Remove("list3");
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_STREQ(copy[1].Text(), "item33");
    EXPECT_EQ(lists.FindCopy("list3").Count(), 0);

    KString value("first");
    lists.Set("list4", KArray<KString>());
    EXPECT_EQ(lists.Find("list4")->Count(), 0);
    lists.Clear();
    EXPECT_EQ(lists.Count(), 0);
    lists.FindOrAdd(value).Push(value);
}

TEST(KMap, MapsMoveAsBytesInsideArrays)
{
    KArray<KMap<int32_t, KString>> maps(2);
    maps[1].Set(5, "five");
    maps.Resize(40); // reallocates the block under the maps
    maps[39].Set(6, "six");
    EXPECT_STREQ(maps[1].Find(5)->Text(), "five");
    maps.RemoveN(0, 1);
    EXPECT_STREQ(maps[0].Find(5)->Text(), "five");
    EXPECT_STREQ(maps[38].Find(6)->Text(), "six");
}

TEST(KMap, ObjectMapKeepsItsBuckets)
{
    KMap<KString, int32_t*> objects(kObjectMapForm);
    EXPECT_EQ(objects.BucketCount(), 16384);
    int32_t thing = 0;
    for (int32_t i = 0; i < 200; ++i) {
        KString name;
        objects.Add(KString::Format(name, "obj%d", i % 100)) = &thing;
    }
    EXPECT_EQ(objects.Count(), 200);
    EXPECT_EQ(objects.BucketCount(), 16384);
    objects.RemoveAll("obj7");
    EXPECT_EQ(objects.Count(), 198);
    EXPECT_EQ(objects.FindValue("obj8"), &thing);
    objects.ClearNodes();
    EXPECT_EQ(objects.Count(), 0);
    EXPECT_EQ(objects.BucketCount(), 16384);
    EXPECT_EQ(objects.NextUsedBucket(0), -1);
}

TEST(KMap, FastLookupAnswersAsTheChainsDoAndKeepsTheirOrder)
{
    // The same operations on a plain map and on one with fast look-ups,
    // names chosen to share buckets; both must answer and iterate alike.
    KMap<KString, int> plain;
    KMap<KString, int> fast;
    fast.UseFastLookup();
    struct Step {
        char op;   // a: Add, s: Set, r: Remove, R: RemoveAll, c: Clear
        const char* key;
        int value;
    } steps[] = {
        { 's', "a", 1 }, { 's', "i", 2 }, { 'a', "a", 3 }, { 'a', "q", 4 }, { 'a', "a", 5 },
        { 'r', "a", 0 }, { 's', "y", 6 }, { 'R', "q", 0 }, { 'r', "zz", 0 }, { 'a', "i", 7 },
        { 'R', "a", 0 }, { 's', "i", 8 }, { 'a', "b", 9 }, { 'r', "i", 0 }, { 'c', "", 0 },
        { 's', "a", 10 }, { 'a', "a", 11 },
    };
    auto apply = [](KMap<KString, int>& map, const Step& step) {
        switch (step.op) {
        case 'a': map.Add(KString(step.key)) = step.value; break;
        case 's': map.Set(step.key, step.value); break;
        case 'r': map.Remove(step.key); break;
        case 'R': map.RemoveAll(KString(step.key)); break;
        case 'c': map.Clear(); break;
        }
    };
    auto listing = [](const KMap<KString, int>& map) {
        std::vector<std::string> nodes;
        for (const auto& node : map)
            nodes.push_back(std::string(node.key.Text()) + "=" + std::to_string(node.value));
        return nodes;
    };
    for (const Step& step : steps) {
        apply(plain, step);
        apply(fast, step);
        EXPECT_EQ(listing(fast), listing(plain)) << step.op << step.key;
        for (const char* key : { "a", "i", "q", "y", "b", "zz" })
            EXPECT_EQ(fast.FindValue(key), plain.FindValue(key)) << step.op << step.key << " then " << key;
    }
}

namespace {

std::vector<std::string> Listing(const KMap<KString, int>& map)
{
    std::vector<std::string> nodes;
    for (const auto& node : map)
        nodes.push_back(std::string(node.key.Text()) + "=" + std::to_string(node.value));
    return nodes;
}

// Runs many operations on keys that repeat and share buckets on a map with
// fast look-ups and on a plain one; both must list and answer alike after
// each. ops names the operations to draw from.
void CompareWithPlain(KMap<KString, int>& fast, KMap<KString, int>& plain, const char* ops, int32_t keyCount,
                      int32_t steps)
{
    std::vector<KString> keys;
    for (int32_t i = 0; i < keyCount; ++i) {
        KString key;
        keys.push_back(KString::Format(key, "pkg.Item_%d", i * 16));
    }
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    int32_t opCount = int32_t(std::strlen(ops));
    for (int32_t step = 0; step < steps; ++step) {
        char op = ops[next(uint32_t(opCount))];
        const KString& key = keys[next(uint32_t(keyCount))];
        int value = step;
        for (KMap<KString, int>* map : { &fast, &plain }) {
            switch (op) {
            case 'a': map->Add(key) = value; break;
            case 'g': map->AddGrow(key) = value; break;
            case 's': map->Set(key.Text(), value); break;
            case 'f': map->FindOrAdd(key) += value; break;
            case 'r': map->Remove(key.Text()); break;
            case 'R': map->RemoveAll(key); break;
            case 'S': map->RemoveAllShrink(key); break;
            case 'c': map->Clear(); break;
            case 'C': map->ClearNodes(); break;
            }
        }
        ASSERT_EQ(fast.Count(), plain.Count()) << step << op;
        ASSERT_EQ(fast.BucketCount(), plain.BucketCount()) << step << op;
        if (step % 7 == 0 || op == 'r' || op == 'R' || op == 'S') {
            ASSERT_EQ(Listing(fast), Listing(plain)) << step << op;
        }
        for (const KString& probe : keys)
            ASSERT_EQ(fast.FindValue(probe.Text()), plain.FindValue(probe.Text())) << step << op << probe.Text();
    }
    EXPECT_EQ(Listing(fast), Listing(plain));
}

} // namespace

TEST(KMap, FastLookupMatchesChainsThroughRepeatsRemovalsAndResizes)
{
    // Growing and shrinking relinks chains holding several nodes of a key.
    KMap<KString, int> plain;
    KMap<KString, int> fast;
    fast.UseFastLookup();
    CompareWithPlain(fast, plain, "aaggssffrrrRSc", 40, 3000);
    CompareWithPlain(fast, plain, "gggggggrRS", 300, 3000);
}

TEST(KMap, ObjectMapRemovesAsAChainWalkWould)
{
    // The object map's operations on its 16384 buckets, against a plain map
    // of as many buckets; the names crowd a few buckets.
    KMap<KString, int> plain;
    plain.Rehash(KMap<KString, int>::kObjectMapBuckets);
    KMap<KString, int> objects(kObjectMapForm);
    CompareWithPlain(objects, plain, "aaaaaaRRR", 200, 4000);
}

TEST(KMap, RemovingEveryNodeOfAKeyTakenFromOneOfThem)
{
    KMap<KString, int> objects(kObjectMapForm);
    objects.Add(KString("a")) = 1;
    objects.Add(KString("b")) = 2;
    objects.Add(KString("a")) = 3;
    // The key lives in the node found first, which goes.
    KMap<KString, int>::Iterator it(objects);
    while (it.IsValid() && !it.Key().Equals("a"))
        it.Next();
    ASSERT_TRUE(it.IsValid());
    objects.RemoveAll(it.Key());
    EXPECT_EQ(objects.Count(), 1);
    EXPECT_EQ(objects.FindValue("a"), 0);
    EXPECT_EQ(objects.FindValue("b"), 2);
    objects.Add(KString("a")) = 4;
    EXPECT_EQ(objects.FindValue("a"), 4);
}

TEST(KMap, RemovesEveryNodeOfAKeyOnlyWhenItsNewestHoldsTheValue)
{
    for (bool fast : { true, false }) {
        KMap<KString, int> map;
        if (fast)
            map.UseFastLookup();
        map.Add(KString("a")) = 1;
        map.Add(KString("b")) = 2;
        map.Add(KString("a")) = 3;
        // The older node's value does not count.
        EXPECT_FALSE(map.RemoveAllIfNewest(KMapKey("a"), 1));
        EXPECT_FALSE(map.RemoveAllIfNewest(KMapKey("c"), 0));
        EXPECT_EQ(map.Count(), 3);
        EXPECT_TRUE(map.RemoveAllIfNewest(KMapKey("a"), 3));
        EXPECT_EQ(map.Count(), 1);
        EXPECT_EQ(map.Find("a"), nullptr);
        EXPECT_EQ(map.FindValue("b"), 2);
        EXPECT_TRUE(map.RemoveAllIfNewest(KMapKey("b"), 2));
        EXPECT_EQ(map.Count(), 0);
    }
}

TEST(KMapKey, HashesAreThoseOfTheText)
{
    std::string high(40, '\xC4');
    for (const char* text : { "", "a", "abc", "pkg.Item_1234", "Engine.KGameEngine.Something", high.c_str() }) {
        KMapKey key(text);
        EXPECT_EQ(key.Text(), text);
        EXPECT_EQ(key.BucketHash(), HashString(text)) << text;
        EXPECT_EQ(key.IndexHash(), KMapFastIndex::Hash(text)) << text;
        // Asked again, and through a copy, they stay the same.
        KMapKey copy = key;
        EXPECT_EQ(copy.BucketHash(), HashString(text)) << text;
        EXPECT_EQ(copy.IndexHash(), key.IndexHash()) << text;
        EXPECT_EQ(KMapHash(key), HashString(text)) << text;
    }
}

TEST(KMapFastIndex, StepsAtTheHomeSlotSeeTheTableAfterEachGrowthAndClear)
{
    KMapFastIndex index;
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i)
        keys.push_back("pkg.Item_" + std::to_string(i));
    std::vector<int> nodes(keys.size());
    auto expectAll = [&](size_t count) {
        for (size_t i = 0; i < keys.size(); ++i) {
            uint64_t hash = KMapFastIndex::Hash(keys[i].c_str());
            void* wanted = i < count ? &nodes[i] : nullptr;
            EXPECT_EQ(index.Find(keys[i].c_str(), hash), wanted) << keys[i];
            void* guess = index.Guess(hash);
            EXPECT_TRUE(guess == nullptr || guess == wanted || i >= count) << keys[i];
            index.Prefetch(hash, true);
            index.PrefetchSlotForWrite(hash);
        }
    };
    // Grown one key at a time by Set, many times over.
    for (size_t i = 0; i < 1000; ++i)
        EXPECT_EQ(index.Set(keys[i].c_str(), &nodes[i]), nullptr);
    expectAll(1000);
    // Grown at once, then filled by PlaceAlone; a key placed twice is refused.
    index.Reserve(2000);
    for (size_t i = 1000; i < keys.size(); ++i)
        EXPECT_TRUE(index.PlaceAlone(keys[i].c_str(), KMapFastIndex::Hash(keys[i].c_str()), &nodes[i]));
    index.CountPlaced(2000);
    for (size_t i = 0; i < keys.size(); i += 7)
        EXPECT_FALSE(index.PlaceAlone(keys[i].c_str(), KMapFastIndex::Hash(keys[i].c_str()), &nodes[i]));
    expectAll(keys.size());
    // Back to the smallest table, and filled again.
    index.Clear();
    expectAll(0);
    for (size_t i = 0; i < 500; ++i)
        EXPECT_EQ(index.Set(keys[i].c_str(), &nodes[i]), nullptr);
    expectAll(500);
}

TEST(KMapFastIndex, HashReadsTheTextUpToItsEndOnly)
{
    // Each text sits at the very end of a block of its own size, so a read
    // past its NUL shows under the address sanitizer; equal texts hash alike
    // wherever they lie, and these near ones all differ.
    std::vector<uint64_t> seen;
    std::string text;
    for (int32_t length = 0; length <= 40; ++length) {
        for (char last : { 'a', 'b' }) {
            text.assign(size_t(length), 'x');
            if (length > 0)
                text[size_t(length) - 1] = last;
            else if (last == 'b')
                continue;
            auto block = std::make_unique<char[]>(text.size() + 1);
            std::memcpy(block.get(), text.c_str(), text.size() + 1);
            uint64_t hash = KMapFastIndex::Hash(block.get());
            EXPECT_EQ(hash, KMapFastIndex::Hash(text.c_str())) << text;
            for (uint64_t other : seen)
                EXPECT_NE(hash, other) << text;
            seen.push_back(hash);
        }
    }
    // Only the bytes before the first NUL count.
    const char withNul[] = "pkg.A\0B";
    EXPECT_EQ(KMapFastIndex::Hash(withNul), KMapFastIndex::Hash("pkg.A"));
}

namespace {

// Both map forms a string key map comes in.
enum class Form { Plain, Fast, Objects };

std::unique_ptr<KMap<KString, int>> MakeMap(Form form)
{
    if (form == Form::Objects)
        return std::make_unique<KMap<KString, int>>(kObjectMapForm);
    auto map = std::make_unique<KMap<KString, int>>();
    if (form == Form::Fast)
        map->UseFastLookup();
    return map;
}

} // namespace

TEST(KMapKey, LookUpsAndAddsActAsThoseByText)
{
    // The same steps through keys with hashes and through texts, on each
    // form; the maps must answer and list alike, repeats and removals
    // included. The keys crowd a few buckets.
    std::vector<KString> texts;
    for (int32_t i = 0; i < 24; ++i) {
        KString text;
        texts.push_back(KString::Format(text, "pkg.Item_%d", (i % 12) * 16));
    }
    for (Form form : { Form::Plain, Form::Fast, Form::Objects }) {
        auto byKey = MakeMap(form);
        auto byText = MakeMap(form);
        uint32_t seed = 99;
        for (int32_t step = 0; step < 2000; ++step) {
            seed = seed * 1103515245u + 12345u;
            const KString& text = texts[(seed >> 8) % texts.size()];
            KMapKey key(text.Text());
            switch ((seed >> 20) % 5) {
            case 0:
            case 1:
                byKey->Add(key) = step;
                byText->Add(text) = step;
                break;
            case 2:
                byKey->Remove(text.Text());
                byText->Remove(text.Text());
                break;
            case 3:
                byKey->RemoveAll(key);
                byText->RemoveAll(text);
                break;
            case 4:
                if (int* value = byKey->Find(key))
                    *value += 1000;
                if (int* value = byText->Find(text.Text()))
                    *value += 1000;
                break;
            }
            ASSERT_EQ(Listing(*byKey), Listing(*byText)) << int(form) << " step " << step;
            for (const KString& probe : texts) {
                KMapKey probeKey(probe.Text());
                ASSERT_EQ(byKey->FindValue(probeKey), byText->FindValue(probe.Text())) << probe.Text();
                const KMap<KString, int>& constMap = *byKey;
                ASSERT_EQ(constMap.Find(probeKey), byKey->Find(probe.Text())) << probe.Text();
            }
        }
    }
}

TEST(KMap, KeyOfAValueGivesItsNodesKeyAndHashes)
{
    for (Form form : { Form::Plain, Form::Fast, Form::Objects }) {
        auto map = MakeMap(form);
        map->Add(KString("pkg.a")) = 1;
        map->Add(KString("pkg.b")) = 2;
        map->Add(KString("pkg.a")) = 3;  // newer, found first
        std::vector<std::string> seen;
        for (auto& node : *map) {
            KMapKey key = map->KeyOf(node.value);
            EXPECT_EQ(key.Text(), node.key.Text());
            EXPECT_EQ(key.BucketHash(), HashString(node.key.Text()));
            EXPECT_EQ(key.IndexHash(), KMapFastIndex::Hash(node.key.Text()));
            seen.push_back(std::string(key.Text()) + "=" + std::to_string(node.value));
        }
        EXPECT_EQ(seen, Listing(*map)) << int(form);
        // The key of a found value finds the newest of its text again.
        KMapKey again = map->KeyOf(*map->Find("pkg.a"));
        EXPECT_EQ(map->FindValue(again), 3);
    }
}

TEST(KMap, KeysWithANulKeepTheirBytesAndAreFoundByTheirText)
{
    // A key read from a file may hold a NUL: it keeps all its bytes and
    // is found by its text up to the NUL, on every form.
    for (Form form : { Form::Plain, Form::Fast, Form::Objects }) {
        auto map = MakeMap(form);
        map->Set(KString("pkg.A\0B", 7), 5);
        EXPECT_EQ(map->FindValue("pkg.A"), 5) << int(form);
        EXPECT_EQ(map->FindValue(KMapKey("pkg.A")), 5) << int(form);
        ASSERT_EQ(map->Count(), 1);
        EXPECT_EQ(map->begin()->key.Length(), 7);
        map->Set(KString("pkg.A"), 6);
        EXPECT_EQ(map->Count(), 1) << int(form);
        EXPECT_EQ(map->FindValue(KMapKey("pkg.A")), 6) << int(form);
    }
}

TEST(KMap, APartOfATextFindsTheKeyOfExactlyItsBytes)
{
    // Keys that are the beginnings of others, GBK bytes, an empty key, one
    // with a NUL, and repeats; each part of each text, at the very end of a
    // block of its own size (no zero after it, so a read past it shows
    // under the address sanitizer), finds what its text as a whole finds.
    std::vector<std::string> keys = { "",
                                      "p",
                                      "pkg.Item",
                                      "pkg.Item_1",
                                      "pkg.Item_12",
                                      "pkg.Item_123456789",
                                      "pkg.Item_1234567890123456789",
                                      "pkg.\xC4\xE3\xBA\xC3",
                                      "pkg.\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7",
                                      "\xB0\xA1" };
    for (int32_t i = 0; i < 300; ++i)
        keys.push_back("many.Item_" + std::to_string(i * 7));
    std::vector<std::string> texts = keys;
    texts.push_back("pkg.Item_1234567890");
    texts.push_back("pkg.\xC4\xE3\xBA");
    texts.push_back("pkg.Itex");
    texts.push_back("zzz.absent");
    for (Form form : { Form::Fast, Form::Objects }) {
        SCOPED_TRACE(int(form));
        auto map = MakeMap(form);
        for (size_t i = 0; i < keys.size(); ++i)
            map->Add(KString(keys[i].c_str())) = int(i);
        // The newest of a repeated key is the one found.
        map->Add(KString("pkg.Item_12")) = 1000;
        map->Add(KString("pkg.A\0B", 7)) = 2000;
        // Removed keys are found no more, and the runs they leave still lead
        // to the keys after them.
        for (int32_t i = 0; i < 300; i += 3)
            map->RemoveAll(KString(("many.Item_" + std::to_string(i * 7)).c_str()));
        texts.push_back("pkg.A");
        for (const std::string& text : texts) {
            for (size_t length = 0; length <= text.size(); ++length) {
                std::string part = text.substr(0, length);
                auto block = std::make_unique<char[]>(std::max<size_t>(length, 1));
                char* at = block.get() + std::max<size_t>(length, 1) - length;
                std::memcpy(at, part.data(), length);
                const int* found = map->FindPart(at, int32_t(length), KMapFastIndex::Hash(part.c_str()));
                const int* expected = map->Find(part.c_str());
                EXPECT_EQ(found, expected) << part;
            }
        }
        EXPECT_EQ(*map->FindPart("pkg.Item_12345", 11, KMapFastIndex::Hash("pkg.Item_12")), 1000);
        EXPECT_EQ(*map->FindPart("pkg.A\0B", 5, KMapFastIndex::Hash("pkg.A")), 2000);
        EXPECT_EQ(map->FindPart("many.Item_0", 11, KMapFastIndex::Hash("many.Item_0")), nullptr);
        EXPECT_EQ(*map->FindPart("many.Item_7", 11, KMapFastIndex::Hash("many.Item_7")), 11);
        // Under a key's own hash, only its very text finds it: not a part of
        // it, nor a text of its length that differs.
        uint64_t hash = KMapFastIndex::Hash("pkg.Item_12");
        EXPECT_EQ(map->FindPart("pkg.Item_12", 10, hash), nullptr);
        EXPECT_EQ(map->FindPart("pkg.Item_13", 11, hash), nullptr);
        EXPECT_EQ(map->FindPart("pkg.Item_123", 12, hash), nullptr);
    }
}

TEST(KMap, FastLookupNodesServeAgainAfterRemovalsAndEmptying)
{
    // Enough keys for several blocks of nodes; removals free nodes that
    // later insertions take again, and an emptied map starts afresh. Each
    // form must keep listing and answering as a plain map does.
    for (Form form : { Form::Fast, Form::Objects }) {
        auto map = MakeMap(form);
        auto plain = MakeMap(Form::Plain);
        if (form == Form::Objects)
            plain->Rehash(KMap<KString, int>::kObjectMapBuckets);
        std::vector<KString> keys;
        for (int32_t i = 0; i < 1500; ++i) {
            KString key;
            keys.push_back(KString::Format(key, "pkg.Item_%d", i));
        }
        for (int32_t round = 0; round < 3; ++round) {
            for (int32_t i = 0; i < 1500; ++i) {
                map->Add(keys[size_t(i)]) = i + round;
                plain->Add(keys[size_t(i)]) = i + round;
            }
            // Every third key goes, then comes back with a new value.
            for (int32_t i = 0; i < 1500; i += 3) {
                map->RemoveAll(keys[size_t(i)]);
                plain->RemoveAll(keys[size_t(i)]);
            }
            for (int32_t i = 0; i < 1500; i += 3) {
                map->Add(keys[size_t(i)]) = -i;
                plain->Add(keys[size_t(i)]) = -i;
            }
            ASSERT_EQ(Listing(*map), Listing(*plain)) << int(form) << " round " << round;
            // Emptied one key at a time, by each way of removing.
            for (int32_t i = 0; i < 1500; ++i) {
                if (round == 0) {
                    map->RemoveAll(keys[size_t(i)]);
                    plain->RemoveAll(keys[size_t(i)]);
                } else if (round == 1) {
                    while (map->Find(keys[size_t(i)].Text()))
                        map->Remove(keys[size_t(i)].Text());
                    while (plain->Find(keys[size_t(i)].Text()))
                        plain->Remove(keys[size_t(i)].Text());
                }
            }
            if (round == 2) {
                map->ClearNodes();
                plain->ClearNodes();
            }
            ASSERT_EQ(map->Count(), 0) << int(form) << " round " << round;
            ASSERT_EQ(plain->Count(), 0);
            EXPECT_EQ(map->NextUsedBucket(0), -1);
            EXPECT_EQ(map->FindValue("pkg.Item_7"), 0);
        }
        map->Add(keys[0]) = 5;
        EXPECT_EQ(map->FindValue(keys[0].Text()), 5);
    }
}

TEST(KMap, FastLookupOfAMillionKeysAnswersFromItsLargeTable)
{
    // A reserve for this many keys takes a table straight from the
    // system's zeroed pages; keys, look-ups and removals must act as in a
    // small one, and after Clear the map starts afresh.
    constexpr int32_t kKeys = 1 << 20;
    auto map = MakeMap(Form::Fast);
    map->ReserveFastLookup(kKeys);
    std::vector<KString> keys(kKeys);
    for (int32_t i = 0; i < kKeys; ++i)
        KString::Format(keys[size_t(i)], "pkg.Item_%d", i);
    for (int32_t i = 0; i < kKeys; ++i)
        map->Add(keys[size_t(i)]) = i;
    for (int32_t i = 0; i < kKeys; i += 4099)
        ASSERT_EQ(map->FindValue(keys[size_t(i)].Text()), i);
    EXPECT_EQ(map->Find("pkg.Item_missing"), nullptr);
    for (int32_t i = 0; i < kKeys; i += 2)
        map->RemoveAll(keys[size_t(i)]);
    EXPECT_EQ(map->Count(), kKeys / 2);
    EXPECT_EQ(map->Find(keys[0].Text()), nullptr);
    EXPECT_EQ(map->FindValue(keys[1].Text()), 1);
    map->Clear();
    EXPECT_EQ(map->Find(keys[1].Text()), nullptr);
    map->Add(keys[1]) = 7;
    EXPECT_EQ(map->FindValue(keys[1].Text()), 7);
}

namespace {

std::vector<std::pair<std::string, int>> Listed(const KMap<KString, int>& map)
{
    std::vector<std::pair<std::string, int>> listed;
    for (const auto& node : map)
        listed.emplace_back(node.key.Text(), node.value);
    return listed;
}

} // namespace

TEST(KMap, RemovingManyKeysTogetherLeavesWhatRemovingThemInTurnWould)
{
    // Most of the map (walked chain by chain) and a few keys of it (taken
    // out node by node); keys repeat, as a newer object of a name does, and
    // some asked for are absent.
    constexpr int kKeys = 50000;
    for (int removed : { 40000, 20 }) {
        KMap<KString, int> together(kObjectMapForm);
        KMap<KString, int> inTurn(kObjectMapForm);
        std::vector<std::string> names;
        for (int i = 0; i < kKeys; ++i)
            names.push_back("pkg.Item_" + std::to_string(i));
        for (KMap<KString, int>* map : { &together, &inTurn }) {
            for (int i = 0; i < kKeys; ++i)
                map->Add(KString(names[size_t(i)].c_str())) = i;
            for (int i = 0; i < kKeys; i += 97)
                map->Add(KString(names[size_t(i)].c_str())) = -i;
        }
        std::vector<std::string> asked;
        for (int i = 0; i < removed; ++i)
            asked.push_back(names[size_t(i * 7 % kKeys)]);
        asked.push_back("pkg.Absent");
        asked.push_back(asked.front());
        std::vector<KMapKey> keys;
        for (const std::string& name : asked)
            keys.emplace_back(name.c_str());
        together.RemoveAllOfEach(keys.data(), int32_t(keys.size()));
        for (const std::string& name : asked)
            inTurn.RemoveAll(KString(name.c_str()));
        ASSERT_EQ(together.Count(), inTurn.Count()) << removed;
        EXPECT_EQ(Listed(together), Listed(inTurn)) << removed;
        for (const std::string& name : names)
            ASSERT_EQ(together.FindValue(name.c_str()), inTurn.FindValue(name.c_str())) << name;
        // The nodes that stay are linked as before: they leave and come
        // back as the others do.
        for (KMap<KString, int>* map : { &together, &inTurn }) {
            for (int i = 1; i < kKeys; i += 3)
                map->RemoveAll(KString(names[size_t(i)].c_str()));
            for (int i = 0; i < kKeys; i += 5)
                map->Add(KString(names[size_t(i)].c_str())) = i + 1;
        }
        EXPECT_EQ(Listed(together), Listed(inTurn)) << removed;
        for (const std::string& name : names)
            ASSERT_EQ(together.FindValue(name.c_str()), inTurn.FindValue(name.c_str())) << name;
    }
}

namespace {

struct NamedItem {
    KString name;
};

std::vector<std::pair<std::string, const NamedItem*>> ListedItems(const KMap<KString, NamedItem*>& map)
{
    std::vector<std::pair<std::string, const NamedItem*>> listed;
    for (const auto& node : map)
        listed.emplace_back(node.key.Text(), node.value);
    return listed;
}

} // namespace

TEST(KMap, RemovingTheNodesOfManyValuesLeavesWhatRemovingTheirNamesInTurnWould)
{
    // Items under their own names, added in an order that leaves the ones
    // that stay (every eleventh) between the ones that go in every chain.
    // Each case either lets the map find the nodes by their values (most of
    // the map goes, each name has one node, each under its value's name) or
    // leaves the map untouched for the names to be removed in turn; both
    // must give the same map.
    constexpr int kItems = 60000;
    enum class Twist { None, StayingFirst, StayingLast, RoomyTable, UnderAnotherName, NameHeldTwice, ValueNotInMap,
                       FewValues };
    struct Case {
        Twist twist;
        bool byValues;
    };
    // The checks and the table's sweep also shared out among threads, in
    // uneven ranges.
    auto onThreads = [](int32_t count, auto&& work) {
        std::vector<std::thread> threads;
        for (int32_t from : { 0, count / 7, count / 2, count - count / 5 }) {
            int32_t to = from == 0 ? count / 7 : from == count / 7 ? count / 2 : from == count / 2 ? count - count / 5 : count;
            if (from < to)
                threads.emplace_back([&work, from, to] { work(from, to); });
        }
        for (std::thread& thread : threads)
            thread.join();
    };
    for (bool shared : { false, true })
    for (Case c : { Case { Twist::None, true }, Case { Twist::StayingFirst, true }, Case { Twist::StayingLast, true },
                    Case { Twist::RoomyTable, true },                     Case { Twist::UnderAnotherName, false },
                    Case { Twist::NameHeldTwice, false }, Case { Twist::ValueNotInMap, false },
                    Case { Twist::FewValues, false } }) {
        SCOPED_TRACE(int(c.twist) + (shared ? 100 : 0));
        std::vector<NamedItem> items(kItems + 1);
        for (int i = 0; i <= kItems; ++i)
            items[size_t(i)].name = KString(("pkg.Item_" + std::to_string(i)).c_str());
        KMap<KString, NamedItem*> byValues(kObjectMapForm);
        KMap<KString, NamedItem*> inTurn(kObjectMapForm);
        std::vector<int> order;
        for (int i = 0; i < kItems; ++i)
            order.push_back(int(uint32_t(i) * 7919u % uint32_t(kItems)));
        // Those that stay made first or last fill blocks of nodes of their own.
        if (c.twist == Twist::StayingFirst || c.twist == Twist::StayingLast) {
            std::stable_partition(order.begin(), order.end(), [&](int i) { return (i % 11 == 0) == (c.twist == Twist::StayingFirst); });
        }
        for (KMap<KString, NamedItem*>* map : { &byValues, &inTurn }) {
            // A table left far larger than the map by an earlier count.
            if (c.twist == Twist::RoomyTable)
                map->ReserveFastLookup(1 << 20);
            for (int i : order)
                map->Add(items[size_t(i)].name) = &items[size_t(i)];
            if (c.twist == Twist::UnderAnotherName)
                map->Add(KString("pkg.Other")) = &items[5];
            if (c.twist == Twist::NameHeldTwice)
                map->Add(items[3].name) = &items[11];
        }
        if (c.twist == Twist::UnderAnotherName) {
            for (KMap<KString, NamedItem*>* map : { &byValues, &inTurn })
                map->RemoveAll(KString("pkg.Item_5"));
        }
        std::vector<NamedItem*> values;
        for (int i = 0; i < kItems; ++i) {
            if (i % 11 != 0 && (c.twist != Twist::FewValues || i < 40))
                values.push_back(&items[size_t(i)]);
        }
        values.push_back(nullptr);
        values.push_back(values.front());
        if (c.twist == Twist::ValueNotInMap)
            values.push_back(&items[kItems]);
        int32_t room = byValues.NodeCapacity();
        auto nameOf = [](const NamedItem* item) -> const KString& { return item->name; };
        bool found = shared ? byValues.RemoveAllOfValues(values.data(), int32_t(values.size()), nameOf, onThreads)
                            : byValues.RemoveAllOfValues(values.data(), int32_t(values.size()), nameOf);
        EXPECT_EQ(found, c.byValues);
        if (!found) {
            // Nothing changed: the map still equals the other.
            ASSERT_EQ(ListedItems(byValues), ListedItems(inTurn));
        }
        for (NamedItem* value : values) {
            if (value) {
                inTurn.RemoveAll(value->name);
                if (!found)
                    byValues.RemoveAll(value->name);
            }
        }
        // Found by values, the blocks left without a node in use are given
        // back, and the freed nodes serve new keys in address order.
        if (c.twist == Twist::StayingFirst || c.twist == Twist::StayingLast)
            EXPECT_LT(byValues.NodeCapacity(), room / 5);
        else
            EXPECT_EQ(byValues.NodeCapacity(), room);
        if (c.twist == Twist::None || c.twist == Twist::RoomyTable) {
            std::vector<uintptr_t> places;
            for (int i = 0; i < 300; ++i) {
                KString key(("pkg.New_" + std::to_string(i)).c_str());
                places.push_back(reinterpret_cast<uintptr_t>(&byValues.Add(key)));
                inTurn.Add(key) = nullptr;
            }
            EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
        } else {
            for (int i = 0; i < 300; ++i) {
                KString key(("pkg.New_" + std::to_string(i)).c_str());
                byValues.Add(key) = nullptr;
                inTurn.Add(key) = nullptr;
            }
        }
        ASSERT_EQ(byValues.Count(), inTurn.Count());
        EXPECT_EQ(ListedItems(byValues), ListedItems(inTurn));
        for (const NamedItem& item : items)
            ASSERT_EQ(byValues.FindValue(item.name.Text()), inTurn.FindValue(item.name.Text())) << item.name.Text();
        EXPECT_EQ(byValues.FindValue("pkg.Other"), inTurn.FindValue("pkg.Other"));
        // The nodes that stay are linked as before, and freed ones serve new
        // keys: they leave and come back as the others do.
        for (KMap<KString, NamedItem*>* map : { &byValues, &inTurn }) {
            for (int i = 0; i < kItems; i += 22)
                map->RemoveAll(items[size_t(i)].name);
            for (int i = 1; i < kItems; i += 3)
                map->Add(items[size_t(i)].name) = &items[size_t(i)];
        }
        ASSERT_EQ(byValues.Count(), inTurn.Count());
        EXPECT_EQ(ListedItems(byValues), ListedItems(inTurn));
        for (const NamedItem& item : items)
            ASSERT_EQ(byValues.FindValue(item.name.Text()), inTurn.FindValue(item.name.Text())) << item.name.Text();
        // Everything may go too.
        for (int i = 0; i < 300; ++i)
            byValues.RemoveAll(KString(("pkg.New_" + std::to_string(i)).c_str()));
        std::vector<NamedItem*> all;
        for (auto& node : byValues)
            all.push_back(node.value);
        if (c.byValues) {
            // Made again after the pass, some names have two nodes now.
            if (!byValues.RemoveAllOfValues(all.data(), int32_t(all.size()),
                                            [](const NamedItem* item) -> const KString& { return item->name; })) {
                for (NamedItem* value : all)
                    byValues.RemoveAll(value->name);
            }
            EXPECT_EQ(byValues.Count(), 0);
            EXPECT_EQ(byValues.NodeCapacity(), 0);
            EXPECT_EQ(byValues.begin(), byValues.end());
            EXPECT_EQ(byValues.Find(items[1].name.Text()), nullptr);
            byValues.Add(items[1].name) = &items[1];
            EXPECT_EQ(byValues.FindValue(items[1].name.Text()), &items[1]);
        }
    }
}

TEST(KMap, ThePassOverTheNodesSharedAmongThreadsLeavesTheMapAsOneThreadDoes)
{
    // Two maps made alike, of keys that borrow their items' names and keys
    // that own a copy, spread over many blocks of nodes with the ones that
    // stay among them; one gives its nodes up by their values on this
    // thread, the other with every part of the work on threads, in uneven
    // ranges and from the last range to the first. Both must then list,
    // find and hand out nodes alike.
    constexpr int kItems = 20000;
    std::vector<NamedItem> items(kItems);
    for (int i = 0; i < kItems; ++i)
        items[size_t(i)].name = KString(("pkg.Item_" + std::to_string(i)).c_str());
    auto onThreads = [](int32_t count, auto&& work) {
        const int32_t cuts[] = { 0, count / 9, count / 3, count / 3 + 1, count - count / 6, count };
        std::vector<std::thread> threads;
        for (int r = 4; r >= 0; --r) {
            int32_t from = cuts[r];
            int32_t to = cuts[r + 1];
            if (from < to)
                threads.emplace_back([&work, from, to] { work(from, to); });
        }
        for (std::thread& thread : threads)
            thread.join();
    };
    KMap<KString, NamedItem*> alone(kObjectMapForm);
    KMap<KString, NamedItem*> shared(kObjectMapForm);
    for (KMap<KString, NamedItem*>* map : { &alone, &shared }) {
        for (int k = 0; k < kItems; ++k) {
            int i = int(uint32_t(k) * 7919u % uint32_t(kItems));
            NamedItem& item = items[size_t(i)];
            if (i % 3 == 0)
                map->Add(item.name) = &item;
            else
                map->AddBorrowing(item.name, KMapKey(item.name.Text())) = &item;
        }
    }
    std::vector<NamedItem*> values;
    for (int i = 0; i < kItems; ++i) {
        if (i % 13 != 0)
            values.push_back(&items[size_t(i)]);
    }
    auto nameOf = [](const NamedItem* item) -> const KString& { return item->name; };
    ASSERT_TRUE(alone.RemoveAllOfValues(values.data(), int32_t(values.size()), nameOf));
    ASSERT_TRUE(shared.RemoveAllOfValues(values.data(), int32_t(values.size()), nameOf, onThreads));
    ASSERT_EQ(shared.Count(), alone.Count());
    EXPECT_EQ(ListedItems(shared), ListedItems(alone));
    EXPECT_EQ(shared.NodeCapacity(), alone.NodeCapacity());
    for (const NamedItem& item : items)
        ASSERT_EQ(shared.FindValue(item.name.Text()), alone.FindValue(item.name.Text())) << item.name.Text();
    // The freed nodes serve new keys in address order in both, and as many
    // before a new block is needed.
    std::vector<uintptr_t> fromAlone;
    std::vector<uintptr_t> fromShared;
    for (int i = 0; i < 600; ++i) {
        KString key(("pkg.New_" + std::to_string(i)).c_str());
        fromAlone.push_back(reinterpret_cast<uintptr_t>(&alone.Add(key)));
        fromShared.push_back(reinterpret_cast<uintptr_t>(&shared.Add(key)));
    }
    EXPECT_TRUE(std::is_sorted(fromAlone.begin(), fromAlone.end()));
    EXPECT_TRUE(std::is_sorted(fromShared.begin(), fromShared.end()));
    EXPECT_EQ(shared.NodeCapacity(), alone.NodeCapacity());
    EXPECT_EQ(ListedItems(shared), ListedItems(alone));
}

namespace {

// Files the items in both maps in one scrambled order; gives all but every
// eleventh item, the values to remove.
std::vector<NamedItem*> FileInBoth(KMap<KString, NamedItem*>& byValues, KMap<KString, NamedItem*>& inTurn,
                                   const std::vector<NamedItem*>& items)
{
    for (KMap<KString, NamedItem*>* map : { &byValues, &inTurn }) {
        for (size_t k = 0; k < items.size(); ++k) {
            NamedItem* item = items[k * 7919 % items.size()];
            map->Add(item->name) = item;
        }
    }
    std::vector<NamedItem*> values;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 11 != 0)
            values.push_back(items[i]);
    }
    return values;
}

// Checks that the map emptied by values holds what the one emptied in turn
// does, then empties both and destroys the items, whatever the checks found.
void ExpectSameThenClear(KMap<KString, NamedItem*>& byValues, KMap<KString, NamedItem*>& inTurn,
                         const std::vector<NamedItem*>& items)
{
    [&] {
        ASSERT_EQ(byValues.Count(), inTurn.Count());
        EXPECT_EQ(ListedItems(byValues), ListedItems(inTurn));
        for (NamedItem* item : items)
            ASSERT_EQ(byValues.FindValue(item->name.Text()), inTurn.FindValue(item->name.Text())) << item->name.Text();
    }();
    byValues.Clear();
    inTurn.Clear();
    for (NamedItem* item : items)
        item->~NamedItem();
}

} // namespace

TEST(KMap, ValuesUpToALineOfBitsApartAreFoundByTheirValues)
{
    // After a large package has gone, a small one's objects may lie a
    // kilobyte or so apart: up to 64 bytes of marks a value they are still
    // found by their values; further apart the map is left as it was.
    struct Case {
        size_t apart;
        bool byValues;
    };
    for (Case c : { Case { 64, true }, Case { 1024, true }, Case { 2048, true }, Case { 8192, false } }) {
        SCOPED_TRACE(c.apart);
        constexpr int kItems = 3000;
        std::vector<char> room(c.apart * kItems + alignof(NamedItem));
        char* first = room.data() + (alignof(NamedItem) - reinterpret_cast<uintptr_t>(room.data()) % alignof(NamedItem)) % alignof(NamedItem);
        std::vector<NamedItem*> items;
        for (int i = 0; i < kItems; ++i)
            items.push_back(new (first + c.apart * size_t(i)) NamedItem { KString(("pkg.Apart_" + std::to_string(i)).c_str()) });
        KMap<KString, NamedItem*> byValues(kObjectMapForm);
        KMap<KString, NamedItem*> inTurn(kObjectMapForm);
        std::vector<NamedItem*> values = FileInBoth(byValues, inTurn, items);
        bool found = byValues.RemoveAllOfValues(values.data(), int32_t(values.size()),
                                                [](const NamedItem* item) -> const KString& { return item->name; });
        EXPECT_EQ(found, c.byValues);
        for (NamedItem* value : values) {
            inTurn.RemoveAll(value->name);
            if (!found)
                byValues.RemoveAll(value->name);
        }
        ExpectSameThenClear(byValues, inTurn, items);
    }
}

TEST(KMap, ValuesInStretchesGigabytesApartAreFoundByTheirValues)
{
    // An allocator may keep blocks of each size far from the others: the
    // values lie at both ends of a reservation of 6 GiB, and in between.
    constexpr size_t kReserved = size_t(6) << 30;
    constexpr size_t kEnd = size_t(1) << 20;
    void* reserved = mmap(nullptr, kReserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    auto* base = static_cast<char*>(reserved);
    const size_t places[] = { 0, kReserved / 2, kReserved - kEnd };
    for (size_t at : places)
        ASSERT_EQ(mprotect(base + at, kEnd, PROT_READ | PROT_WRITE), 0);
    constexpr int kEach = 6000;
    std::vector<NamedItem*> items;
    for (size_t at : places) {
        auto* run = reinterpret_cast<NamedItem*>(base + at);
        for (int i = 0; i < kEach; ++i) {
            int number = int(items.size());
            items.push_back(new (&run[i]) NamedItem { KString(("pkg.Far_" + std::to_string(number)).c_str()) });
        }
    }
    KMap<KString, NamedItem*> byValues(kObjectMapForm);
    KMap<KString, NamedItem*> inTurn(kObjectMapForm);
    std::vector<NamedItem*> values = FileInBoth(byValues, inTurn, items);
    EXPECT_TRUE(byValues.RemoveAllOfValues(values.data(), int32_t(values.size()),
                                           [](const NamedItem* item) -> const KString& { return item->name; }));
    for (NamedItem* value : values)
        inTurn.RemoveAll(value->name);
    ExpectSameThenClear(byValues, inTurn, items);
    munmap(reserved, kReserved);
}

TEST(KMap, ClearingFromAListOfItsNodesRunsTheStepForEachAndEmptiesTheMap)
{
    // The whole list, in an order of its own; then a list that lacks a node,
    // which is not trusted.
    for (bool whole : { true, false }) {
        KMap<KString, int> map;
        map.UseFastLookup();
        for (int i = 0; i < 300; ++i)
            map.Set(KString(("key" + std::to_string(i)).c_str()), i);
        map.Add(KString("key7")) = -7;
        std::vector<KMap<KString, int>::Node*> nodes;
        for (auto& node : map)
            nodes.push_back(&node);
        std::reverse(nodes.begin(), nodes.end());
        if (!whole)
            nodes.pop_back();
        std::vector<int> expected;
        for (auto* node : nodes)
            expected.push_back(node->value);
        std::vector<int> seen;
        map.ClearListedNodes(nodes.data(), int32_t(nodes.size()), [&](int32_t i) { seen.push_back(nodes[size_t(i)]->value); });
        EXPECT_EQ(seen, expected) << whole;
        EXPECT_EQ(map.Count(), 0);
        EXPECT_EQ(map.Find("key7"), nullptr);
        EXPECT_EQ(map.begin(), map.end());
        map.Set(KString("key7"), 70);
        EXPECT_EQ(map.FindValue("key7"), 70);
        EXPECT_EQ(map.Count(), 1);
    }
}

TEST(KMap, BorrowedKeysAreTheirLendersTextAndStayWithThemWhenNodesGo)
{
    // Nodes whose keys borrow their items' names, added one by one or made
    // at once, beside nodes that own theirs, leave the map by every way out;
    // the names stay as they were (the sanitizers see a key freed twice or
    // read after its lender). Each way is taken for the whole map.
    enum class Way { Remove, RemoveAll, IfNewest, Values, ClearNodes, ClearListed, Clear, Destroy, Drop };
    for (Way way : { Way::Remove, Way::RemoveAll, Way::IfNewest, Way::Values, Way::ClearNodes, Way::ClearListed,
                     Way::Clear, Way::Destroy, Way::Drop }) {
        SCOPED_TRACE(int(way));
        constexpr int kItems = 400;
        std::vector<NamedItem> items(kItems);
        for (int i = 0; i < kItems; ++i)
            items[size_t(i)].name = KString(("pkg.Item_" + std::to_string(i)).c_str());
        auto map = std::make_unique<KMap<KString, NamedItem*>>(kObjectMapForm);
        using Node = KMap<KString, NamedItem*>::Node;
        std::vector<Node*> nodes(kItems / 2);
        if (way == Way::Drop) {
            // Made and dropped before they are indexed or linked.
            map->ReserveNodes(int32_t(nodes.size()), nodes.data());
            for (size_t i = 0; i < nodes.size(); ++i) {
                KMapKey key(items[i].name.Text());
                map->FillNodeBorrowing(nodes[i], items[i].name, key.BucketHash(), key.IndexHash(), &items[i]);
            }
            map->DropNodes(nodes.data(), int32_t(nodes.size()), int32_t(nodes.size()));
        } else {
            // The first half made at once, then the rest one by one; every
            // fourth also under an owned copy of its name, older or newer.
            map->ReserveNodes(int32_t(nodes.size()), nodes.data());
            for (size_t i = 0; i < nodes.size(); ++i) {
                KMapKey key(items[i].name.Text());
                map->FillNodeBorrowing(nodes[i], items[i].name, key.BucketHash(), key.IndexHash(), &items[i]);
            }
            ASSERT_TRUE(map->IndexNodesAlone(nodes.data(), 0, int32_t(nodes.size())));
            map->LinkNodes(nodes.data(), int32_t(nodes.size()));
            for (size_t i = nodes.size(); i < size_t(kItems); ++i)
                map->AddBorrowing(items[i].name, KMapKey(items[i].name.Text())) = &items[i];
            if (way != Way::Values) {
                for (int i = 0; i < kItems; i += 4)
                    map->Add(KString(items[size_t(i)].name)) = &items[size_t(i)];
            }
            // Each item has a node whose key is its name's own text.
            std::set<const char*> borrowed;
            for (const auto& node : *map) {
                if (node.key.Text() == node.value->name.Text())
                    borrowed.insert(node.key.Text());
            }
            EXPECT_EQ(borrowed.size(), size_t(kItems));
            for (int i = 0; i < kItems; ++i)
                EXPECT_EQ(map->FindValue(items[size_t(i)].name.Text()), &items[size_t(i)]) << i;
        }
        std::vector<NamedItem*> values;
        for (NamedItem& item : items)
            values.push_back(&item);
        switch (way) {
        case Way::Remove:
            for (const NamedItem& item : items) {
                while (map->Find(item.name))
                    map->Remove(item.name);
            }
            break;
        case Way::RemoveAll:
            for (const NamedItem& item : items)
                map->RemoveAll(item.name);
            break;
        case Way::IfNewest:
            for (NamedItem& item : items)
                EXPECT_TRUE(map->RemoveAllIfNewest(KMapKey(item.name.Text()), &item));
            break;
        case Way::Values:
            EXPECT_TRUE(map->RemoveAllOfValues(values.data(), int32_t(values.size()),
                                               [](const NamedItem* item) -> const KString& { return item->name; }));
            break;
        case Way::ClearNodes:
            map->ClearNodes();
            break;
        case Way::ClearListed: {
            std::vector<Node*> listed;
            for (auto& node : *map)
                listed.push_back(&node);
            int32_t steps = 0;
            map->ClearListedNodes(listed.data(), int32_t(listed.size()), [&](int32_t) { ++steps; });
            EXPECT_EQ(steps, int32_t(listed.size()));
            break;
        }
        case Way::Clear:
            map->Clear();
            break;
        case Way::Destroy:
            map.reset();
            break;
        case Way::Drop:
            break;
        }
        if (map) {
            EXPECT_EQ(map->Count(), 0);
            EXPECT_EQ(map->begin(), map->end());
        }
        for (int i = 0; i < kItems; ++i)
            EXPECT_STREQ(items[size_t(i)].name.Text(), ("pkg.Item_" + std::to_string(i)).c_str());
    }
}
