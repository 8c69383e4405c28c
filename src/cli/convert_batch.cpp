/*
 * Converts the .log files of a directory in turn, with progress on standard output and failures on
 * standard error. A file that fails gets a message and leaves the result at 0; 2 means the
 * directory could not be opened.
 */
#include "cli/convert_batch.h"

#include "cli/console.h"
#include "cli/directory.h"
#include "data/log_converter.h"

#include <iostream>

int convert_directory(const std::string& directory) {
    DirectoryListing listing(directory);
    if (!listing.open()) return 2;
    const unsigned count = listing.count(".log");
    // The line ends with the newline that time_stamp brings.
    std::cout << "Start converting " << count << " files: " << time_stamp(std::time(nullptr));
    listing.forEach(".log", [](const std::string&, const std::string& path) {
        std::cout << path << " ..." << std::endl;
        const ConversionResult result = convert_file(path);
        report_skipped_lines(path, result.skippedLines);
        if (!result.opened)
            std::cerr << "velmar: " << path << ": cannot be read; not converted" << std::endl;
        else if (!result.written)
            std::cerr << "velmar: cannot write " << result.error << std::endl;
    });
    std::cout << "End of converting " << time_stamp(std::time(nullptr));
    return 0;
}
