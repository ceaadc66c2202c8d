#pragma once

#include <string>
#include <vector>

#include <QString>

namespace lanternfold::bench {

// The arguments of a benchmark driver: "--flag VALUE" pairs and bare switches. An unknown
// flag, or a flag whose value is missing, prints the usage line (built from the flags in the
// order they were added) to stderr.
class BenchArguments {
public:
    // --flag N: a whole number, raised to minimum when below it.
    BenchArguments& number(const char* flag, const char* placeholder, int* value, int minimum);
    // --flag TEXT, in the local 8-bit encoding.
    BenchArguments& text(const char* flag, const char* placeholder, QString* value);
    // --flag alone: sets value to setTo.
    BenchArguments& toggle(const char* flag, bool* value, bool setTo);

    // False, after the usage line, when a flag is unknown or lacks its value.
    bool parse(int argc, char** argv) const;

private:
    struct Flag {
        std::string name;
        std::string placeholder;
        int* number = nullptr;
        int minimum = 0;
        QString* text = nullptr;
        bool* toggle = nullptr;
        bool setTo = false;
    };

    void printUsage(const char* program) const;

    std::vector<Flag> flags_;
};

}  // namespace lanternfold::bench
