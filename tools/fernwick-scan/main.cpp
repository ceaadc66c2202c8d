// fernwick-scan: the headless driver of the review controller (see ScanCommand.cpp).
#include "tools/fernwick-scan/ScanCommand.h"

int main(int argc, char** argv) {
    return lanternfold::runScanCommand(argc, argv);
}
