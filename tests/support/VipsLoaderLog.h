#pragma once

#include <memory>

#include <QStringList>

namespace lanternfold::test {

// Records, while it lives, the class of every libvips loader object made and done with (on
// any thread), such as "VipsForeignLoadJpegSource": shows which libraries a file was handed
// to, whether or not they went on to read it.
class VipsLoaderLog {
public:
    VipsLoaderLog();
    ~VipsLoaderLog();
    VipsLoaderLog(const VipsLoaderLog&) = delete;
    VipsLoaderLog& operator=(const VipsLoaderLog&) = delete;

    QStringList loaders() const;

    struct State;  // shared with the signal hook

private:
    std::unique_ptr<State> state_;
};

}  // namespace lanternfold::test
