/*
 * Checks a mesher run against what its input contour implies. The run yields the raw bytes of its
 * output files, and a separate step turns the same contour into expected points, boundary segments
 * and area. Both checkers first decode the binary mesh and return the decoding problems alone if
 * there are any, since the later steps index by the decoded counts. Otherwise they gather one
 * message per problem, so a single call can report several. The text file is compared with the
 * binary one, not with the contour.
 */
#include "mesh_checks.hpp"

#include "decomposition_checks.hpp"
#include "support/child_process.hpp"
#include "support/scratch_dir.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <utility>

namespace rinvol_checks {

namespace {

// Copies the bytes out, since the offset need not be aligned for T. Nothing checks the range here:
// the caller must know that offset + sizeof(T) lies within the string.
template <class T>
T value_at(const std::string& bytes, std::size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Ten significant digits, because the six decimals of std::to_string would print a coordinate such
// as 1e-8 as zero.
std::string xy_text(const Xy& p)
{
    std::ostringstream s;
    s.precision(10);
    s << "(" << p.x << ", " << p.y << ")";
    return s.str();
}

// Twice the signed area of the triangle o a b, positive when it turns counterclockwise: (0, 0),
// (2, 0), (0, 3) gives 6.
double cross(const Xy& o, const Xy& a, const Xy& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the segment p q lies on the segment a b within `tol`.
bool on_segment(const Xy& p, const Xy& q, const Xy& a, const Xy& b, double tol)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // A segment of zero length has no direction, and the projection below would divide by zero.
    if (len == 0.0)
        return false;
    // Testing the two ends is enough: when both lie on the straight segment a b, so does
    // everything between them. The cross product is the distance from the line times len, hence
    // the bound tol * len.
    for (const Xy& r : {p, q}) {
        if (std::abs(cross(a, b, r)) > tol * len)
            return false;
        const double along = ((r.x - a.x) * dx + (r.y - a.y) * dy) / len;
        if (along < -tol || along > len + tol)
            return false;
    }
    return true;
}

}  // namespace

RegionExpectation expectation_of(const exchange::ContourFile& file, int holes)
{
    RegionExpectation e;
    e.holes = holes;
    e.area = 0.5 * region_area2(file);
    // Point numbers in the file count from 1, the vector from 0.
    const auto point = [&](std::int32_t number) {
        const auto& p = file.points[static_cast<std::size_t>(number - 1)];
        return Xy{p.x, p.y};
    };
    // In this mode the curves take the points in sequence, without an index list. Sizes 4 and 3
    // give the edges 1-2, 2-3, 3-4, 4-1 and then 5-6, 6-7, 7-5; the modulo closes each curve.
    if (file.input_mode == 1) {
        std::int32_t first = 1;
        for (std::int32_t size : file.curve_sizes) {
            for (std::int32_t k = 0; k < size; ++k)
                e.boundary.push_back({point(first + k), point(first + (k + 1) % size)});
            first += size;
        }
        // Here first is one past the last point on a curve, so points stored beyond the curves are
        // not expected. Each collected point lies on a curve, and every_point_used keeps its
        // default of true.
        for (std::int32_t k = 1; k < first; ++k)
            e.input_points.push_back(point(k));
        return e;
    }
    for (std::int32_t k = 1; k <= file.point_count; ++k)
        e.input_points.push_back(point(k));
    // A set, because curves that meet share points and a shared point must count once.
    std::set<std::int32_t> on_curves;
    std::size_t entry = 0;
    for (std::size_t c = 0; c < file.curve_sizes.size(); ++c) {
        const std::int32_t size = file.curve_sizes[c];
        const std::int32_t code = file.curve_codes[c];
        // Strips the marks from an entry to leave the plain point number: the sign goes first,
        // then an offset of 100000, so -100007 becomes 7. The modulo lets k + 1 wrap to the start
        // of the curve.
        const auto number = [&](std::int32_t k) {
            std::int32_t p = std::abs(file.curve_points[entry + static_cast<std::size_t>(k % size)]);
            return p > 100000 ? p - 100000 : p;
        };
        for (std::int32_t k = 0; k < size; ++k) {
            on_curves.insert(number(k));
            // The sign of entry k marks the edge from k to k + 1. With code 0 and the entries 1,
            // -2, 3, 4, the edge 2-3 is an interface inside the region and is left out of the
            // boundary. A curve with a negative code adds no boundary segments, but its points
            // still count as being on a curve.
            const bool interface = code == 0 && file.curve_points[entry + static_cast<std::size_t>(k)] <= 0;
            if (code > 0 || (code == 0 && !interface))
                e.boundary.push_back({point(number(k)), point(number(k + 1))});
        }
        entry += static_cast<std::size_t>(size);
    }
    // Fewer numbers than points means that some input points lie on no curve; the mesh may then
    // leave input points unused.
    e.every_point_used = static_cast<std::int32_t>(on_curves.size()) == file.point_count;
    return e;
}

// On failure the result holds no triangles or coordinates, though its counts may be set. Callers
// must look at problems before they index anything.
MeshBytes parse_mesh(const std::string& bytes, std::vector<std::string>& problems)
{
    MeshBytes m;
    if (bytes.size() < 12) {
        problems.push_back("the file holds " + std::to_string(bytes.size()) + " bytes, fewer than its three counts");
        return m;
    }
    m.elements = value_at<std::int32_t>(bytes, 0);
    m.vertex_points = value_at<std::int32_t>(bytes, 4);
    m.points = value_at<std::int32_t>(bytes, 8);
    // The signs are tested before the casts, which would turn a negative count into a huge size.
    // For 30 triangles and 24 points the size due is 12 + 360 + 384 = 756 bytes.
    if (m.elements < 0 || m.points < 0 ||
        bytes.size() != 12 + 12 * static_cast<std::size_t>(m.elements) + 16 * static_cast<std::size_t>(m.points)) {
        problems.push_back("the file holds " + std::to_string(bytes.size()) + " bytes for " +
                           std::to_string(m.elements) + " triangles and " + std::to_string(m.points) + " points");
        return m;
    }
    std::size_t at = 12;
    for (std::int32_t t = 0; t < m.elements; ++t) {
        std::array<std::int32_t, 3> tri{};
        for (std::int32_t& v : tri) {
            v = value_at<std::int32_t>(bytes, at);
            at += 4;
        }
        m.triangles.push_back(tri);
    }
    for (std::int32_t p = 0; p < m.points; ++p) {
        m.xy.push_back(Xy{value_at<double>(bytes, at), value_at<double>(bytes, at + 8)});
        at += 16;
    }
    return m;
}

// Works in stages: decode, check the points and each triangle alone, then check how the triangles
// fit together. The last stage runs only when the earlier ones found nothing, as it relies on
// valid point numbers and consistent orientation.
std::vector<std::string> mesh_problems(const std::string& bytes, const RegionExpectation& e)
{
    std::vector<std::string> found;
    const MeshBytes m = parse_mesh(bytes, found);
    if (!found.empty())
        return found;
    const auto n_input = static_cast<std::int32_t>(e.input_points.size());
    if (m.vertex_points < n_input || m.vertex_points > m.points)
        found.push_back("vertex point count " + std::to_string(m.vertex_points) + " outside " +
                        std::to_string(n_input) + ".." + std::to_string(m.points));
    // The input points must come back bit for bit in value, so no tolerance is used. The smaller
    // count bounds the loop in case the mesh holds fewer points than the input.
    for (std::int32_t k = 0; k < std::min(n_input, m.points); ++k) {
        const Xy& a = m.xy[static_cast<std::size_t>(k)];
        const Xy& b = e.input_points[static_cast<std::size_t>(k)];
        if (a.x != b.x || a.y != b.y)
            found.push_back("point " + std::to_string(k + 1) + " is " + xy_text(a) + ", not the input " + xy_text(b));
    }
    const auto at = [&](std::int32_t p) -> const Xy& { return m.xy[static_cast<std::size_t>(p - 1)]; };

    // The directed edges of all triangles, sorted: a run of equal entries is
    // an edge that several triangles run the same way.
    std::vector<std::pair<std::int32_t, std::int32_t>> directed;
    directed.reserve(3 * m.triangles.size());
    std::vector<bool> used(static_cast<std::size_t>(m.points) + 1, false);
    double area2 = 0.0;
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        const auto& tri = m.triangles[t];
        const std::string name = "triangle " + std::to_string(t + 1);
        if (std::any_of(tri.begin(), tri.end(), [&](std::int32_t p) { return p < 1 || p > m.points; })) {
            found.push_back(name + " names a point outside 1.." + std::to_string(m.points));
            // The area and the table of used points are indexed by these numbers, so the rest of
            // the step is skipped.
            continue;
        }
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            found.push_back(name + " repeats a point");
        const double a2 = cross(at(tri[0]), at(tri[1]), at(tri[2]));
        // Written as a negation so that a NaN area is reported too.
        if (!(a2 > 0.0))
            found.push_back(name + " (" + std::to_string(tri[0]) + ", " + std::to_string(tri[1]) + ", " +
                            std::to_string(tri[2]) + ") at " + xy_text(at(tri[0])) + " has twice the area " +
                            std::to_string(a2) + "; not counterclockwise");
        area2 += a2;
        for (int k = 0; k < 3; ++k) {
            used[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])] = true;
            directed.emplace_back(tri[static_cast<std::size_t>(k)], tri[static_cast<std::size_t>((k + 1) % 3)]);
        }
    }
    if (!found.empty())
        return found;

    double size = 0.0;
    for (const Xy& p : e.input_points)
        size = std::max({size, std::abs(p.x), std::abs(p.y)});
    // Scales with the largest input coordinate: 4 gives 4e-9. The floor keeps the tolerance above
    // zero when all coordinates are zero.
    const double tol = 1e-9 * std::max(size, 1e-300);
    std::sort(directed.begin(), directed.end());
    std::int64_t boundary_edges = 0;
    for (auto run = directed.begin(); run != directed.end();) {
        const auto edge = *run;
        const auto run_end = std::find_if(run, directed.end(), [&](const auto& e) { return e != edge; });
        const auto count = run_end - run;
        run = run_end;
        if (count > 1)
            found.push_back("edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) +
                            " is run the same way by " + std::to_string(count) + " triangles");
        // Neighbouring counterclockwise triangles run their common edge in opposite directions. An
        // edge whose reverse is found is therefore an inner one, and the others bound the mesh.
        if (std::binary_search(directed.begin(), directed.end(), std::pair{edge.second, edge.first}))
            continue;
        ++boundary_edges;
        const Xy& p = at(edge.first);
        const Xy& q = at(edge.second);
        if (std::none_of(e.boundary.begin(), e.boundary.end(),
                         [&](const std::array<Xy, 2>& s) { return on_segment(p, q, s[0], s[1], tol); }))
            found.push_back("boundary edge " + xy_text(p) + " - " + xy_text(q) + " lies on no edge of the region");
    }
    std::int64_t in_use = 0;
    for (std::int32_t p = 1; p <= m.points; ++p) {
        if (used[static_cast<std::size_t>(p)]) {
            ++in_use;
        } else if (e.every_point_used || p > n_input) {
            found.push_back("point " + std::to_string(p) + " at " + xy_text(at(p)) + " is in no triangle");
        }
    }
    // Euler's formula for a connected triangulation. It counts only points in use, as unused input
    // points are not part of the mesh. The 4 by 4 square at spacing 1 has 24 points, 16 of them on
    // the boundary: 48 - 16 - 2 = 30 triangles.
    const std::int64_t euler = 2 * in_use - boundary_edges - 2 + 2 * e.holes;
    if (m.elements != euler)
        found.push_back(std::to_string(m.elements) + " triangles where 2 N - N_b - 2 + 2 H = " + std::to_string(euler) +
                        " (N " + std::to_string(in_use) + ", N_b " + std::to_string(boundary_edges) + ", H " +
                        std::to_string(e.holes) + ")");
    const double area = 0.5 * area2;
    // The edge tests look at neighbours only; the total area also shows triangles that overlap
    // elsewhere or a part left uncovered.
    if (std::abs(area - e.area) > 1e-12 * std::abs(e.area))
        found.push_back("the triangles cover " + std::to_string(area) + " where the region has " +
                        std::to_string(e.area) + " (difference " + std::to_string(area - e.area) + ")");
    return found;
}

