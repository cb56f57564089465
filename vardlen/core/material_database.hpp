// The material database "material.reo".
//
// A text file in the current directory: a line with the record count R, then R
// records of 15 lines each: the name, the law code, seven flow-law constants,
// five further material values and a last value (one number a line).  The
// dialog lists the names; the calculation reads the chosen record again at
// every take-over and sends its law and values to the pass solver.  The fourth
// of the five material values is also the constant of the limit strain.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vardlen {

class MaterialRecord {
public:
    // A name holds at most this many characters: what the line gives up to 69
    // characters, followed by a blank in place of the line break.
    static constexpr int kNameLength = 70;
    // At most this many names are listed (the material combo box).
    static constexpr int kNameSlots = 75;

    int fileRecordCount = 0;               // record count of the file as last read
    std::string filePath = "material.reo";
    std::array<double, 7> lawConstants{13.7, 2.199, 0.00525, 1.144, 0.058, 0.69, 0.161};
    double fractureConstant = 0.6;         // constant C of the limit strain
    int lawCode = 1;
    std::string name = "Pb, 99.999%";
    std::array<double, 5> materialValues{};
    double lastValue = 0.0;                // the thirteenth value
    std::vector<std::string> nameList;     // names of the records read, in file order

    // Why the last read was refused (empty after a successful read).
    std::string lastError;

    // Reads every record of the file into this one in turn, listing each name;
    // the record ends with the values of the file's last record.  Returns 1, or
    // 0 (record unchanged, lastError set) for a missing or damaged file or one
    // of more than kNameSlots records.
    int ReadMaterialNames();

    // Reads records 1..n (1-based) into this one in turn, listing their names,
    // and takes the limit-strain constant of each.  Returns 1; 0 when the file
    // holds fewer than n records (only the count is taken), when n is above
    // kNameSlots, or for a missing or damaged file (record unchanged, lastError
    // set).  n = 0 reads only the count.
    int ReadMaterialRecord(int n);
};

class MaterialDatabase {
public:
    static constexpr int kRecordSlots = 1000;

    int recordCount = 0;
    std::vector<MaterialRecord> records = std::vector<MaterialRecord>(kRecordSlots);
    std::string lastError;

    // Reads every record of records[0].filePath into records[0..R-1].  Returns 1,
    // or 0 (database unchanged, lastError set) for a missing or damaged file or
    // one of more than kRecordSlots records.
    int ReadMaterialFile();
};

}  // namespace vardlen
