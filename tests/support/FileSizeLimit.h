#pragma once

#include <csignal>

#include <sys/resource.h>

namespace lanternfold::test {

// While it lives, every write that would take one of the process's files past bytes fails
// (EFBIG) rather than stopping the process: a file system refusing more, for one test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return set_; }

private:
    void (*previousHandler_)(int);
    rlimit previous_{};
    bool set_ = false;
};

}  // namespace lanternfold::test
