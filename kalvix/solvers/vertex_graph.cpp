#include "kalvix/solvers/vertex_graph.hpp"

#include "kalvix/solvers/solver_support.hpp"
#include "platform/text_format.hpp"

#include <algorithm>
#include <cassert>
#include <string>

namespace kalvix::solvers {

namespace {

// Walks the element chain of vertex v and hands every neighbour (other
// vertices of its elements, and vrtxCount + p for their pressure vertices) to
// `visit`, each element once.
template <class Visit>
void for_each_neighbour(const ElementVertexMap& map, const VertexPressures& pressures,
                        const platform::Array1<std::int32_t>& vrtxElemHead,
                        const platform::Matrix1<std::int32_t>& vrtxElemNext, std::int32_t v, Visit&& visit)
{
    std::int32_t e = vrtxElemHead(v);
    while (e != 0) {
        assert(e <= map.feCount);
        std::int32_t next = 0;
        for (std::int32_t k = 1; k <= map.feVrtxCount; ++k) {
            const std::int32_t u = map.vertex(k, e);
            if (u == v)
                next = vrtxElemNext(k, e);
            else
                visit(u);
            if (k <= pressures.fePVrtxCount)
                visit(map.vrtxCount + (*pressures.pVrtxMap)(k, e));
        }
        e = next;
    }
}

}  // namespace

void check_vertex_numbers(const ElementVertexMap& map, std::string_view routine)
{
    for (std::int32_t e = 1; e <= map.feCount; ++e)
        for (std::int32_t k = 1; k <= map.feVrtxCount; ++k)
            if (map.vertex(k, e) < 1 || map.vertex(k, e) > map.vrtxCount)
                STOP_MSG(platform::TextLine()
                             .a(routine)
                             .a(": feVrtxMap(k,e) outside 1..vrtxCount, e =")
                             .i(e, 10)
                             .a(", k =")
                             .i(k, 3)
                             .str());
}

void calcVrtxElemList(const ElementVertexMap& map, platform::Array1<std::int32_t>& vrtxElemHead,
                      platform::Matrix1<std::int32_t>& vrtxElemNext)
{
    std::fill(vrtxElemHead.begin(), vrtxElemHead.end(), 0);
    std::fill(vrtxElemNext.vec().begin(), vrtxElemNext.vec().end(), 0);
    // Each vertex's chain runs from its highest-numbered element downwards.
    for (std::int32_t e = 1; e <= map.feCount; ++e)
        for (std::int32_t k = 1; k <= map.feVrtxCount; ++k) {
            const std::int32_t v = map.vertex(k, e);
            if (vrtxElemHead(v) != 0)
                vrtxElemNext(k, e) = vrtxElemHead(v);
            vrtxElemHead(v) = e;
        }
}

void createVrtxGraph(const ElementVertexMap& map, const VertexPressures& pressures,
                     const platform::Array1<std::int32_t>& vrtxElemHead,
                     const platform::Matrix1<std::int32_t>& vrtxElemNext, platform::Array1<std::int32_t>& vgXAdj,
                     platform::Array1<std::int32_t>& vgAdjncy)
{
    const std::int32_t vrtxCount = map.vrtxCount;
    assert(vgXAdj.size() == static_cast<std::ptrdiff_t>(vrtxCount) + 1);
    // seen(u) = v once u is gathered for vertex v: the duplicate test.
    platform::Array1<std::int32_t> seen;
    allocate_or_stop(seen, static_cast<std::int64_t>(vrtxCount) + pressures.pVrtxCount,
                     " createVrtxGraph: ALLOCATE  adjncy");
    auto neighbours = [&](std::int32_t v, auto&& visit) {
        for_each_neighbour(map, pressures, vrtxElemHead, vrtxElemNext, v, visit);
    };
    vgXAdj(1) = 1;
    for (std::int32_t v = 1; v <= vrtxCount; ++v) {
        std::int32_t eCount = 0;
        neighbours(v, [&](std::int32_t u) {
            if (seen(u) != v) {
                seen(u) = v;
                ++eCount;
            }
        });
        vgXAdj(v + 1) = vgXAdj(v) + eCount;
    }
    allocate_or_stop(vgAdjncy, vgXAdj(vrtxCount + 1), " createVrtxGraph: ALLOCATE  vgAdjncy");
    std::fill(seen.begin(), seen.end(), 0);
    for (std::int32_t v = 1; v <= vrtxCount; ++v) {
        std::int32_t eCount = 0;
        const std::int32_t first = vgXAdj(v);
        neighbours(v, [&](std::int32_t u) {
            if (seen(u) != v) {
                seen(u) = v;
                if (first + eCount < vgXAdj(v + 1))
                    vgAdjncy(first + eCount) = u;
                ++eCount;
            }
        });
        if (first + eCount != vgXAdj(v + 1))
            STOP_MSG(" createVrtxGraph: vgXAdj(nVrtx+1).NE.vgXAdj(nVrtx)+eCount");
        if (eCount > 1)
            sortIntList(&vgAdjncy(first), eCount);
    }
}

void sortIntList(std::int32_t* list, std::int32_t n)
{
    for (std::int32_t i = 0; i < n - 1; ++i)
        for (std::int32_t j = i + 1; j < n; ++j)
            if (list[i] > list[j])
                std::swap(list[i], list[j]);
}

void build_vertex_graph(const ElementVertexMap& map, const VertexPressures& pressures, std::string_view routine,
                        platform::Array1<std::int32_t>& vgXAdj, platform::Array1<std::int32_t>& vgAdjncy)
{
    const std::string prefix = std::string(routine) + ": Error ALLOCATE ";
    platform::Array1<std::int32_t> vrtxElemHead;
    platform::Matrix1<std::int32_t> vrtxElemNext;
    allocate_or_stop(vrtxElemHead, map.vrtxCount, prefix + "vrtxElemHead");
    create_or_stop([&] { vrtxElemNext.assign(map.feVrtxCount, map.feCount); }, prefix + "vrtxElemNext");
    calcVrtxElemList(map, vrtxElemHead, vrtxElemNext);
    allocate_or_stop(vgXAdj, static_cast<std::int64_t>(map.vrtxCount) + 1, prefix + "vgXAdj");
    createVrtxGraph(map, pressures, vrtxElemHead, vrtxElemNext, vgXAdj, vgAdjncy);
}

}  // namespace kalvix::solvers
