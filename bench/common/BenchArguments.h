#pragma once

#include <string>
#include <vector>

#include <QString>

namespace lanternfold::bench {

// The "--flag VALUE" arguments of a benchmark driver, read in pairs; a last flag without a
// value is passed over. An unknown flag prints the usage line, built from the flags in the
// order they were added, to stderr.
class BenchArguments {
public:
    // --flag N: a whole number, raised to minimum when below it.
    BenchArguments& number(const char* flag, const char* placeholder, int* value, int minimum);
    // --flag TEXT, in the local 8-bit encoding.
    BenchArguments& text(const char* flag, const char* placeholder, QString* value);

    // False, after the usage line, when a flag is unknown.
    bool parse(int argc, char** argv) const;

private:
    struct Flag {
        std::string name;
        std::string placeholder;
        int* number = nullptr;
        int minimum = 0;
        QString* text = nullptr;
    };

    std::vector<Flag> flags_;
};

}  // namespace lanternfold::bench
