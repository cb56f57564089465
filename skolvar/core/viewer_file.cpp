/*
 * Parses two text inputs, the list of result function names and the viewer meshes, each loaded
 * whole before parsing. The names reader is lenient: it falls back to the built-in names or keeps
 * what it found, with warnings. The mesh reader is strict: BodyReader throws Refused from wherever
 * it meets bad data, and read_viewer_file turns that into an error text and an empty ViewerFile.
 * All mesh reads share one cursor, so the order of the calls is the file format itself. Vertices
 * are taken line by line, everything else word by word.
 */
#include "skolvar/core/viewer_file.hpp"

#include "skolvar/core/text_cursor.hpp"

#include "platform/whole_file.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

namespace skolvar {

namespace {

// Each outcome other than a completed read gives nullopt, so callers cannot tell a missing file
// from one that failed during reading.
std::optional<std::string> read_text(const std::filesystem::path& file)
{
    std::string text;
    if (platform::read_whole_file(file, text) != platform::WholeFile::read)
        return std::nullopt;
    return text;
}

// Why a viewer file is refused; carries the message without the file name.
struct Refused {
    // The throwing code puts the line number in where it has one; read_viewer_file adds the file's
    // shown name in front.
    std::string what;
};

// Keeps a reference to the caller's cursor: head and bodies advance the same position, and the
// cursor must outlive the reader.
class BodyReader {
public:
    BodyReader(TextCursor& cursor) : cursor_(cursor) {}

    // Takes the next word wherever the line breaks fall. `what` only completes the message, and a
    // missing or malformed word ends the whole parse by a throw.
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
        // Checked before the reserve calls below, where a negative count would convert to an
        // enormous size.
        if (vertex_count < 0 || face_count < 0)
            throw Refused{"line " + std::to_string(cursor_.line()) + ": negative counts " +
                          std::to_string(vertex_count) + " " + std::to_string(face_count) + " of the " + body_name};
        // Reserve no more than a file of plausible size can fill.
        body.vertices.reserve(std::min(vertex_count, 1 << 20));
        // This is the stride of `values`: value k of vertex v lies at v * kept + k. For the tools
        // it is 0 and the array stays empty.
        body.value_count = kept;
        // The cast comes before the multiplication, so the product is formed as a size and not as
        // an int.
        body.values.reserve(static_cast<std::size_t>(std::min(vertex_count, 1 << 20)) * kept);

