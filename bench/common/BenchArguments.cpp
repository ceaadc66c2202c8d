#include "bench/common/BenchArguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lanternfold::bench {

BenchArguments& BenchArguments::number(const char* flag, const char* placeholder, int* value, int minimum) {
    flags_.push_back(Flag{flag, placeholder, value, minimum, nullptr});
    return *this;
}

BenchArguments& BenchArguments::text(const char* flag, const char* placeholder, QString* value) {
    flags_.push_back(Flag{flag, placeholder, nullptr, 0, value});
    return *this;
}

bool BenchArguments::parse(int argc, char** argv) const {
    for (int i = 1; i + 1 < argc; i += 2) {
        const auto flag = std::find_if(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.name == argv[i]; });
        if (flag == flags_.end()) {
            std::string usage;
            for (const Flag& f : flags_)
                usage += " [" + f.name + " " + f.placeholder + "]";
            std::fprintf(stderr, "usage: %s%s\n", argv[0], usage.c_str());
            return false;
        }
        if (flag->number)
            *flag->number = std::max(flag->minimum, std::atoi(argv[i + 1]));
        else
            *flag->text = QString::fromLocal8Bit(argv[i + 1]);
    }
    return true;
}

}  // namespace lanternfold::bench
