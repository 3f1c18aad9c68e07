#include "charts/Report.h"
#include "experiment/Batch.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunBatch(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                    OffscreenReportWriter(argc, argv));
}
