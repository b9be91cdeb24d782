// The corner and zone searches give, for every query of a fixed corpus, the
// routes and costs recorded in fixtures/recorded-routes.txt: a faster search
// must find the same routes, ties broken the same way. Set
// TALVOR_WRITE_GOLDENS=1 to record them anew (only when a route is meant to
// change).

#include "KPathFinder.h"
#include "PathSearchCorpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kRecordedRoutes = TEST_FIXTURES_DIR "/recorded-routes.txt";

std::string CostText(float cost)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &cost, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

std::vector<std::string> SearchCorpusLines()
{
    std::vector<std::string> lines;
    auto finder = std::make_unique<KPathFinder>();
    for (int32_t obstacles : { 60, 150, 250 }) {
        FreePathMapTables();
        std::vector<path_corpus::Square> squares = path_corpus::MakeSquares(obstacles, uint64_t(obstacles));
        path_corpus::LoadSquares(*finder, squares);
        std::vector<path_corpus::Query> queries = path_corpus::MakeQueries(squares, 20, 200, 7);
        for (size_t i = 0; i < queries.size(); ++i) {
            PathPoint points[kMaxPairPoints];
            float cost = 0;
            int32_t count = 0;
            bool found = path_corpus::SearchQuery(*finder, queries[i], points, cost, count);
            std::ostringstream line;
            line << "corners " << obstacles << " #" << i << (found ? " found " : " failed ") << count << " "
                 << CostText(cost);
            for (int32_t k = 0; k < count; ++k)
                line << " " << points[k].x << "," << points[k].y;
            lines.push_back(line.str());
        }
    }
    FreePathMapTables();
    for (int32_t shutEvery : { 5, 3 }) {
        path_corpus::LoadZoneGrid(*finder, shutEvery, uint64_t(shutEvery));
        for (auto pair : path_corpus::MakeZonePairs(40, 20, uint64_t(shutEvery) + 1)) {
            bool found = path_corpus::SearchZonePair(*finder, pair);
            std::ostringstream line;
            line << "zones 1/" << shutEvery << " " << pair.first << "-" << pair.second << (found ? " found " : " failed ")
                 << finder->zoneRouteCount << " " << CostText(found ? finder->zoneRouteCost : 0);
            for (int32_t k = 0; k < finder->zoneRouteCount; ++k)
                line << " " << finder->zoneRoute[k];
            lines.push_back(line.str());
        }
    }
    return lines;
}

TEST(RecordedRoutes, EveryQueryOfTheCorpusFindsItsRecordedRoute)
{
    std::vector<std::string> lines = SearchCorpusLines();
    if (const char* write = std::getenv("TALVOR_WRITE_GOLDENS"); write && *write == '1') {
        std::ofstream out(kRecordedRoutes, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\n";
        GTEST_SKIP() << "recorded " << lines.size() << " routes";
    }
    std::ifstream in(kRecordedRoutes, std::ios::binary);
    ASSERT_TRUE(in) << kRecordedRoutes;
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
        recorded.push_back(line);
    ASSERT_EQ(lines.size(), recorded.size());
    int32_t found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], recorded[i]);
        found += lines[i].find(" found ") != std::string::npos;
    }
    // The corpus must exercise routes, not only failures.
    EXPECT_GT(found, int32_t(lines.size()) * 3 / 4);
}

} // namespace