std::vector<std::string> text_mesh_problems(const std::string& text, const std::string& bytes)
{
    std::vector<std::string> found;
    const MeshBytes m = parse_mesh(bytes, found);
    if (!found.empty())
        return found;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::size_t expected = 2 + static_cast<std::size_t>(m.points) + static_cast<std::size_t>(m.elements);
    // std::getline also accepts a last line without a line feed, so the final character is tested
    // separately. Past this point the line indexes below are within range.
    if (lines.size() != expected || text.empty() || text.back() != '\n')
        return {"gr2d.fem has " + std::to_string(lines.size()) + " lines where " + std::to_string(expected) +
                " are due, each ending in a line feed"};
    // Reads integers up to the first token that is not one, so column spacing does not matter.
    const auto numbers = [](const std::string& line) {
        std::istringstream s(line);
        std::vector<long long> v;
        for (long long x; s >> x;)
            v.push_back(x);
        return v;
    };
    if (numbers(lines[0]) != std::vector<long long>{m.elements})
        found.push_back("line 1 is \"" + lines[0] + "\", not the element count");
    if (numbers(lines[1]) != std::vector<long long>{m.points, m.vertex_points})
        found.push_back("line 2 is \"" + lines[1] + "\", not the point count and the vertex point count");
    const std::string tail = " G  0.00000E+0000 -1.00000E+0000    22.0 1 2 ";
    for (std::int32_t p = 0; p < m.points; ++p) {
        const std::string& line = lines[2 + static_cast<std::size_t>(p)];
        const std::string name = "point line " + std::to_string(p + 1);
        // The length is tested first because compare throws when its start lies past the end.
        // Columns 0 to 11 and 13 to 24 hold the fields, and the 45 characters of the tail start at
        // 25.
        if (line.size() != 70 || line.compare(25, std::string::npos, tail) != 0 || line[12] != ' ') {
            found.push_back(name + " \"" + line + "\" is not two E12.4 fields and the fixed tail");
            continue;
        }
        const Xy& b = m.xy[static_cast<std::size_t>(p)];
        for (const auto& [field, value] : {std::pair{line.substr(0, 12), b.x}, std::pair{line.substr(13, 12), b.y}}) {
            // 0.dddd E+xx: the value to 4 significant digits, so within half a
            // unit of the fourth digit.
            const auto e_at = field.find('E');
            // In a field of 12 characters the exponent part takes four or five, which puts the E
            // at index 8 or 7. With any other shape the exponent is not read, as e_at may be npos.
            const bool shaped = e_at == 7 || e_at == 8;
            const double written = std::strtod(field.c_str(), nullptr);
            const int exponent = shaped ? std::atoi(field.c_str() + e_at + 1) : 0;
            // For 0.1250E+01 the unit is 10^(1 - 4) = 0.001, so the binary value may differ from
            // 1.25 by 0.0005. The factor at the comparison leaves room for rounding at an exact
            // half.
            const double unit = std::pow(10.0, exponent - 4);
            if (!shaped || std::abs(written - value) > 0.5 * unit * (1 + 1e-9))
                found.push_back(name + ": \"" + field + "\" is not " + std::to_string(value) + " to 4 digits");
        }
    }
    for (std::int32_t t = 0; t < m.elements; ++t) {
        const std::string& line = lines[2 + static_cast<std::size_t>(m.points) + static_cast<std::size_t>(t)];
        const auto& tri = m.triangles[static_cast<std::size_t>(t)];
        const std::string suffix = " 1 0 1 M ";
        // The length test comes first, as the subtraction would wrap around on a shorter line.
        if (line.size() < suffix.size() || line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            numbers(line.substr(0, line.size() - suffix.size())) != std::vector<long long>{tri[0], tri[1], tri[2]})
            found.push_back("triangle line " + std::to_string(t + 1) + " \"" + line + "\" differs from triangle " +
                            std::to_string(tri[0]) + " " + std::to_string(tri[1]) + " " + std::to_string(tri[2]));
    }
    return found;
}

