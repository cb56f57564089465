/*
 * Writes and reads the text form of a mesh of up to three bodies. The writer prints in call order
 * and does no bookkeeping, so its caller has to issue a header, then for every body flagged 1 the
 * counts, the vertices and the faces, and learns of failed output from close(). Reading takes the
 * whole text into memory and moves one shared cursor through it: the header first, then the bodies
 * in index order. A fatal defect is thrown as Refused and becomes the result's message in one
 * place; lesser oddities collect as warnings.
 */
#include "exchange/viewer_file.hpp"

#include "platform/text_cursor.hpp"
#include "platform/whole_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>

namespace exchange {

using platform::parse_float;
using platform::parse_int;
using platform::TextCursor;

namespace {

std::optional<std::string> read_text(const std::filesystem::path& file)
{
    std::string text;
    if (platform::read_whole_file(file, text) != platform::WholeFile::read)
        return std::nullopt;
    return text;
}

// Why a viewer file is refused; carries the message without the file name.
struct Refused {
    std::string what;
};

// Keeps only a reference to the caller's cursor, so the cursor must outlive it, and every read
// moves that cursor on. The calls therefore have to follow the order of the file.
class BodyReader {
public:
    BodyReader(TextCursor& cursor) : cursor_(cursor) {}

    int read_int(const char* what)
    {
        const auto item = cursor_.next_item();
        if (!item)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": the file ends before the " + what};
        const auto v = parse_int(*item);
        if (!v)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": the " + what + " '" + std::string(*item) +
                          "' is not an integer"};
        return *v;
    }

    float read_float(const char* what)
    {
        const auto item = cursor_.next_item();
        if (!item)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": the file ends before the " + what};
        const auto v = parse_float(*item);
        if (!v)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": the " + what + " '" + std::string(*item) +
                          "' is not a number"};
        return *v;
    }

    // One body: counts, vertex lines of 3 + `values` numbers of which the first
    // `kept` values are kept, faces.
    ViewerBody read_body(const std::string& body_name, int values, int kept, std::vector<std::string>& warnings)
    {
        ViewerBody body;
        const int vertex_count = read_int("vertex count");
        const int face_count = read_int("face count");
        // Has to come before the reserves: a negative count turned into an unsigned size would ask
        // for an enormous block. Zero is accepted and simply skips its loop.
        if (vertex_count < 0 || face_count < 0)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": negative counts " +
                          std::to_string(vertex_count) + " " + std::to_string(face_count) + " of the " + body_name};
        // Reserve no more than a file of plausible size can fill.
        body.vertices.reserve(std::min(vertex_count, 1 << 20));
        body.value_count = kept;
        // The product is formed in std::size_t, so 1048576 capped vertices times many values
        // cannot overflow an int.
        body.values.reserve(static_cast<std::size_t>(std::min(vertex_count, 1 << 20)) * kept);

        int odd_lines = 0;
        for (int v = 0; v < vertex_count; ++v) {
            const auto items = cursor_.next_line();
            if (items.empty())
                throw Refused{"the file ends after " + std::to_string(v) + " of the " + std::to_string(vertex_count) +
                              " vertices of the " + body_name};
            if (items.size() < 3)
                throw Refused{"line " + std::to_string(cursor_.line()) + ": a vertex of the " + body_name +
                              " needs three coordinates"};
            // Only counted here, so a body with thousands of odd lines gives a single warning.
            if (static_cast<int>(items.size()) != 3 + values)
                ++odd_lines;
            float xyz[3];
            for (int k = 0; k < 3; ++k)
                xyz[k] = number(items[k]);
            body.vertices.push_back({xyz[0], xyz[1], xyz[2]});
            // With two values kept, a line of four numbers stores its fourth number and then 0, so
            // `values` grows by exactly `kept` per vertex and value k of vertex v stays at v *
            // kept + k.
            for (int k = 0; k < kept; ++k)
                body.values.push_back(3 + k < static_cast<int>(items.size()) ? number(items[3 + k]) : 0.0f);
            // Values beyond the kept ones must still be numbers.
            for (std::size_t k = 3 + kept; k < items.size(); ++k)
                number(items[k]);
        }
        if (odd_lines > 0)
            warnings.push_back(std::to_string(odd_lines) + " vertex lines of the " + body_name +
                               " do not hold the " + std::to_string(3 + values) +
                               " numbers expected: extra values are ignored, missing ones read as 0");

        int skipped = 0;
        for (int f = 0; f < face_count; ++f) {
            const int corners = read_int("corner count");
            if (corners < 0)
                throw Refused{"line " + std::to_string(cursor_.line()) + ": negative corner count " +
                              std::to_string(corners)};
            // A face of another size is still read to its end and its vertex numbers still
            // checked; otherwise the next corner count would be taken from the middle of this
            // face.
            const bool kept_face = corners >= 3 && corners <= max_face_corners;
            for (int c = 0; c < corners; ++c) {
                const int vertex = read_int("vertex number");
                if (vertex < 1 || vertex > vertex_count)
                    throw Refused{"line " + std::to_string(cursor_.line()) + ": face " + std::to_string(f + 1) +
                                  " of the " + body_name + " names vertex " + std::to_string(vertex) + " of " +
                                  std::to_string(vertex_count)};
                // Corners are stored flat without start indices: counts 3 and 4 put the second
                // face at entries 3 to 6, so a face is found by adding up the counts before it.
                if (kept_face)
                    body.corners.push_back(vertex - 1);
            }
            if (kept_face)
                body.corner_counts.push_back(corners);
            else
                ++skipped;
        }
        if (skipped > 0)
            warnings.push_back(std::to_string(skipped) + " faces of the " + body_name +
                               " with other than 3 or 4 corners are skipped");
        return body;
    }

