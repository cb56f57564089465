/*
 * Checks a 3D grid by counting faces and edges under their sorted corner numbers, so that two
 * elements naming the same face in different orders meet at one key. The face counts give the
 * surface faces, and these feed the closure and nonconforming-face checks. The reference element
 * order builds its own neighbour graph by brute force and runs the library's level search on it.
 * Nothing is kept between calls, and nodes and elements count from 1.
 */
#include "support/grid3d_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace testing_support {

namespace {

// Local corners of the faces, in cyclic order.
const std::vector<std::vector<std::int32_t>> wedge_faces = {{1, 2, 3}, {4, 5, 6}, {1, 2, 5, 4}, {1, 3, 6, 4}, {2, 3, 6, 5}};
const std::vector<std::vector<std::int32_t>> tet_faces = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};

CornerSet sorted(CornerSet s)
{
    std::sort(s.begin(), s.end());
    return s;
}

// The faces of element e with global corner numbers, in cyclic order.
std::vector<std::vector<std::int32_t>> element_faces(const Grid3D& g, std::int32_t e)
{
    std::vector<std::vector<std::int32_t>> faces;
    for (const auto& local : g.is_wedge(e) ? wedge_faces : tet_faces) {
        std::vector<std::int32_t> face;
        for (std::int32_t k : local)
            face.push_back(g.node(k, e));
        faces.push_back(face);
    }
    return faces;
}

// Pairs each corner with the next and the last with the first, so a quadrilateral must come in
// cyclic order: 1, 2, 5, 4 gives the sides 1-2, 2-5, 4-5 and 1-4 and no diagonal. A triangle may
// come in any order.
template <class Visit>
void for_each_edge(const std::vector<std::int32_t>& face, Visit visit)
{
    for (std::size_t k = 0; k < face.size(); ++k)
        visit(sorted({face[k], face[(k + 1) % face.size()]}));
}

}  // namespace

Grid3D swept_grid(const kalvix::contour::Grid2D& section, std::int32_t layers, double z0, double z1, std::int32_t mode)
{
    kalvix::model::LayerGrid layer = kalvix::model::layer_grid_of(section);
    layer.layers = layers;
    layer.z0 = z0;
    layer.z1 = z1;
    Grid3D grid;
    kalvix::model::SWEEP_GR3D(layer, grid, mode);
    return grid;
}

std::map<CornerSet, int> face_uses(const Grid3D& g)
{
    std::map<CornerSet, int> uses;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (const auto& face : element_faces(g, e))
            ++uses[sorted(face)];
    return uses;
}

std::vector<std::vector<std::int32_t>> surface_faces(const Grid3D& g)
{
    // The uses are counted over the whole grid first, since a face met in one element may turn up
    // again in a later one.
    const std::map<CornerSet, int> uses = face_uses(g);
    std::vector<std::vector<std::int32_t>> out;
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (const auto& face : element_faces(g, e))
            if (uses.at(sorted(face)) == 1)
                out.push_back(face);
    return out;
}

bool surface_closes(const Grid3D& g)
{
    std::map<CornerSet, int> edge_uses;
    for (const auto& face : surface_faces(g))
        for_each_edge(face, [&](const CornerSet& edge) { ++edge_uses[edge]; });
    // An open rim leaves an edge with one use, and two bodies touching along an edge can give it
    // four; both fail. A grid without elements passes.
    return std::all_of(edge_uses.begin(), edge_uses.end(), [](const auto& kv) { return kv.second == 2; });
}

std::int64_t euler_characteristic(const Grid3D& g)
{
    std::set<std::int32_t> vertices;
    std::set<CornerSet> edges;
    const std::map<CornerSet, int> faces = face_uses(g);
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        for (const auto& face : element_faces(g, e)) {
            vertices.insert(face.begin(), face.end());
            for_each_edge(face, [&](const CornerSet& edge) { edges.insert(edge); });
        }
    // Shared faces and edges count once through their keys. One wedge gives 6 - 9 + 5 - 1 = 1, one
    // tetrahedron 4 - 6 + 4 - 1 = 1.
    return static_cast<std::int64_t>(vertices.size()) - static_cast<std::int64_t>(edges.size()) +
           static_cast<std::int64_t>(faces.size()) - g.elemCount;
}

double closest_node_distance(const Grid3D& g)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(g.nodeCount));
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return g.coord(a).x < g.coord(b).x; });
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& p = g.coord(order[i]);
        // With the nodes in order of x, no later node can be closer once the difference in x alone
        // reaches the best distance, so the scan stops there. Fewer than two nodes leave infinity.
        for (std::size_t j = i + 1; j < order.size() && g.coord(order[j]).x - p.x < best; ++j) {
            const auto& q = g.coord(order[j]);
            best = std::min(best, std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                                            (p.z - q.z) * (p.z - q.z)));
        }
    }
    return best;
}

