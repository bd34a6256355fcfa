// The schematic window's link hit test: 2,000 links with bend points, each
// asked on every one of 1,000 mouse moves, as the window asks each link of
// the shown module. The editor's path reads the polyline the link keeps
// with its bend points; the baseline flattens each link's curve again on
// every move.
//
//   bench_hit_test_link
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "ChainWorld.h"
#include "core/draw/LinkRoute.h"
#include "core/graph/Link.h"
#include "core/module/InstCustom.h"
#include "editor/references/LinkRef.h"
#include "platform/win32/Locks.h"

namespace {

constexpr int kLinks = 2000;
constexpr int kMoves = 1000;
constexpr float kZoom = 10.0f;

// A module holding the links, in the graph benchmarks' world, for the
// whole run.
struct World {
    World()
    {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        module = bench_graph::NewModule();
        std::mt19937 random(7);
        std::uniform_int_distribution<int> grid(0, 240);
        std::uniform_int_distribution<int> bends(1, 4);
        CInstBase* previous = nullptr;
        for (int i = 0; i <= kLinks; ++i) {
            CInstBase* inst = module->AddInstAt(0, 0, bench_graph::kChainId, 1.0f);
            inst->m_gridX = BYTE(grid(random));
            inst->m_gridY = BYTE(grid(random));
            if (previous) {
                CLink* link = module->CreateLink(previous, inst, 0, 0);
                for (int k = bends(random); k > 0; --k)
                    link->Points().Add(BYTE(grid(random)), BYTE(grid(random)));
                links.push_back(link);
            }
            previous = inst;
        }
        for (int i = 0; i < kMoves; ++i)
            moves.emplace_back(float(grid(random)) * kZoom, float(grid(random)) * kZoom);
    }

    CInstCustom* module = nullptr;
    std::vector<CLink*> links;
    std::vector<Gdiplus::PointF> moves;
};

World& TheWorld()
{
    static World world;
    return world;
}

// The first segment of the polyline within the tolerance of the point.
bool OnPolyline(const std::vector<Gdiplus::PointF>& line, const Gdiplus::PointF& p, float tolerance)
{
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const float dx = line[i + 1].X - line[i].X;
        const float dy = line[i + 1].Y - line[i].Y;
        const float length2 = dx * dx + dy * dy;
        if (length2 <= 0.0f)
            continue;
        const float t = (dx * (p.X - line[i].X) + dy * (p.Y - line[i].Y)) / length2;
        if (t >= 0.0f && t <= 1.0f
            && std::fabs(dx * (line[i].Y - p.Y) - dy * (line[i].X - p.X)) / std::sqrt(length2) < tolerance)
            return true;
    }
    return false;
}

void HitTestKept(benchmark::State& state)
{
    World& world = TheWorld();
    const float tolerance = CLinkRef::HitTolerance(kZoom);
    // The window asks its links on the GUI thread, holding the graph mutex.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    for (auto _ : state) {
        int hits = 0;
        for (const Gdiplus::PointF& move : world.moves)
            for (CLink* link : world.links)
                hits += CLinkRef(link).IsPointOnLink(move.X, move.Y, tolerance, kZoom) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kLinks * kMoves);
}

void HitTestFlattenedAgain(benchmark::State& state)
{
    World& world = TheWorld();
    const float tolerance = CLinkRef::HitTolerance(kZoom);
    // The window asks its links on the GUI thread, holding the graph mutex.
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    for (auto _ : state) {
        int hits = 0;
        for (const Gdiplus::PointF& move : world.moves)
            for (CLink* link : world.links) {
                const std::vector<Gdiplus::PointF> line =
                    pf::FlattenLinkRoute(pf::LinkRoute(*link, kZoom), pf::LinkTension(*link));
                hits += OnPolyline(line, move, tolerance) ? 1 : 0;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kLinks * kMoves);
}

} // namespace

BENCHMARK(HitTestKept)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HitTestFlattenedAgain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
