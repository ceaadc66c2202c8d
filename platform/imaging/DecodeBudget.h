#pragma once

#include <stdexcept>

#include <QString>

namespace lanternfold::imaging::detail {

// One memory budget for every image decode of the process, so that what the scan takes is
// bounded whatever its files declare, not what one decode takes. A decode is admitted with
// what its header declares it will take: at once while that fits beside the decodes running,
// else once enough of them have finished, in the order asked; a decode larger than the whole
// budget runs once nothing else does, alone. A decode declaring more than largestBytes() is
// refused (RefusedDecode). Thread-safe; an admission must not be asked for while holding one.
class DecodeBudget {
public:
    class Admission {
    public:
        explicit Admission(qint64 bytes) : bytes_(bytes) {}
        Admission(Admission&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = -1; }
        Admission& operator=(Admission&&) = delete;
        ~Admission();

    private:
        qint64 bytes_;
    };

    // Blocks until the decode may start. Throws RefusedDecode above largestBytes().
    static Admission admit(qint64 bytes);

    // A tenth of the physical memory, from 128 to 384 MiB.
    static qint64 budgetBytes();
    // What one decode may declare: 640 MiB, or a quarter of the physical memory where that is less.
    static qint64 largestBytes();
    // The bytes of the decodes running now, and how many decodes wait.
    static qint64 bytesInUseForTests();
    static int waitingCountForTests();
    // For tests: other limits; 0 restores the defaults.
    static void setLimitsForTests(qint64 budget, qint64 largest);
};

// A file a decoder refuses for what it declares (too large to decode within the budget, more
// scans than any camera writes), not for being damaged: its reason, for the user.
class RefusedDecode : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RefusedDecode when an image of width x height has more pixels than any loader
// agrees to decode (maxDecodedPixels).
void refuseOverPixelCap(qint64 width, qint64 height);

// Records the refusal of the file at path, for takeDecodeRefusals.
void noteDecodeRefusal(const QString& path, const QString& reason);

}  // namespace lanternfold::imaging::detail
