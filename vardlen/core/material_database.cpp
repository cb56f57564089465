#include "vardlen/core/material_database.hpp"

#include "platform/c_text.hpp"

#include "platform/whole_file.hpp"

#include <algorithm>
#include <optional>

namespace vardlen {

namespace {

// The lines of the file, read whole (a line break of "\r\n" counts as one).
class MaterialLines {
public:
    explicit MaterialLines(const std::string& path) : path_(path)
    {
        opened_ = platform::read_whole_file(path, text_) == platform::WholeFile::read;
    }

    bool opened() const { return opened_; }
    const std::string& path() const { return path_; }

    // The next line without its line break; nothing at the end of the file.
    std::optional<std::string> next()
    {
        if (pos_ >= text_.size())
            return std::nullopt;
        std::size_t end = text_.find('\n', pos_);
        const bool broken = end != std::string::npos;
        if (!broken)
            end = text_.size();
        std::string line = text_.substr(pos_, end - pos_);
        pos_ = broken ? end + 1 : end;
        if (broken && !line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    std::string path_;
    std::string text_;
    std::size_t pos_ = 0;
    bool opened_ = false;
};

// The values of one record as the file gives them.
struct RecordValues {
    std::string name;
    int lawCode = 0;
    std::array<double, 7> lawConstants{};
    std::array<double, 5> materialValues{};
    double lastValue = 0.0;

    void store_into(MaterialRecord& r) const
    {
        r.name = name;
        r.lawCode = lawCode;
        r.lawConstants = lawConstants;
        r.materialValues = materialValues;
        r.lastValue = lastValue;
    }
};

// Reads one record of 15 lines.  The name keeps at most 69 characters of its
// line and ends in a blank where the line break stood; the rest of a longer
// line is dropped, so the values that follow keep their lines.
bool read_record(MaterialLines& lines, RecordValues& r)
{
    const auto name = lines.next();
    if (!name)
        return false;
    r.name = name->substr(0, MaterialRecord::kNameLength - 1) + ' ';
    const auto law = lines.next();
    if (!law)
        return false;
    r.lawCode = platform::c_atoi(*law);
    std::array<double, 13> values{};
    for (double& v : values) {
        const auto line = lines.next();
        if (!line)
            return false;
        v = platform::c_atof(*line);
    }
    for (int k = 0; k < 7; ++k)
        r.lawConstants[k] = values[k];
    for (int k = 0; k < 5; ++k)
        r.materialValues[k] = values[7 + k];
    r.lastValue = values[12];
    return true;
}

// Opens the file and reads its record count; nothing with `error` set when the
// file cannot be read or the count is not a count of records.
std::optional<int> read_count(MaterialLines& lines, std::string& error)
{
    if (!lines.opened()) {
        error = lines.path() + ": cannot open the file";
        return std::nullopt;
    }
    const auto line = lines.next();
    if (!line) {
        error = lines.path() + ": the file is empty";
        return std::nullopt;
    }
    const int count = platform::c_atoi(*line);
    if (count < 0) {
        error = lines.path() + ": the record count " + std::to_string(count) + " is negative";
        return std::nullopt;
    }
    return count;
}

std::string ends_in_record(const MaterialLines& lines, int record, int count)
{
    return lines.path() + ": the file ends in record " + std::to_string(record) + " of " +
           std::to_string(count);
}

std::string too_many(const MaterialLines& lines, int count, int limit, const char* what)
{
    return lines.path() + ": " + std::to_string(count) + " records, more than the " +
           std::to_string(limit) + " " + what;
}

// Reads the first `k` of the file's `count` records; an empty result with
// `error` set when the file ends inside one of them.
std::optional<std::vector<RecordValues>> read_records(MaterialLines& lines, int k, int count,
                                                      std::string& error)
{
    std::vector<RecordValues> read(static_cast<std::size_t>(std::max(k, 0)));
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!read_record(lines, read[i])) {
            error = ends_in_record(lines, static_cast<int>(i) + 1, count);
            return std::nullopt;
        }
    return read;
}

// Reads every record of a file that may hold at most `limit` of them; the
// file's count comes back in `count`.  Nothing, with `error` set, when the
// file cannot be read, holds more than `limit` records or ends inside one.
std::optional<std::vector<RecordValues>> read_all_records(const std::string& path, int limit, const char* what,
                                                          int& count, std::string& error)
{
    MaterialLines lines(path);
    const auto counted = read_count(lines, error);
    if (!counted)
        return std::nullopt;
    if (*counted > limit) {
        error = too_many(lines, *counted, limit, what);
        return std::nullopt;
    }
    count = *counted;
    return read_records(lines, count, count, error);
}

}  // namespace

int MaterialRecord::ReadMaterialNames()
{
    int count = 0;
    const auto records_read =
        read_all_records(filePath, kNameSlots, "names the material list can hold", count, lastError);
    if (!records_read)
        return 0;
    const std::vector<RecordValues>& read = *records_read;

    fileRecordCount = count;
    if (nameList.size() < read.size())
        nameList.resize(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        read[i].store_into(*this);
        nameList[i] = read[i].name;
    }
    lastError.clear();
    return 1;
}

int MaterialRecord::ReadMaterialRecord(int n)
{
    MaterialLines lines(filePath);
    const auto count = read_count(lines, lastError);
    if (!count)
        return 0;
    if (*count < n) {
        fileRecordCount = *count;
        lastError = filePath + ": there is no material " + std::to_string(n) + " among its " +
                    std::to_string(*count);
        return 0;
    }
    if (n > kNameSlots) {
        lastError = filePath + ": material " + std::to_string(n) + " lies beyond the " +
                    std::to_string(kNameSlots) + " names the material list can hold";
        return 0;
    }
    const auto records_read = read_records(lines, n, *count, lastError);
    if (!records_read)
        return 0;
    const std::vector<RecordValues>& read = *records_read;

    fileRecordCount = *count;
    if (nameList.size() < read.size())
        nameList.resize(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        read[i].store_into(*this);
        nameList[i] = read[i].name;
        fractureConstant = materialValues[3];
    }
    lastError.clear();
    return 1;
}

int MaterialDatabase::ReadMaterialFile()
{
    int count = 0;
    const auto records_read = read_all_records(records[0].filePath, kRecordSlots,
                                               "materials the database can hold", count, lastError);
    if (!records_read)
        return 0;
    const std::vector<RecordValues>& read = *records_read;

    recordCount = count;
    records[0].fileRecordCount = count;
    for (std::size_t i = 0; i < read.size(); ++i)
        read[i].store_into(records[i]);
    lastError.clear();
    return 1;
}

}  // namespace vardlen
