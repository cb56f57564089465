/*
 * Decides whether values read from a task file fit what is already known, and whether a task's
 * arrays are long enough to be written. Each check returns an empty string when all is well and
 * otherwise a message; stopping is left to the caller, which can add the file name. The read
 * checks look at one value at a time, while task_record_fault walks the arrays and reports the
 * first that is too short.
 */
#include "kalvix/taskfile/task_sections.hpp"

#include <algorithm>

namespace kalvix::taskfile {

std::string ref_fault(std::int64_t read, std::int32_t count, std::string_view what)
{
    // A count of 0 leaves no valid reference, so every value is then refused.
    if (read >= 1 && read <= count)
        return {};
    return std::string(what) + " " + std::to_string(read) + " is outside 1.." + std::to_string(count);
}

std::string node_number_fault(std::int64_t read, std::int32_t node_count, bool zero_allowed)
{
    // The 64-bit type matters: the lowest 32-bit integer has no positive counterpart in 32 bits,
    // but can be negated here. With 20 nodes, -20 passes and 21 does not; 0 passes only with
    // zero_allowed.
    const std::int64_t magnitude = read < 0 ? -read : read;
    if (magnitude <= node_count && (zero_allowed || magnitude > 0))
        return {};
    return "node number " + std::to_string(read) + " is outside " + (zero_allowed ? "0" : "1") + ".." +
           std::to_string(node_count);
}

std::string stored_name_fault(std::string_view read, std::string_view held)
{
    // Trailing blanks are ignored on both sides, so a blank-padded name equals its unpadded form.
    while (!read.empty() && read.back() == ' ')
        read.remove_suffix(1);
    while (!held.empty() && held.back() == ' ')
        held.remove_suffix(1);
    // Equality is tested first, so a name that matches the held one passes whatever its form, even
    // an absolute path. The rules below apply only to a name that would change where the task is
    // stored.
    if (read == held)
        return {};
    const std::string quoted = "\"" + std::string(read) + "\"";
    for (const char c : read)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the name " + quoted + " holds a control character";
    // A letter and a colon are enough, so "C:x" is refused as well as "C:\x".
    const bool drive = read.size() >= 2 && read[1] == ':' &&
                       ((read[0] >= 'A' && read[0] <= 'Z') || (read[0] >= 'a' && read[0] <= 'z'));
    if (!read.empty() && (read[0] == '/' || read[0] == '\\' || drive))
        return "the name " + quoted + " is an absolute path, not the one the file was found by";
    std::size_t start = 0;
    // The name is cut at both kinds of slash and each part is compared whole: "a/../b" is refused,
    // while "a..b" passes. After the last part, start becomes size + 1 and the loop ends before
    // substr could be given a position beyond the text.
    while (start <= read.size()) {
        std::size_t end = read.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = read.size();
        if (read.substr(start, end - start) == "..")
            return "the name " + quoted + " leads out of its folder (\"..\")";
        start = end + 1;
    }
    return {};
}

namespace {

std::string shorter(std::string_view array, std::ptrdiff_t size, std::string_view count_name, std::int64_t count)
{
    return std::string(array) + " holds " + std::to_string(size) + " entries, the " + std::string(count_name) +
           " is " + std::to_string(count);
}

std::string contours_fault(const ExtrusionTask& t)
{
    // The smaller of count and array size bounds the loop, so that indexing stays within the
    // contours present.
    for (std::int32_t k = 1; k <= std::min<std::int64_t>(t.contour_count, t.contours.size()); ++k) {
        const contour::Contour2D& c = t.contours(k);
        if (c.xy.size() < c.points)
            return shorter("contour " + std::to_string(k) + ": the point list", c.xy.size(), "point count", c.points);
    }
    return {};
}

std::string grids_fault(const ExtrusionTask& t)
{
    const std::int64_t n = std::min<std::int64_t>(stored_grid_count(t), t.sections.size());
    for (std::int32_t k = 1; k <= n; ++k) {
        const contour::Grid2D& g = t.sections(k);
        const std::string grid = "section grid " + std::to_string(k) + ": ";
        if (g.xy.size() < g.node_count)
            return shorter(grid + "the node list", g.xy.size(), "node count", g.node_count);
        if (g.node_kind.size() < g.node_count)
            return shorter(grid + "the node kinds", g.node_kind.size(), "node count", g.node_count);
        // A grid without elements may have an unsized connectivity. Otherwise both dimensions
        // count: six rows for the nodes of an element, one column per element.
        if (g.element_count > 0 && (g.connectivity.rows() < 6 || g.connectivity.cols() < g.element_count))
            return grid + "the connectivity holds " + std::to_string(g.connectivity.rows()) + " x " +
                   std::to_string(g.connectivity.cols()) + " node numbers, the file takes 6 x " +
                   std::to_string(g.element_count);
    }
    return {};
}

std::string mesh_fault(const Mesh3D& m)
{
    const model::Grid3D& g = m.grid;
    // Counts are widened to 64 bits to be compared with the array sizes. The order of the checks
    // matters, since each outer array must be known to be long enough before a loop looks into its
    // entries.
    const std::int64_t nn = g.nodeCount, ne = g.elemCount;
    if (g.coord.size() < nn)
        return shorter("the node coordinates", g.coord.size(), "node count", nn);
    if (g.nodeCode.size() < nn)
        return shorter("the node codes", g.nodeCode.size(), "node count", nn);
    if (g.surfIndex.size() < nn)
        return shorter("the surface-node numbers", g.surfIndex.size(), "node count", nn);
    if (m.result.size() < nn)
        return shorter("the node results", m.result.size(), "node count", nn);
    // The rows needed follow elemNodes of the mesh, not the fixed six of the section grids.
    if (ne > 0 && (g.conn.rows() < g.elemNodes || g.conn.cols() < ne))
        return "the connectivity holds " + std::to_string(g.conn.rows()) + " x " + std::to_string(g.conn.cols()) +
               " node numbers, the counts give " + std::to_string(g.elemNodes) + " x " + std::to_string(ne);
    if (g.elemShape.size() < ne)
        return shorter("the element shapes", g.elemShape.size(), "element count", ne);
    if (m.elemFaces.size() < ne)
        return shorter("the element face lists", m.elemFaces.size(), "element count", ne);
    for (std::int32_t e = 1; e <= ne; ++e) {
        const model::ElementContactList& l = m.elemFaces(e);
        // The two lists run in parallel, one entry per face, so both must reach faceCount; the
        // message gives the shorter size.
        if (l.faceContElem.size() < l.faceCount || l.faceLocal.size() < l.faceCount)
            return shorter("element " + std::to_string(e) + ": the face list", std::min(l.faceContElem.size(), l.faceLocal.size()),
                           "face count", l.faceCount);
    }
    // This must stay ahead of the loop below, which indexes contElem up to contCount.
    if (m.contElem.size() < m.contCount)
        return shorter("the contact faces", m.contElem.size(), "contact face count", m.contCount);
    for (std::int32_t c = 1; c <= m.contCount; ++c) {
        const model::ContactFace& f = m.contElem(c);
        // A contact face keeps its point data in 13 separate arrays, each of which needs
        // pointCount entries.
        for (int k = 1; k <= 13; ++k)
            if (f.point_array(k).size() < f.pointCount)
                return shorter("contact face " + std::to_string(c) + ": point array " + std::to_string(k),
                               f.point_array(k).size(), "point count", f.pointCount);
    }
    if (m.surfNode.size() < m.surfCount)
        return shorter("the surface nodes", m.surfNode.size(), "surface node count", m.surfCount);
    return {};
}

}  // namespace

std::string task_record_fault(const ExtrusionTask& task, const Mesh3D& mesh)
{
    std::string fault;
    // Arrays are checked only from the level that requires them: level 95 has its contours and
    // grids checked but not its mesh, and level 100 has all three. A fault found earlier skips the
    // later checks.
    if (task.level >= 30)
        fault = contours_fault(task);
    if (fault.empty() && task.level >= 90)
        fault = grids_fault(task);
    if (fault.empty() && task.level >= 100)
        fault = mesh_fault(mesh);
    return fault;
}

}  // namespace kalvix::taskfile
