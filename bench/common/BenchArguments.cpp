/*
 * Keeps a table of flags filled by chained calls, each entry holding a pointer to a caller's
 * variable; parse then walks argv once and writes values straight through those pointers. The
 * variables must still exist when parse runs, and one whose flag is not given keeps its earlier
 * value as the default.
 */
#include "bench/common/BenchArguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lanternfold::bench {

BenchArguments& BenchArguments::number(const char* flag, const char* placeholder, int* value, int minimum) {
    flags_.push_back(Flag{flag, placeholder, value, minimum, nullptr, nullptr, false});
    return *this;
}

BenchArguments& BenchArguments::text(const char* flag, const char* placeholder, QString* value) {
    flags_.push_back(Flag{flag, placeholder, nullptr, 0, value, nullptr, false});
    return *this;
}

BenchArguments& BenchArguments::toggle(const char* flag, bool* value, bool setTo) {
    flags_.push_back(Flag{flag, {}, nullptr, 0, nullptr, value, setTo});
    return *this;
}

void BenchArguments::printUsage(const char* program) const {
    std::string usage;
    for (const Flag& f : flags_)
        usage += " [" + f.name + (f.toggle ? "" : " " + f.placeholder) + "]";
    std::fprintf(stderr, "usage: %s%s\n", program, usage.c_str());
}

bool BenchArguments::parse(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
        const auto flag = std::find_if(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.name == argv[i]; });
        // A flag that takes a value is refused as the last argument, so argv[++i] below stays
        // inside argc.
        if (flag == flags_.end() || (!flag->toggle && i + 1 >= argc)) {
            printUsage(argv[0]);
            return false;
        }
        // atoi gives 0 for text without a leading number, so with a minimum of 1 "--threads abc"
        // stores 1.
        if (flag->toggle)
            *flag->toggle = flag->setTo;
        else if (flag->number)
            *flag->number = std::max(flag->minimum, std::atoi(argv[++i]));
        else
            *flag->text = QString::fromLocal8Bit(argv[++i]);
    }
    return true;
}

}  // namespace lanternfold::bench