std::int32_t nonconforming_faces(const Grid3D& g)
{
    std::set<CornerSet> once;
    for (const auto& face : surface_faces(g))
        if (face.size() == 3)
            once.insert(sorted(face));
    // Quadrilaterals spanned by two such triangles sharing an edge.
    std::map<CornerSet, std::set<CornerSet>> quads;
    std::map<CornerSet, std::vector<CornerSet>> by_edge;
    for (const CornerSet& tri : once)
        for_each_edge(tri, [&](const CornerSet& edge) { by_edge[edge].push_back(tri); });
    for (const auto& [edge, tris] : by_edge)
        for (std::size_t i = 0; i < tris.size(); ++i)
            for (std::size_t j = i + 1; j < tris.size(); ++j) {
                // Two different triangles with a common edge have 3 + 3 - 2 = 4 corners, which is
                // why the check below can count on four entries.
                std::set<std::int32_t> corners(tris[i].begin(), tris[i].end());
                corners.insert(tris[j].begin(), tris[j].end());
                const CornerSet quad(corners.begin(), corners.end());
                quads[quad].insert(tris[i]);
                quads[quad].insert(tris[j]);
            }
    std::int32_t count = 0;
    for (const auto& [quad, tris] : quads) {
        std::int32_t covered = 0;
        for (std::size_t skip = 0; skip < 4; ++skip) {
            CornerSet tri;
            for (std::size_t k = 0; k < 4; ++k)
                if (k != skip)
                    tri.push_back(quad[k]);
            covered += once.count(tri) ? 1 : 0;
        }
        // Neighbours that cut a, b, c, d along a-c and along b-d leave abc, acd, abd and bcd
        // unmatched, so covered is 4. A plain outer side cut along a-c has two of them and is
        // passed over.
        count += covered >= 3 ? 1 : 0;
    }
    return count;
}

kalvix::model::ElementGraph all_pairs_graph(const Grid3D& g)
{
    kalvix::model::ElementGraph graph;
    graph.elemCount = g.elemCount;
    // The neighbours of e stand in adj from first[e] up to, but not including, first[e + 1]. Entry
    // 0 is unused and entry elemCount + 1 closes the last list, hence the two extra places.
    graph.first.assign(static_cast<std::size_t>(g.elemCount) + 2, 0);
    for (std::int32_t e1 = 1; e1 <= g.elemCount; ++e1) {
        graph.first[static_cast<std::size_t>(e1)] = static_cast<std::int32_t>(graph.adj.size());
        for (std::int32_t e2 = 1; e2 <= g.elemCount; ++e2) {
            bool shared = false;
            for (std::int32_t a = 1; a <= g.corners_of(e1) && !shared; ++a)
                for (std::int32_t b = 1; b <= g.corners_of(e2) && !shared; ++b)
                    shared = g.node(a, e1) == g.node(b, e2);
            if (shared && e2 != e1)
                graph.adj.push_back(e2);
        }
    }
    graph.first[static_cast<std::size_t>(g.elemCount) + 1] = static_cast<std::int32_t>(graph.adj.size());
    return graph;
}

std::vector<std::vector<std::int32_t>> full_search_columns(const Grid3D& g, std::int32_t& min_width,
                                                           std::int32_t& max_width)
{
    const kalvix::model::ElementGraph graph = all_pairs_graph(g);
    platform::Array1<std::int32_t> number(g.elemCount, 0);
    std::int32_t root = 1;
    min_width = 10000000;
    max_width = 0;
    for (std::int32_t r = 1; r <= g.elemCount; ++r) {
        std::int32_t w = 0;
        kalvix::model::LEVEL_STRUCT(r, graph, number, g.elemCount, w);
        // The strict comparison keeps the lowest root among equals: widths 5, 4, 4 choose root 2.
        if (w < min_width) {
            min_width = w;
            root = r;
        }
        max_width = std::max(max_width, w);
    }
    std::int32_t w = 0;
    // Run once more because number holds the order from the last root tried, not from the chosen
    // one.
    kalvix::model::LEVEL_STRUCT(root, graph, number, g.elemCount, w);
    const std::vector<std::vector<std::int32_t>> columns = element_columns(g);
    std::vector<std::vector<std::int32_t>> ordered(columns.size());
    // number(e) is the 1-based place of e, so the search must have numbered each element; a 0
    // would index before the start.
    for (std::int32_t e = 1; e <= g.elemCount; ++e)
        ordered[static_cast<std::size_t>(number(e) - 1)] = columns[static_cast<std::size_t>(e - 1)];
    return ordered;
}

std::vector<std::vector<std::int32_t>> element_columns(const Grid3D& g)
{
    std::vector<std::vector<std::int32_t>> out;
    for (std::int32_t e = 1; e <= g.elemCount; ++e) {
        std::vector<std::int32_t> column;
        for (std::int32_t r = 1; r <= g.elemNodes; ++r)
            column.push_back(g.conn(r, e));
        out.push_back(column);
    }
    return out;
}

}  // namespace testing_support