MesherRun run_mesher(const exchange::ContourFile& file, rinvol::Build build)
{
    namespace fs = std::filesystem;
    // The file names below are relative, so dir must outlive every read; the contents are copied
    // into the result for use after the folder's lifetime.
    testing_support::ScratchDir dir;
    const std::string input = rinvol::input_file_name(build);
    exchange::write_contour_file(input, file);
    // The store is emptied here, where its pages stay in use from one run to
    // the next; a run ends or stops, and the next sets the store up afresh.
    rinvol::state().reset();
    const testing_support::ChildResult outcome = testing_support::run_catching_stops([&] { rinvol::run(build); });
    MesherRun r;
    r.status = outcome.status;
    r.error = outcome.error;
    // Recorded apart from the contents, since a missing file and an empty one both read as an
    // empty string.
    r.mesh_written = fs::exists("gr2d.tmp");
    r.text_written = fs::exists("gr2d.fem");
    r.mesh = testing_support::read_bytes("gr2d.tmp");
    r.text = testing_support::read_bytes("gr2d.fem");
    // The order of directory entries is unspecified, so other_files comes in no particular order.
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != input && name != "gr2d.tmp" && name != "gr2d.fem")
            r.other_files.push_back(name);
    }
    return r;
}

}  // namespace rinvol_checks