        int odd_lines = 0;
        for (int v = 0; v < vertex_count; ++v) {
            // An empty list of items is taken as the end of the file, so a count larger than the
            // lines present is refused instead of padded.
            const auto items = cursor_.next_line();
            if (items.empty())
                throw Refused{"the file ends after " + std::to_string(v) + " of the " + std::to_string(vertex_count) +
                              " vertices of the " + body_name};
            if (items.size() < 3)
                throw Refused{"line " + std::to_string(cursor_.line()) + ": a vertex of the " + body_name +
                              " needs three coordinates"};
            // With 15 values a line should hold 18 numbers; one of 17 or 19 is counted here and
            // reported once per body, not once per line.
            if (static_cast<int>(items.size()) != 3 + values)
                ++odd_lines;
            float xyz[3];
            for (int k = 0; k < 3; ++k)
                xyz[k] = number(items[k]);
            body.vertices.push_back({xyz[0], xyz[1], xyz[2]});
            // Each vertex must add exactly `kept` values or the stride breaks. With kept = 15 and
            // 17 numbers on the line, k = 14 asks for item 17, which is past the end, and stores
            // 0.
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
            // The corners of a face with, say, 2 or 5 corners are still read and checked below,
            // which leaves the cursor at the next face's count.
            const bool kept_face = corners >= 3 && corners <= max_face_corners;
            for (int c = 0; c < corners; ++c) {
                const int vertex = read_int("vertex number");
                // Reaching this point means all announced vertices were read, so a number within 1
                // to vertex_count is a valid entry of `vertices`.
                if (vertex < 1 || vertex > vertex_count)
                    throw Refused{"line " + std::to_string(cursor_.line()) + ": face " + std::to_string(f + 1) +
                                  " of the " + body_name + " names vertex " + std::to_string(vertex) + " of " +
                                  std::to_string(vertex_count)};
                if (kept_face)
                    body.corners.push_back(vertex - 1);
            }
            // Kept in step with `corners`: a face starts at the sum of the counts before it. After
            // counts 3 and 4 the third face starts at corner 7.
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

// The list is built on the first call and lives until the program ends, so the returned reference
// may be kept.
const std::vector<std::string>& builtin_function_names()
{
    static const std::vector<std::string> names{"Vx", "Vy", "Vz", "Ti", "T",  "Def", "EpsX", "EpsY",
                                                "EpsZ", "H", "S0", "Sx", "Sy", "Sz",  "M"};
    return names;
}

FunctionNames read_function_names(const std::filesystem::path& file)
{
    FunctionNames result;
    const auto text = read_text(file);
    if (!text) {
        result.names = builtin_function_names();
        return result;
    }
    const std::string shown = file.filename().string();
    TextCursor cursor(*text);
    const auto first = cursor.next_item();
    const auto count = first ? parse_int(*first) : std::nullopt;
    // A count of 0 passes this test and gives an empty list that still counts as read from the
    // file.
    if (!count || *count < 0) {
        result.warnings.push_back(shown + ": the file does not start with a count of names; the built-in names are used");
        result.names = builtin_function_names();
        return result;
    }
    result.from_file = true;
    int n = *count;
    if (n > max_function_names) {
        result.warnings.push_back(shown + ": " + std::to_string(n) + " names are more than " +
                                  std::to_string(max_function_names) + "; the first " +
                                  std::to_string(max_function_names) + " are used");
        n = max_function_names;
    }
    bool cut = false;
    for (int i = 0; i < n; ++i) {
        const auto item = cursor.next_item();
        if (!item) {
            result.warnings.push_back(shown + ": the file holds " + std::to_string(i) + " of its " +
                                      std::to_string(n) + " names");
            // The names read so far stay; the list is not filled up from the built-in ones.
            break;
        }
        std::string name(*item);
        if (name.size() > max_function_name_length) {
            name.resize(max_function_name_length);
            cut = true;
        }
        result.names.push_back(std::move(name));
    }
    if (cut)
        result.warnings.push_back(shown + ": names longer than " + std::to_string(max_function_name_length) +
                                  " characters are cut to that length");
    return result;
}

// A file that cannot be read returns with `opened` false and no error text; a refused one has
// `opened` true and `error` set.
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
        // The value is dropped, but the read is needed to move the cursor to the flags, and a word
        // that is not an integer still refuses the file.
        reader.read_int("second line");
        // All three flags precede the first body. Only 1 means present; a 2 counts as absent, just
        // as 0 does.
        for (int b = 0; b < 3; ++b)
            f.present[b] = reader.read_int("presence flag") == 1;
        for (int b = 0; b < 3; ++b) {
            if (!f.present[b])
                continue;
            // A tool line is expected to hold 3 + 6 = 9 numbers, of which only the coordinates are
            // kept.
            const int values = b == workpiece ? function_count : tool_vertex_values;
            const int kept = b == workpiece ? function_count : 0;
            f.bodies[b] = reader.read_body(body_names[b], values, kept, warnings);
        }
    } catch (const Refused& refused) {
        result.error = shown + ": " + refused.what;
        // Drops the bodies already parsed, so a refused file never yields half a mesh. Warnings
        // gathered so far are dropped too, since the loop that passes them on is not reached.
        result.file = ViewerFile();
        return result;
    }
    for (const std::string& w : warnings)
        result.warnings.push_back(shown + ": " + w);
    return result;
}

}  // namespace skolvar