private:
    float number(std::string_view item)
    {
        const auto v = parse_float(item);
        if (!v)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": '" + std::string(item) + "' is not a number"};
        return *v;
    }

    TextCursor& cursor_;
};

}  // namespace

ViewerFileWriter::ViewerFileWriter(const std::string& path) : file_(platform::open_text_for_writing(path)) {}

void ViewerFileWriter::header(double x_offset, double y_offset, double z_offset, double scale,
                              const std::array<int, 3>& present)
{
    if (!file_)
        return;
    std::fprintf(file_.get(), "%f %f %f %f\n", x_offset, y_offset, z_offset, scale);
    std::fprintf(file_.get(), "%d\n", 1);
    std::fprintf(file_.get(), "%d %d %d\n", present[0], present[1], present[2]);
}

void ViewerFileWriter::body(int vertices, int faces)
{
    if (file_)
        std::fprintf(file_.get(), "%d %d\n ", vertices, faces);
}

void ViewerFileWriter::vertex(std::span<const double> values)
{
    if (!file_)
        return;
    // Each value as "%f" writes it in the "C" locale (std::to_chars with a
    // precision rounds as printf does), which is much quicker for the
    // millions of values of a pass.
    std::string line;
    char text[400];  // room for any double with six decimals
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0)
            line += ' ';
        // The longest result is a sign, 309 digits, a point and 6 decimals, 317 characters, so the
        // buffer never runs out and the error code needs no look. No terminator is written, hence
        // the append up to written.ptr.
        const auto written = std::to_chars(text, text + sizeof text, values[k], std::chars_format::fixed, 6);
        line.append(text, written.ptr);
    }
    line += '\n';
    std::fputs(line.c_str(), file_.get());
}

void ViewerFileWriter::face(std::span<const int> corners)
{
    if (!file_)
        return;
    std::fprintf(file_.get(), "%d\n", static_cast<int>(corners.size()));
    for (const int c : corners)
        std::fprintf(file_.get(), "%d\n", c + 1);
}

bool ViewerFileWriter::close() { return platform::close_text(file_); }

ViewerFileResult read_viewer_file(const std::filesystem::path& file, int function_count, const std::string& shown_name)
{
    ViewerFileResult result;
    const auto text = read_text(file);
    if (!text)
        return result;
    result.opened = true;
    const std::string shown = shown_name.empty() ? file.string() : shown_name;

    TextCursor cursor(*text);
    BodyReader reader(cursor);
    static const char* const body_names[3] = {"workpiece", "upper tool", "lower tool"};
    std::vector<std::string> warnings;
    try {
        ViewerFile& f = result.file;
        f.x_offset = reader.read_float("x offset");
        f.y_offset = reader.read_float("y offset");
        f.z_offset = reader.read_float("z offset");
        f.scale = reader.read_float("scale");
        reader.read_int("second line");
        // A flag of any integer other than 1 counts as absent; such a body keeps its empty default
        // and nothing is read for it.
        for (int b = 0; b < 3; ++b)
            f.present[b] = reader.read_int("presence flag") == 1;
        for (int b = 0; b < 3; ++b) {
            if (!f.present[b])
                continue;
            // Tool values are parsed but not kept, so a tool body ends with value_count 0 and an
            // empty `values`.
            const int values = b == workpiece ? function_count : tool_vertex_values;
            const int kept = b == workpiece ? function_count : 0;
            f.bodies[b] = reader.read_body(body_names[b], values, kept, warnings);
        }
    } catch (const Refused& refused) {
        result.error = shown + ": " + refused.what;
        // Drops whatever was parsed before the failure, so a refused file never leaves half a
        // mesh. The return also skips the warnings gathered so far.
        result.file = ViewerFile();
        return result;
    }
    for (const std::string& w : warnings)
        result.warnings.push_back(shown + ": " + w);
    return result;
}

}  // namespace exchange
