// A process that writes to a store until it is told to stop or killed:
// `store_writer_child PATH PREFIX COUNT` records COUNT keywords PREFIX-0,
// PREFIX-1, ... (COUNT 0: without end), each with a verdict beside it, and
// prints the number of each keyword once its write is committed.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/Store.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    trevolin::Store::Opened opened = trevolin::Store::Open(argv[1]);
    if (!opened.store) {
        std::fprintf(stderr, "%s\n", opened.notice.c_str());
        return 1;
    }
    const std::string prefix = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; count == 0 || i < count; ++i) {
        const std::string keyword = prefix + "-" + std::to_string(i);
        opened.store->RecordSearch(keyword, 1'000'000 + i);
        opened.store->SaveVerdict("https://pan.example/s/" + keyword,
                                  {trevolin::Verdict::Alive, std::string(200, 'x'), 1'000'000 + i});
        opened.store->Flush();
        std::printf("%ld\n", i);
        std::fflush(stdout);
    }
    return 0;
}
