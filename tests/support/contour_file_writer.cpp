/*
 * Builds the bytes of a contour file from a CrsFile, or from text that is first parsed into one.
 * The parser works line by line and lets each directive act on the file or on its latest contour.
 * Counts that are set explicitly replace those derived from the points, so a test can describe a
 * file whose numbers contradict its contents.
 */
#include "support/contour_file_writer.hpp"

#include "support/scratch_dir.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace testing_support {

using kalvix::contour::Point2;

// Corners and side middles alternate: 45 45 55 55 gives (45,45), (50,45), (55,45), (55,50) and so
// on to (45,50). The first point is not repeated at the end.
std::vector<Point2> crs_square(double x0, double y0, double x1, double y1)
{
    const double xm = (x0 + x1) / 2.0, ym = (y0 + y1) / 2.0;
    return {{x0, y0}, {xm, y0}, {x1, y0}, {x1, ym}, {x1, y1}, {xm, y1}, {x0, y1}, {x0, ym}};
}

std::vector<Point2> crs_circle(double cx, double cy, double r, int n)
{
    std::vector<Point2> p;
    for (int k = 0; k < n; ++k) {
        // The last angle stays one step short of a full turn, so the circle is not closed by a
        // repeated point: n = 4 gives 0, 90, 180 and 270 degrees.
        const double t = 2.0 * std::numbers::pi * k / n;
        p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return p;
}

namespace {

// Appends the value's bytes in the machine's own order. The type of the argument decides the
// layout, two bytes for std::int16_t and four for float, hence the casts at the calls.
template <class T>
void put(std::string& out, T v)
{
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.append(b, sizeof v);
}

[[noreturn]] void bad_line(std::string_view line)
{
    throw std::invalid_argument("contour file text: cannot read the line \"" + std::string(line) + "\"");
}

}  // namespace

std::string contour_file_bytes(const CrsFile& file)
{
    std::string out;
    // Three contours without a given count yield -3.
    const auto k = file.count.value_or(static_cast<std::int16_t>(-static_cast<int>(file.contours.size())));
    put(out, k);
    for (const CrsContour& c : file.contours) {
        const auto n = static_cast<std::int16_t>(c.points.size());
        // Whole-number division: 7 points give 3 segments.
        put(out, c.segments.value_or(static_cast<std::int16_t>(n / 2)));
        put(out, c.point_count.value_or(n));
        for (const Point2& p : c.points)
            put(out, static_cast<float>(p.x));
        for (const Point2& p : c.points)
            put(out, static_cast<float>(p.y));
    }
    // A count of zero or more leaves the names out, whatever the names flag says.
    if (k < 0 && file.names)
        for (const CrsContour& c : file.contours) {
            std::string name = c.name;
            // This also shortens: a name of eight characters keeps its first six.
            name.resize(6, ' ');
            out += name;
        }
    // Done last, so that the length counts from the start of the finished file, names included.
    if (file.truncate)
        out.resize(*file.truncate);
    return out;
}

CrsFile parse_contour_file_text(std::string_view text)
{
    CrsFile file;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string word;
        if (!(in >> word))
            continue;
        // Fetched anew for each line, because adding a contour can move the earlier ones in
        // memory. It is null before the first contour, and then directives that need one are
        // refused.
        CrsContour* c = file.contours.empty() ? nullptr : &file.contours.back();
        bool ok = true;
        if (word == "count") {
            int k = 0;
            ok = static_cast<bool>(in >> k);
            file.count = static_cast<std::int16_t>(k);
        } else if (word == "contour") {
            // Reading the name is not checked: without one it stays empty and is later padded to
            // six blanks.
            file.contours.emplace_back();
            in >> file.contours.back().name;
        } else if (word == "nonames") {
            file.names = false;
        } else if (word == "truncate") {
            std::size_t n = 0;
            ok = static_cast<bool>(in >> n);
            file.truncate = n;
        } else if (c == nullptr) {
            ok = false;
        } else if (word == "square") {
            double x0, y0, x1, y1;
            ok = static_cast<bool>(in >> x0 >> y0 >> x1 >> y1);
            for (const Point2& p : crs_square(x0, y0, x1, y1))
                c->points.push_back(p);
        } else if (word == "circle") {
            double cx, cy, r;
            int n = 0;
            ok = static_cast<bool>(in >> cx >> cy >> r >> n);
            for (const Point2& p : crs_circle(cx, cy, r, n))
                c->points.push_back(p);
        } else if (word == "point") {
            Point2 p;
            ok = static_cast<bool>(in >> p.x >> p.y);
            c->points.push_back(p);
        } else if (word == "segments" || word == "points") {
            int n = 0;
            ok = static_cast<bool>(in >> n);
            (word == "segments" ? c->segments : c->point_count) = static_cast<std::int16_t>(n);
        } else {
            ok = false;
        }
        if (!ok)
            bad_line(line);
    }
    return file;
}

std::string contour_file_bytes(std::string_view text) { return contour_file_bytes(parse_contour_file_text(text)); }

void write_contour_file(const std::filesystem::path& file, std::string_view text)
{
    const std::string bytes = contour_file_bytes(text);
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

void write_contour_fixture(const std::filesystem::path& file, const std::string& name)
{
    const std::string text = read_bytes(data_file("kalvix/sections/" + name + ".txt"));
    // An empty fixture counts as a missing one.
    if (text.empty())
        throw std::runtime_error("no contour file fixture " + name);
    write_contour_file(file, text);
}

}  // namespace testing_support
