/*
 * Works out the large-file row height once, on first use, and keeps it for the process.
 */
#include "LargeFileRowMetrics.h"

#include "LargeFilesPlan.h"
#include "Views/Results/ScanRowMetrics.h"

namespace vantorel::LargeFiles {

double LargeFileRowMetrics::contentHeight() {
    static const double height = [] {
        const auto& lines = results::ScanRowMetrics::shared();
        // Qualified, since the bare name would find this class's own method, which takes no
        // arguments.
        return LargeFiles::contentHeight(lines.headlineOneLine, lines.subheadlineOneLine);
    }();
    return height;
}

}  // namespace vantorel::LargeFiles
