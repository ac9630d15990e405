// Process entry: hands the command line to the main loop.
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/main_loop.h"
#include "core/background_threads.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    quill::blank_connect_token_argument(argc, argv);
    // Menu Exit, the end of --connect, a usage error: no library cleans up under a live thread.
    return quill::end_threads_before_exit(quill::run_program(std::move(args)));
}
