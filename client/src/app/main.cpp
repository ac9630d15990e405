// Process entry: hands the command line to the main loop.
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/main_loop.h"
#include "core/background_threads.h"
#include "core/child_processes.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    quill::blank_connect_token_argument(argc, argv);
    // A bot's helpers that leave its process group end with the bot, or with the game at the latest.
    quill::adopt_orphaned_descendants();
    // Menu Exit, the end of --connect, a usage error, a window that did not open: no library
    // cleans up under a live thread, and no bot outlives the game.
    return quill::end_threads_before_exit(quill::run_program(std::move(args)));
}
