// fernwick-scan with the hash-only grouping: the same options, report and exit codes.
#include <memory>

#include "engine/grouping/SimilarityGrouper.h"
#include "tools/fernwick-scan/ScanCommand.h"

int main(int argc, char** argv) {
    using namespace lanternfold;
    ScanVariant hashOnly;
    hashOnly.grouper = [] { return std::make_shared<const SimilarityGrouper>(&SimilarityGrouper::hashItem); };
    return runScanCommand(argc, argv, hashOnly);
}
